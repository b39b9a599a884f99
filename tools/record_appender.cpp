// All or none of a run of new records (tools/record_appender.h).
#include "tools/record_appender.h"

#include <algorithm>
#include <array>
#include <new>

#include "record/record.h"
#include "record/record_store.h"
#include "storage/append_run.h"
#include "storage/data_set_files.h"
#include "storage/locks.h"

using storage::MemoFile;
using storage::Status;

namespace tools {

namespace {

// The memos a run appended one after the other, with nobody else's between them: what can
// be given back should the run end without its count.
struct MemoStretch {
  int64_t first = 0;  // its first block; 0 while there is none
  int64_t next = 0;   // the block after its last one
  uint64_t size = 0;  // the file's length before its first memo
};

// The memo step of a row: the memo appended under the memo-file lock, and the stretch it
// belongs to. A memo that failed half-way (its text written, block 0 not) is part of the
// stretch too: a give-back cuts it off with the rest.
storage::Result<storage::BlockText> AppendMemo(MemoFile& memo, std::span<uint8_t> buffer,
                                               std::size_t length, MemoStretch& stretch) {
  storage::MemoLock lock(memo);
  if (!lock) return lock.status();
  // Where the file stands before this memo.
  const Status header = memo.ReadHeader();
  if (!IsOk(header)) return header;
  const storage::Result<uint64_t> size = memo.FileSize();
  if (!size) return size.status();
  const int64_t before = memo.NextFreeBlock();
  // Block 0 is moved past the run's memos once, in the entry that counts their records.
  storage::Result<storage::BlockText> block =
      memo.AppendText(buffer, storage::MemoHeader::AtRunEnd);
  if (!block) {
    if (stretch.first == 0 && before >= 1) stretch = {before, before, *size};
    return block;
  }
  int64_t first = 0;
  static_cast<void>(storage::ParseBlockText(storage::BlockTextView(*block), first));
  if (first != stretch.next) stretch = {first, first, *size};  // another memo came between
  stretch.next = first + storage::AppendedBlocks(length + 1);
  return lock.Finish(block);
}

// The stretch's blocks, given back when nobody appended after them: no record names them.
void GiveBack(MemoFile& memo, const MemoStretch& stretch) {
  if (stretch.first == 0) return;
  storage::MemoLock lock(memo);
  if (!lock) return;
  // What cannot be given back stays unnamed until the next pack drops it.
  static_cast<void>(memo.GiveBack(stretch.first, stretch.size));
}

}  // namespace

AppendOutcome AppendRecords(storage::FileSystem& files, storage::Table& table, MemoFile& memo,
                            const RowSource& next, const std::function<int()>& stop) {
  AppendOutcome outcome;
  const storage::DeferredSaveSyncs deferred(files);
  storage::AppendRun run(table);
  if (!run) return {.stop = AppendStop::Table, .status = run.status()};
  MemoStretch stretch;
  std::array<uint8_t, storage::MemoBufferSize> buffer{};
  NewRecord row;
  const auto fail = [&](AppendOutcome failed) {
    run.Abandon();
    GiveBack(memo, stretch);
    return failed;
  };
  for (;;) {
    if (const int signal = stop()) return fail({.stop = AppendStop::Stopped, .signal = signal});
    RowStep step = RowStep::Refused;
    try {
      step = next(row, run.First() + run.Added());
    } catch (const std::bad_alloc&) {
      // A row that does not fit in memory is a failure like any other: nothing is counted.
      return fail({.stop = AppendStop::Table, .status = Status::InsufficientMemory});
    }
    if (step == RowStep::End) break;
    if (step == RowStep::Refused) return fail({.stop = AppendStop::Refused});
    if (run.Room() == 0) return fail({.stop = AppendStop::NoRoom});
    const std::string& text = row.texts[storage::QrkField::Memo];
    const std::size_t length = std::min(text.size(), buffer.size() - 1);
    std::copy_n(text.begin(), length, buffer.begin());
    buffer[length] = storage::EndByte;
    const storage::Result<storage::BlockText> block = AppendMemo(memo, buffer, length, stretch);
    if (!block) return fail({.stop = AppendStop::Memo, .status = block.status()});
    record::FieldTexts texts;
    for (const storage::RecordField& field : storage::QrkFields)
      texts[field.id] = row.texts[field.id];
    texts[storage::QrkField::Memo] = storage::BlockTextView(*block);
    const record::RecordImage image = record::ComposeRecord(texts);
    const Status added = run.Add(image);
    if (!IsOk(added)) return fail({.stop = AppendStop::Table, .status = added});
  }
  if (const int signal = stop()) return fail({.stop = AppendStop::Stopped, .signal = signal});
  // The memos reach the disk before the records that name them are counted.
  const Status synced = run.Added() > 0 ? memo.Sync() : Status::Ok;
  if (!IsOk(synced)) return fail({.stop = AppendStop::Memo, .status = synced});
  outcome.first = run.First();
  outcome.count = run.Added();
  const Status committed = run.Commit(&memo);
  if (!IsOk(committed)) {
    GiveBack(memo, stretch);
    return {.stop = AppendStop::Table, .status = committed};
  }
  return outcome;
}

}  // namespace tools
