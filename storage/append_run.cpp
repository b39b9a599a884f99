// A run of appends counted once (storage/append_run.h).
#include "storage/append_run.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <optional>

#include "storage/dbase_format.h"
#include "storage/locks.h"

namespace storage {

namespace {

// Records wait in a batch of about this many bytes before they are written.
constexpr std::size_t BatchBytes = 65536;
// A tail of at most this many end bytes is what appends leave: it is kept, not cut.
constexpr std::size_t KeptEndBytes = 5;

}  // namespace

AppendRun::AppendRun(Table& table)
    : table_(table),
      // Had before any lock is: an allocation that fails then leaves nothing held.
      batch_(std::max<std::size_t>(1, BatchBytes / table.RecordLength()) * table.RecordLength()) {
  assert(table_.IsOpen() && !table_.HoldsHeaderLock());
  status_ = table_.LockHeader(LockMode::Wait, LockKind::Exclusive);
  if (status_ == Status::NoLocking) status_ = Status::Ok;  // unshared: nobody else writes
  if (!IsOk(status_)) return;
  open_ = true;
  // A save a writer that died left is finished before the count is read.
  if (table_.journal_) {
    const Result<JournalState> settled = table_.journal_->Settle();
    status_ = settled.status();
  } else {
    status_ = Status::InvalidHandle;
  }
  if (IsOk(status_)) status_ = table_.ReadCountFromFile();
  Result<uint64_t> size = Status::InvalidFunction;
  if (IsOk(status_)) {
    size = table_.SizeHoldingRecords();
    status_ = size.status();
  }
  if (IsOk(status_)) {
    const uint64_t tail = *size - table_.RecordsEnd();
    std::array<uint8_t, KeptEndBytes> bytes{};
    if (tail > 0 && tail <= KeptEndBytes) {
      status_ = table_.file_.Read(table_.RecordsEnd(), std::span(bytes).first(tail));
    }
    const bool endBytes =
        tail <= KeptEndBytes &&
        std::all_of(bytes.begin(), bytes.begin() + tail, [](uint8_t b) { return b == EndByte; });
    if (IsOk(status_) && endBytes) {
      endBytes_ = static_cast<std::size_t>(tail);
    } else if (IsOk(status_)) {
      // Records a cut append left, which nobody counted: they go before the run's come.
      status_ = table_.CutTail(JournalBatch::Ends::Unsynced);
      endBytes_ = 1;
    }
  }
  if (IsOk(status_)) {
    status_ = table_.LockHeader(LockMode::NoWait, LockKind::Shared);
    if (status_ == Status::NoLocking) status_ = Status::Ok;
  }
  if (!IsOk(status_)) {
    Release();
    return;
  }
  before_ = table_.Count();
}

AppendRun::~AppendRun() {
  if (open_) Abandon();
}

Status AppendRun::Flush() {
  assert(table_.HoldsHeaderLock() || !table_.Shared());
  if (batched_ == 0) return Status::Ok;
  JournalBatch writes(*table_.journal_, JournalBatch::Ends::Unsynced);
  writes.Fresh(table_.file_, table_.FileName(), table_.RecordOffset(before_ + written_ + 1),
               std::span<const uint8_t>(batch_).first(batched_));
  const Status written = writes.Commit();
  written_ = added_;
  batched_ = 0;
  return written;
}

Status AppendRun::Add(std::span<const uint8_t> record) {
  assert(record.size() >= table_.RecordLength());
  if (!open_) return IsOk(status_) ? Status::InvalidFunction : status_;
  if (Room() == 0) return Status::RecordRange;
  const std::size_t length = table_.RecordLength();
  std::copy_n(record.begin(), length, batch_.begin() + static_cast<std::ptrdiff_t>(batched_));
  batched_ += length;
  ++added_;
  if (batched_ + length > batch_.size()) {
    const Status written = Flush();
    if (!IsOk(written)) {
      Abandon();
      status_ = written;
      return written;
    }
  }
  return Status::Ok;
}

Status AppendRun::Commit(MemoFile* memo) {
  if (!open_) return IsOk(status_) ? Status::InvalidFunction : status_;
  if (added_ == 0) {
    Release();
    return Status::Ok;
  }
  Status status = Flush();
  const uint64_t end = table_.RecordOffset(before_ + added_) + table_.RecordLength();
  if (IsOk(status)) {
    JournalBatch last(*table_.journal_, JournalBatch::Ends::Unsynced);
    last.Fresh(table_.file_, table_.FileName(), end, std::span<const uint8_t>(&EndByte, 1));
    status = last.Commit();
  }
  // The records reach the disk before the count that names them.
  if (IsOk(status)) status = table_.file_.Sync();
  if (IsOk(status)) status = table_.LockHeader(LockMode::Wait, LockKind::Exclusive);
  if (status == Status::NoLocking) status = Status::Ok;
  if (!IsOk(status)) {
    Abandon();
    status_ = status;
    return status;
  }
  // The count and the memo file's next free block, past the run's memos, in one entry.
  table_.SetCount(before_ + added_);
  {
    std::optional<MemoLock> memoLock;
    JournalBatch count(*table_.journal_, JournalBatch::Ends::Unsynced);
    if (memo != nullptr) {
      memoLock.emplace(*memo);
      status = memoLock->status();
      if (IsOk(status)) status = memo->StageRunEnd(count);
    }
    table_.AssertInvariants();
    if (IsOk(status)) {
      // The run's records are on the disk already, not in the entry: a table put back
      // from an older copy lacks them, and the entry is then dropped.
      count.Holds(table_.file_, table_.FileName(), table_.RecordsEnd());
      count.InPlace(table_.file_, table_.FileName(), 0, table_.header_);
    }
    // A failed memo step staged nothing.
    if (IsOk(status)) status = count.Commit();
  }
  if (!IsOk(status)) {
    // The records are not in the table unless their count is on the disk: the journal put
    // the old count back. Should it have failed to, the entry stays and is finished now:
    // the records are then counted, and they stay.
    table_.SetCount(before_);
    const Result<JournalState> settled = table_.journal_->Settle();
    if (!settled || !IsOk(table_.ReadCountFromFile()) || table_.Count() != before_) written_ = 0;
    table_.SetCount(before_);
    Abandon();
    status_ = status;
    return status;
  }
  Release();
  return Status::Ok;
}

void AppendRun::Abandon() {
  if (!open_) return;
  if (written_ > 0) {
    // Whatever this does not manage stays an uncounted tail, which the next append or
    // start-up cuts.
    static constexpr std::array<uint8_t, KeptEndBytes> EndBytes = {EndByte, EndByte, EndByte,
                                                                   EndByte, EndByte};
    JournalBatch cut(*table_.journal_, JournalBatch::Ends::Unsynced);
    cut.Cut(table_.file_, table_.FileName(), table_.RecordsEnd());
    if (endBytes_ > 0) {
      cut.Fresh(table_.file_, table_.FileName(), table_.RecordsEnd(),
                std::span<const uint8_t>(EndBytes).first(endBytes_));
    }
    static_cast<void>(cut.Commit());
  }
  written_ = 0;
  batched_ = 0;
  added_ = 0;
  Release();
}

void AppendRun::Release() {
  if (table_.HoldsHeaderLock()) static_cast<void>(table_.LockHeader(LockMode::Release));
  open_ = false;
}

}  // namespace storage
