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
#include "record/current_record.h"
#include "storage/locks.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "ui/app_state.h"
#include "ui/screen_helpers.h"

using storage::Status;

namespace {

constexpr std::string_view NotPutIntoBuffer = "Values Not Put into Buffer !";
constexpr std::string_view NotPutIntoDbfAppend = "Values Not Put into DBF !";
constexpr std::string_view NotPutIntoDbfSave = "Values Not Put into DBF!";
constexpr std::string_view CantReGetRecord = " - Can`t Re-Get Record! ";

void ShowFailure(std::string_view message) {
  ErrorPanel(StatusCode(CurrentRecord.LastStatus), message);
  KitDelay(ErrorPanelPause);
}

Status PutOneField(const ShortText& name, const ShortText& value) {
  return Table->PutField(TextView(name), CurrentRecord.WorkingRecord, TextView(value));
}

// The memo now lives at block: the record's texts and its image follow it.
Status UseMemoBlock(const storage::BlockText& block) {
  CurrentRecordState& r = CurrentRecord;
  TextAssign(r.MemoBlockText, storage::BlockTextView(block), MemoFieldLength);
  TextAssign(r.MemoFieldValue, storage::BlockTextView(block), MemoFieldLength);
  return PutOneField(r.FieldNameMemo, r.MemoFieldValue);
}

// Record step of an append or a save, under the record lock of the current number.
Status LockedRecordStore(bool append) {
  CurrentRecordState& r = CurrentRecord;
  storage::RecordLock lock(*Table, r.Number);
  if (!lock) return lock.status();
  const Status stored = append ? Table->AppendRecord(r.WorkingRecord)
                               : Table->WriteRecord(r.Number, r.WorkingRecord);
  return storage::FirstFailure(stored, lock.Unlock());
}

// The memo step of a store under the memo-file lock: the block the memo went to.
storage::Result<storage::BlockText> LockedMemoStore(bool append) {
  CurrentRecordState& r = CurrentRecord;
  storage::MemoLock lock(*Memo);
  if (!lock) return lock.status();
  return storage::UnlockAfter(lock, append ? Memo->AppendText(MemoBufferBytes())
                                           : Memo->RewriteText(TextView(r.MemoBlockText),
                                                               MemoBufferBytes()));
}

}  // namespace

void PutFields() {
  CurrentRecordState& r = CurrentRecord;
  assert(Table.has_value());
  r.WorkingRecord.fill(' ');
  const Status model = PutOneField(r.FieldNameModel, r.ModelValue);
  const Status memo = PutOneField(r.FieldNameMemo, r.MemoFieldValue);
  r.LastStatus = storage::FirstFailure(model, memo);
  if (!IsOk(r.LastStatus)) {
    const ShortText& name = !IsOk(model) ? r.FieldNameModel : r.FieldNameMemo;
    ErrorPanel(StatusCode(r.LastStatus), NotPutIntoBuffer, TextView(name));
    KitDelay(ErrorPanelPause);
  }
}

void RecheckRecord() {
  CurrentRecordState& r = CurrentRecord;
  assert(Table.has_value() && Table->RecordLength() == RecordImageSize);
  const Status status = ReadRecordLocked(r.Number, r.RecheckImage, r.DeletedFlag);
  r.LastStatus = status;
  if (std::memcmp(r.RecheckImage.data(), r.RecordSnapshot.data(), RecordImageSize) != 0) {
    r.RecordUnchanged = false;
  }
  if (!IsOk(status)) {
    // The image did not come from the file (after a failed lock it is an old one), so
    // the comparison proves nothing.
    r.RecordUnchanged = false;
    ShowFailure(CantReGetRecord);
  }
}

void AppendRecordAndMemo() {
  CurrentRecordState& r = CurrentRecord;
  assert(Table.has_value() && Memo.has_value() && MemoBuffer != nullptr);
  const storage::Result<storage::BlockText> block = LockedMemoStore(true);
  Status status = block.status();
  if (block) status = UseMemoBlock(*block);
  if (IsOk(status)) status = LockedRecordStore(true);
  r.Number = Table->Count();
  r.LastStatus = status;
  if (!IsOk(status)) ShowFailure(NotPutIntoDbfAppend);
}

void SaveEditedRecord() {
  CurrentRecordState& r = CurrentRecord;
  assert(Table.has_value() && Memo.has_value() && MemoBuffer != nullptr);
  r.RecordUnchanged = true;
  RecheckRecord();
  if (!IsOk(r.LastStatus)) return;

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

  const storage::Result<storage::BlockText> block = LockedMemoStore(false);
  Status status = block.status();
  if (block && storage::BlockTextView(*block) != TextView(r.MemoBlockText)) {
    status = UseMemoBlock(*block);
  }
  if (IsOk(status)) status = LockedRecordStore(false);
  r.LastStatus = status;
  if (!IsOk(status)) ShowFailure(NotPutIntoDbfSave);
}
