// The current record, read side: field texts, reading a record and its memo under locks,
// and taking the memo apart line by line in place.
#include "record/current_record.h"

#include <cassert>
#include <cstring>

#include "console/screen_kit.h"
#include "storage/memo.h"
#include "record/locked_step.h"
#include "ui/app_state.h"
#include "ui/screen_helpers.h"
#include "storage/locks.h"
#include "storage/table.h"

CurrentRecordState CurrentRecord{1};

namespace {

constexpr std::string_view CantGetRecord = " - Can`t Get Record! ";
constexpr std::string_view NotPutIntoBuffer = "Values Not Put into Buffer !";

void ShowFailure(std::string_view message) {
  ErrorPanel(CurrentRecord.LastStatus, message);
  KitDelay(ErrorPanelPause);
}

// Takes one field of WorkingRecord into value, cut to max.
EngineStatus GetOneField(const ShortText& name, ShortText& value, int max) {
  char type = 0;
  std::string_view text;
  EngineStatus status =
      GetField(*Table, TextView(name), CurrentRecord.WorkingRecord.data(), type, text);
  if (status == StatusOk) TextAssign(value, text, max);
  return status;
}

}  // namespace

void SetFieldNames() {
  TextAssign(CurrentRecord.FieldNameModel, "MODEL", 5);
  TextAssign(CurrentRecord.FieldNameMemo, "MEMOFLD", 7);
}

void ClearFieldValues() {
  CurrentRecord.ModelValue.len = 0;
  CurrentRecord.MemoFieldValue.len = 0;
}

void ClearRecordTexts() {
  CurrentRecord.ModelText.len = 0;
  CurrentRecord.MemoBlockText.len = 0;
}

void SetUpCurrentRecord() {
  SetFieldNames();
  ClearFieldValues();
  ClearRecordTexts();
}

void CopyFieldsToTexts() {
  TextAssign(CurrentRecord.ModelText, TextView(CurrentRecord.ModelValue), ModelLength);
  TextAssign(CurrentRecord.MemoBlockText, TextView(CurrentRecord.MemoFieldValue),
             MemoFieldLength);
}

void GetFields() {
  CurrentRecordState& r = CurrentRecord;
  EngineStatus model = GetOneField(r.FieldNameModel, r.ModelValue, ModelLength);
  EngineStatus memo = GetOneField(r.FieldNameMemo, r.MemoFieldValue, MemoFieldLength);
  r.LastStatus = model != StatusOk ? model : memo;
  if (r.LastStatus != StatusOk) {
    const ShortText& name = model != StatusOk ? r.FieldNameModel : r.FieldNameMemo;
    ErrorPanel(r.LastStatus, NotPutIntoBuffer, TextView(name));
    KitDelay(ErrorPanelPause);
  }
}

void ReadCurrentRecord() {
  CurrentRecordState& r = CurrentRecord;
  assert(Table != nullptr && TableRecordLength(*Table) == RecordImageSize);
  EngineStatus status = LockRecord(*Table, r.Number, 1, LockWait);
  if (status == StatusOk) status = ReadRecord(*Table, r.Number, r.RecordSnapshot.data(), r.DeletedFlag);
  status = EndLockedStep(status, LockRecord(*Table, r.Number, 1, LockRelease));
  r.LastStatus = status;
  if (status != StatusOk) ShowFailure(CantGetRecord);

  CursorState cursor = KitSaveCursor();
  KitGotoXY(76, 1);
  // Record numbers are whole and in range; anything else must not reach the conversion.
  KitWriteNumber(r.Number >= 0 && r.Number < 1e15 ? static_cast<long long>(r.Number) : 0, 3);
  KitRestoreCursor(cursor);

  // After a failed step the flag may still say "present" from the record read before;
  // the snapshot is then not this record, so nothing is taken from it.
  if (status == StatusOk && r.DeletedFlag == 0) {
    r.WorkingRecord = r.RecordSnapshot;
    GetFields();
  }
}

void ReadMemo() {
  CurrentRecordState& r = CurrentRecord;
  assert(Memo != nullptr && MemoBuffer != nullptr);
  // The memo engine leaves the bytes behind those it read as they were: a memo that ends
  // with the file, without its end byte, would run on into the memo read before it.
  std::memset(MemoBuffer, 0, MemoBufferSize);
  EngineStatus status = LockMemoFile(*Memo, LockWait);
  if (status == StatusOk) status = ReadMemoText(*Memo, MemoBuffer, TextView(r.MemoBlockText));
  status = EndLockedStep(status, LockMemoFile(*Memo, LockRelease));
  r.LastStatus = status;
  if (status != StatusOk) ShowFailure(CantGetRecord);
}

void RewindMemo() {
  CurrentRecord.MemoCursor = 0;
  CurrentRecord.EndOfMemo = false;
  CurrentRecord.MemoByteCount = 0;
}

void ReadMemoLine() {
  CurrentRecordState& r = CurrentRecord;
  assert(MemoBuffer != nullptr && r.MemoCursor >= 0 && r.MemoCursor <= MemoBufferSize);
  for (;;) {
    // A memo written by another program may lack its end byte: the buffer's end is the
    // text's end.
    if (r.MemoCursor >= MemoBufferSize) {
      r.EndOfMemo = true;
      return;
    }
    uint8_t b = MemoBuffer[r.MemoCursor];
    if (b == 13) {
      r.MemoCursor = r.MemoCursor + 2 > MemoBufferSize ? MemoBufferSize : r.MemoCursor + 2;
      return;
    }
    if (b == 0 || b == 26) {
      r.EndOfMemo = true;
      return;
    }
    TextAppend(r.MemoLine, static_cast<char>(b));
    ++r.MemoCursor;
  }
}
