// The current record, write side: building the image, appending a new record with its
// memo, and saving an edit after checking that no other station changed the record.
//
// Both stores do the memo step first: the memo engine decides where a memo goes (the next
// free block for a new memo, a new place for a memo that outgrew its blocks), and the
// record is then written with that block, so a record never names blocks that hold
// another memo. A memo stored without its record is harmless (the next pack drops it).
#include "record/record_save.h"

#include <cassert>
#include <cstring>

#include "console/screen_kit.h"
#include "storage/memo.h"
#include "record/current_record.h"
#include "record/locked_step.h"
#include "ui/app_state.h"
#include "ui/screen_helpers.h"
#include "storage/locks.h"
#include "storage/table.h"

namespace {

constexpr std::string_view NotPutIntoBuffer = "Values Not Put into Buffer !";
constexpr std::string_view NotPutIntoDbfAppend = "Values Not Put into DBF !";
constexpr std::string_view NotPutIntoDbfSave = "Values Not Put into DBF!";
constexpr std::string_view CantReGetRecord = " - Can`t Re-Get Record! ";

void ShowFailure(std::string_view message) {
  ErrorPanel(CurrentRecord.LastStatus, message);
  KitDelay(ErrorPanelPause);
}

EngineStatus PutOneField(const ShortText& name, const ShortText& value) {
  char type = 0;
  return PutField(*Table, TextView(name), CurrentRecord.WorkingRecord.data(), TextView(value),
                  type);
}

// The memo now lives at block: the record's texts and its image follow it.
EngineStatus UseMemoBlock(const BlockText& block) {
  CurrentRecordState& r = CurrentRecord;
  TextAssign(r.MemoBlockText, BlockTextView(block), MemoFieldLength);
  TextAssign(r.MemoFieldValue, BlockTextView(block), MemoFieldLength);
  return PutOneField(r.FieldNameMemo, r.MemoFieldValue);
}

// Record step of an append or a save, under the record lock of the current number.
EngineStatus LockedRecordStore(bool append) {
  CurrentRecordState& r = CurrentRecord;
  EngineStatus status = LockRecord(*Table, r.Number, 1, LockWait);
  if (status == StatusOk) {
    status = append ? AppendRecord(*Table, r.WorkingRecord.data())
                    : WriteRecord(*Table, r.Number, r.WorkingRecord.data());
  }
  return EndLockedStep(status, LockRecord(*Table, r.Number, 1, LockRelease));
}

}  // namespace

void PutFields() {
  CurrentRecordState& r = CurrentRecord;
  assert(Table != nullptr);
  r.WorkingRecord.fill(' ');
  EngineStatus model = PutOneField(r.FieldNameModel, r.ModelValue);
  EngineStatus memo = PutOneField(r.FieldNameMemo, r.MemoFieldValue);
  r.LastStatus = model != StatusOk ? model : memo;
  if (r.LastStatus != StatusOk) {
    const ShortText& name = model != StatusOk ? r.FieldNameModel : r.FieldNameMemo;
    ErrorPanel(r.LastStatus, NotPutIntoBuffer, TextView(name));
    KitDelay(ErrorPanelPause);
  }
}

void RecheckRecord() {
  CurrentRecordState& r = CurrentRecord;
  assert(Table != nullptr && TableRecordLength(*Table) == RecordImageSize);
  EngineStatus status = LockRecord(*Table, r.Number, 1, LockWait);
  if (status == StatusOk) status = ReadRecord(*Table, r.Number, r.RecheckImage.data(), r.DeletedFlag);
  status = EndLockedStep(status, LockRecord(*Table, r.Number, 1, LockRelease));
  r.LastStatus = status;
  if (std::memcmp(r.RecheckImage.data(), r.RecordSnapshot.data(), RecordImageSize) != 0) {
    r.RecordUnchanged = false;
  }
  if (status != StatusOk) {
    // The image did not come from the file (after a failed lock it is an old one), so
    // the comparison proves nothing.
    r.RecordUnchanged = false;
    ShowFailure(CantReGetRecord);
  }
}

void AppendRecordAndMemo() {
  CurrentRecordState& r = CurrentRecord;
  assert(Table != nullptr && Memo != nullptr && MemoBuffer != nullptr);
  BlockText block{};
  EngineStatus status = LockMemoFile(*Memo, LockWait);
  if (status == StatusOk) status = AppendMemoText(*Memo, MemoBuffer, block);
  status = EndLockedStep(status, LockMemoFile(*Memo, LockRelease));
  if (status == StatusOk) status = UseMemoBlock(block);
  if (status == StatusOk) status = LockedRecordStore(true);
  r.Number = Table->recordCount;
  r.LastStatus = status;
  if (status != StatusOk) ShowFailure(NotPutIntoDbfAppend);
}

void SaveEditedRecord() {
  CurrentRecordState& r = CurrentRecord;
  assert(Table != nullptr && Memo != nullptr && MemoBuffer != nullptr);
  r.RecordUnchanged = true;
  RecheckRecord();
  if (r.LastStatus != StatusOk) return;

  if (!r.RecordUnchanged) {
    for (int row = 11; row <= 18; ++row) {
      KitGotoXY(1, row);
      for (int i = 0; i < ScreenWidth; ++i) KitWriteChar(' ');
    }
    ErrorPanelHeading();
    KitGotoXY(26, 14);
    KitWrite(NotPutIntoDbfAppend);
    KitGotoXY(26, 16);
    KitWrite("Someone changed your Record !");
    KitDelay(ChangedRecordPause);
    return;
  }

  BlockText block{};
  EngineStatus status = LockMemoFile(*Memo, LockWait);
  if (status == StatusOk) {
    status = RewriteMemoText(*Memo, MemoBuffer, TextView(r.MemoBlockText), block);
  }
  status = EndLockedStep(status, LockMemoFile(*Memo, LockRelease));
  if (status == StatusOk && BlockTextView(block) != TextView(r.MemoBlockText)) {
    status = UseMemoBlock(block);
  }
  if (status == StatusOk) status = LockedRecordStore(false);
  r.LastStatus = status;
  if (status != StatusOk) ShowFailure(NotPutIntoDbfSave);
}
