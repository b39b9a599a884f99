// The current record, read side: field texts, reading a record and its memo under locks,
// and taking the memo apart line by line in place.
#include "record/current_record.h"

#include <cassert>
#include <cstring>

#include "console/screen_kit.h"
#include "storage/locks.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "ui/app_state.h"
#include "ui/screen_helpers.h"

using storage::Status;

CurrentRecordState CurrentRecord{1};

namespace {

constexpr std::string_view CantGetRecord = " - Can`t Get Record! ";
constexpr std::string_view NotPutIntoBuffer = "Values Not Put into Buffer !";

void ShowFailure(std::string_view message) {
  ErrorPanel(StatusCode(CurrentRecord.LastStatus), message);
  KitDelay(ErrorPanelPause);
}

// Takes one field of WorkingRecord into value, cut to max.
Status GetOneField(const ShortText& name, ShortText& value, int max) {
  const storage::Result<storage::FieldText> field =
      Table->GetField(TextView(name), CurrentRecord.WorkingRecord);
  if (!field) return field.status();
  TextAssign(value, field->text, max);
  return Status::Ok;
}

}  // namespace

Status ReadRecordLocked(storage::RecordNo n, RecordImage& image, int16_t& deleted) {
  storage::RecordLock lock(*Table, n);
  if (!lock) return lock.status();
  const Status read = Table->ReadRecord(n, image);
  deleted = storage::DeletionOf(image[0]);
  return storage::FirstFailure(read, lock.Unlock());
}

void SetFieldNames() {
  TextAssign(CurrentRecord.FieldNameModel, storage::ModelFieldName);
  TextAssign(CurrentRecord.FieldNameMemo, storage::MemoFieldName);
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
  const Status model = GetOneField(r.FieldNameModel, r.ModelValue, ModelLength);
  const Status memo = GetOneField(r.FieldNameMemo, r.MemoFieldValue, MemoFieldLength);
  r.LastStatus = storage::FirstFailure(model, memo);
  if (!IsOk(r.LastStatus)) {
    const ShortText& name = !IsOk(model) ? r.FieldNameModel : r.FieldNameMemo;
    ErrorPanel(StatusCode(r.LastStatus), NotPutIntoBuffer, TextView(name));
    KitDelay(ErrorPanelPause);
  }
}

void ReadCurrentRecord() {
  CurrentRecordState& r = CurrentRecord;
  assert(Table.has_value() && Table->RecordLength() == RecordImageSize);
  const Status status = ReadRecordLocked(r.Number, r.RecordSnapshot, r.DeletedFlag);
  r.LastStatus = status;
  if (!IsOk(status)) ShowFailure(CantGetRecord);

  CursorState cursor = KitSaveCursor();
  KitGotoXY(76, 1);
  KitWriteNumber(r.Number, 3);
  KitRestoreCursor(cursor);

  // After a failed lock the flag may still say "present" from the record read before;
  // the snapshot is then not this record, so nothing is taken from it.
  if (IsOk(status) && r.DeletedFlag == 0) {
    r.WorkingRecord = r.RecordSnapshot;
    GetFields();
  }
}

void ReadMemo() {
  CurrentRecordState& r = CurrentRecord;
  assert(Memo.has_value() && MemoBuffer != nullptr);
  // The memo engine leaves the bytes behind those it read as they were: a memo that ends
  // with the file, without its end byte, would run on into the memo read before it.
  std::memset(MemoBuffer, 0, MemoBufferSize);
  storage::MemoLock lock(*Memo);
  Status status = lock.status();
  if (lock) {
    status = Memo->ReadText(TextView(r.MemoBlockText), MemoBufferBytes());
    status = storage::FirstFailure(status, lock.Unlock());
  }
  r.LastStatus = status;
  if (!IsOk(status)) ShowFailure(CantGetRecord);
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
    if (b == 0 || b == storage::EndByte) {
      r.EndOfMemo = true;
      return;
    }
    TextAppend(r.MemoLine, static_cast<char>(b));
    ++r.MemoCursor;
  }
}
