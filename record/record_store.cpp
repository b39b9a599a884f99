#include "record/record_store.h"

#include <algorithm>
#include <cassert>

#include "storage/locks.h"

using storage::Status;

namespace record {

namespace {

// The memo step of a store, under the memo-file lock: where the memo went.
template <typename Store>
storage::Result<storage::BlockText> LockedMemoStep(storage::MemoFile& memo, Store store) {
  storage::MemoLock lock(memo);
  if (!lock) return lock.status();
  return lock.Finish(store());
}

storage::BlockText ToBlockText(std::string_view text) {
  storage::BlockText block{};
  assert(text.size() == block.size());
  std::copy_n(text.begin(), block.size(), block.begin());
  return block;
}

// The memo of an edit: a text byte for byte the one stored at block stays where it is,
// nothing written (its record keeps MEMOFLD); any other is staged in batch for fresh
// blocks.
storage::Result<storage::BlockText> StoreEditedMemo(storage::MemoFile& memo, std::string_view block,
                                                    std::span<uint8_t> memoText,
                                                    storage::JournalBatch& batch) {
  // A stored memo that cannot be compared is written anew: the rewrite reports what is
  // wrong with its block.
  const storage::Result<bool> same = memo.HoldsText(block, memoText);
  if (same && *same) return ToBlockText(block);
  return memo.RewriteText(block, memoText, batch);
}

}  // namespace

RecordImage ComposeRecord(const FieldTexts& texts) {
  RecordImage image;
  image.fill(' ');
  image[0] = storage::LiveFlag;
  for (const storage::RecordField& field : storage::QrkFields) {
    const std::string_view text = texts[field.id];
    std::copy_n(text.begin(), std::min(text.size(), std::size_t{field.length}),
                image.begin() + field.offset);
  }
  return image;
}

AppendResult AppendNewRecord(storage::Table& table, storage::MemoFile& memo, std::string_view model,
                             std::span<uint8_t> memoText) {
  const storage::Result<storage::BlockText> block =
      LockedMemoStep(memo, [&] { return memo.AppendText(memoText); });
  if (!block) return {block.status(), SaveStep::Memo};
  FieldTexts texts;
  texts[storage::QrkField::Model] = model;
  texts[storage::QrkField::Memo] = storage::BlockTextView(*block);
  const RecordImage image = ComposeRecord(texts);
  // The append locks the place it writes itself: the header lock, the count read again
  // under it, then the record lock of the record after the last.
  const Status appended = table.AppendRecord(image);
  if (!IsOk(appended)) return {appended, SaveStep::Record};
  return {table.Count()};
}

SaveResult SaveEditedRecord(storage::Table& table, storage::MemoFile& memo, const Record& shown,
                            std::string_view model, std::span<uint8_t> memoText) {
  // One record lock from the comparison through the write: a save by another station
  // either comes before the comparison (and is seen) or waits for this one to end.
  assert(table.RecordLength() == storage::QrkRecordLength);
  const storage::RecordNo n = shown.Number();
  storage::RecordLock lock(table, n);
  if (!lock) return {SaveOutcome::Failed, lock.status(), SaveStep::Recheck};
  RecordImage now{};
  const Status read = table.ReadRecord(n, now);
  if (!IsOk(read)) return {SaveOutcome::Failed, read, SaveStep::Recheck};
  if (now != shown.Image()) return {SaveOutcome::ChangedByAnotherStation};

  // The memo-file lock is taken inside the record lock, in the order of storage/locks.h,
  // and held with it until the memo and the record are written: they are one journal
  // entry (storage/journal.h), so that a power cut leaves the save whole or not begun.
  storage::Journal* journal = table.WritingJournal();
  if (journal == nullptr) return {SaveOutcome::Failed, Status::InvalidHandle, SaveStep::Record};
  storage::MemoLock memoLock(memo);
  if (!memoLock) return {SaveOutcome::Failed, memoLock.status(), SaveStep::Memo};
  storage::JournalBatch batch(*journal);
  const storage::Result<storage::BlockText> block =
      StoreEditedMemo(memo, shown.MemoBlock(), memoText, batch);
  if (!block) return {SaveOutcome::Failed, block.status(), SaveStep::Memo};

  // The fields the edit does not change stay as they were.
  FieldTexts texts = shown.Texts();
  texts[storage::QrkField::Model] = model;
  texts[storage::QrkField::Memo] = storage::BlockTextView(*block);
  const RecordImage image = ComposeRecord(texts);
  // A save that changes nothing writes nothing: another station that showed the record
  // meanwhile can still save it.
  Status written = Status::Ok;
  if (image != now) written = table.WriteRecord(n, image, batch);
  // Made only when the record could be staged: otherwise nothing of the save is.
  SaveStep failed = SaveStep::Record;
  if (IsOk(written)) {
    written = batch.Commit();
    // What the panel names: the memo file when its write failed, else the table.
    if (!IsOk(written) && batch.Failed() == memo.FileName()) failed = SaveStep::Memo;
  } else {
    batch.Drop();
  }
  written = memoLock.Finish(written);
  written = lock.Finish(written);
  if (!IsOk(written)) return {SaveOutcome::Failed, written, failed};
  return {SaveOutcome::Saved};
}

}  // namespace record
