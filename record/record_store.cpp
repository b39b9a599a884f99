#include "record/record_store.h"

#include <algorithm>
#include <cassert>

#include "storage/locks.h"

using storage::Status;

namespace record {

namespace {

// The record step of a store, under the record lock of n.
template <typename Write>
Status LockedRecordStep(storage::Table& table, storage::RecordNo n, Write write) {
  storage::RecordLock lock(table, n);
  if (!lock) return lock.status();
  const Status written = write();
  return storage::FirstFailure(written, lock.Unlock());
}

// The memo step of a store, under the memo-file lock: where the memo went.
template <typename Store>
storage::Result<storage::BlockText> LockedMemoStep(storage::MemoFile& memo, Store store) {
  storage::MemoLock lock(memo);
  if (!lock) return lock.status();
  return storage::UnlockAfter(lock, store());
}

}  // namespace

RecordImage ComposeRecord(std::string_view model, std::string_view memoBlock) {
  RecordImage image;
  image.fill(' ');
  image[0] = storage::LiveFlag;
  const auto put = [&image](std::string_view text, int offset, int length) {
    std::copy_n(text.begin(), std::min(text.size(), static_cast<std::size_t>(length)),
                image.begin() + offset);
  };
  put(model, storage::ModelOffset, storage::ModelLength);
  put(memoBlock, storage::MemoFieldOffset, storage::MemoFieldLength);
  return image;
}

AppendResult AppendNewRecord(storage::Table& table, storage::MemoFile& memo, std::string_view model,
                             std::span<uint8_t> memoText) {
  const storage::Result<storage::BlockText> block =
      LockedMemoStep(memo, [&] { return memo.AppendText(memoText); });
  if (!block) return {block.status(), SaveStep::Memo};
  const RecordImage image = ComposeRecord(model, storage::BlockTextView(*block));
  // The count is read again under the header lock by the append itself; the lock here
  // covers the place the record goes to as this station knows it.
  const Status appended =
      LockedRecordStep(table, table.Count() + 1, [&] { return table.AppendRecord(image); });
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

  // The memo-file lock is taken inside the record lock, in the order of storage/locks.h.
  const storage::Result<storage::BlockText> block =
      LockedMemoStep(memo, [&] { return memo.RewriteText(shown.MemoBlock(), memoText); });
  if (!block) return {SaveOutcome::Failed, block.status(), SaveStep::Memo};

  const RecordImage image = ComposeRecord(model, storage::BlockTextView(*block));
  const Status written = storage::FirstFailure(table.WriteRecord(n, image), lock.Unlock());
  if (!IsOk(written)) return {SaveOutcome::Failed, written, SaveStep::Record};
  return {SaveOutcome::Saved};
}

}  // namespace record
