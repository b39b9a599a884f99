// Region locks: the record lock, the header lock and the memo-file lock, each kept in its
// Table or MemoFile and checked against what it holds before the system is asked (the
// state diagram is in locks.h); and the guards that take them.
#include "storage/locks.h"

#include <cassert>

#include "storage/journal.h"

namespace storage {

Status LockRegion(File& file, LockMode mode, uint64_t offset, uint64_t length, LockKind kind) {
  const auto take = [&](Blocking blocking) {
    const Status taken = kind == LockKind::Shared ? file.LockShared(offset, length, blocking)
                                                  : file.Lock(offset, length, blocking);
    return IsOk(taken) ? Status::Ok : Status::LockRefused;
  };
  switch (mode) {
    case LockMode::Wait: return take(Blocking::Wait);  // waits until the other holder lets go
    case LockMode::NoWait: return take(Blocking::NoWait);
    case LockMode::Release:
      // A refused unlock is asked once more: a lock left held keeps every other station
      // out until this one ends.
      return IsOk(file.Unlock(offset, length)) || IsOk(file.Unlock(offset, length))
                 ? Status::Ok
                 : Status::LockRefused;
    case LockMode::Test: {
      const Result<bool> free = file.RegionFree(offset, length);
      if (free.status() == Status::LockViolation || (free && !*free)) return Status::LockRefused;
      return Status::RegionFree;
    }
  }
  assert(false && "every lock mode is handled above");
  return Status::LockRefused;
}

// ---- The order of the locks held together ----

namespace {

std::size_t Index(LockRank rank) { return static_cast<std::size_t>(rank); }

// Asks for a lock of rank through mode, taken as kind; keeps the count of what the
// FileSystem holds and asserts the order before anything is asked.
Status OrderedLock(File& file, LockRank rank, LockMode mode, uint64_t offset, uint64_t length,
                   LockKind kind) {
  LockOrder& order = file.Locks();
  const bool locking = mode == LockMode::Wait || mode == LockMode::NoWait;
  assert((!locking || order.MayTake(rank)) && "locks are taken header, record, memo");
  const Status status = LockRegion(file, mode, offset, length, kind);
  if (locking && IsOk(status)) order.Taken(rank);
  // The header and memo flags are cleared before their unlock is asked for (locks.h), so
  // they count as released whatever it answers; a record lock whose unlock failed is
  // still held.
  if (mode == LockMode::Release && (IsOk(status) || rank != LockRank::Record)) {
    order.Released(rank);
  }
  return status;
}

}  // namespace

bool LockOrder::MayTake(LockRank rank) const {
  for (std::size_t later = Index(rank) + 1; later < held_.size(); ++later) {
    if (held_[later].load() > 0) return false;
  }
  return true;
}

void LockOrder::Taken(LockRank rank) { held_[Index(rank)].fetch_add(1); }

void LockOrder::Released(LockRank rank) {
  [[maybe_unused]] const int before = held_[Index(rank)].fetch_sub(1);
  assert(before > 0 && "a lock released that was not counted as held");
}

int LockOrder::Held(LockRank rank) const { return held_[Index(rank)].load(); }

Status Table::LockRecord(RecordNo n, RecordNo count, LockMode mode) {
  if (!shared_) return Status::NoLocking;
  const bool holdsRecord = lockedRecord_ > 0;
  assert(holdsRecord == (lockedCount_ > 0));
  if (mode == LockMode::Release) {
    if (!holdsRecord) return Status::NotLocked;
    const Status released =
        OrderedLock(file_, LockRank::Record, LockMode::Release, RecordOffset(lockedRecord_),
                    static_cast<uint64_t>(RecordLength()) * lockedCount_, lockKind_);
    if (IsOk(released)) {
      lockedRecord_ = 0;
      lockedCount_ = 0;
    }
    return released;
  }
  if (mode == LockMode::Test && headerLocked_) return Status::TestWhileHeader;
  if (holdsRecord) return Status::RecordLockHeld;
  // Only record numbers name a region.
  if (n < 1 || n > MaxRecordNo || count < 1) return Status::RecordRange;
  const Status taken = OrderedLock(file_, LockRank::Record, mode, RecordOffset(n),
                                   static_cast<uint64_t>(RecordLength()) * count, lockKind_);
  if (mode != LockMode::Test && IsOk(taken)) {
    lockedRecord_ = n;
    lockedCount_ = count;
  }
  return taken;
}

Status Table::LockHeader(LockMode mode, LockKind kind) {
  if (!shared_) return Status::NoLocking;
  if (lockKind_ == LockKind::Shared) kind = LockKind::Shared;  // a file it may only read
  const bool held = headerLocked_;
  const bool locking = mode == LockMode::Wait || mode == LockMode::NoWait;
  if (mode == LockMode::Release && !held) return Status::NotLocked;
  if (locking && held) {
    if (kind == headerKind_) return Status::LockHeld;
    // The system puts the new kind in place of the old one only once it can be had, so the
    // count is guarded while this waits. The lock is counted as held already.
    assert(file_.Locks().MayTake(LockRank::Header) && "locks are taken record, header, memo");
    const Status converted = LockRegion(file_, mode, HeaderLockOffset, HeaderLockLength, kind);
    if (IsOk(converted)) headerKind_ = kind;
    return converted;
  }
  if (mode == LockMode::Test && held) return Status::TestWhileHeader;
  if (mode == LockMode::Release) headerLocked_ = false;
  const Status status =
      OrderedLock(file_, LockRank::Header, mode, HeaderLockOffset, HeaderLockLength, kind);
  if (!IsOk(status)) return status;
  if (locking) {
    headerLocked_ = true;
    headerKind_ = kind;
  }
  return Status::Ok;
}

Status MemoFile::Lock(LockMode mode) {
  if (!shared_) return Status::NoLocking;
  if (mode != LockMode::Release && lockHeld_) return Status::LockHeld;
  if (mode == LockMode::Release && !lockHeld_) return Status::NotLocked;
  if (mode == LockMode::Release) lockHeld_ = false;
  const Status status = OrderedLock(file_, LockRank::Memo, mode, 0, MemoLockLength, lockKind_);
  if (!IsOk(status)) return status;
  if (mode == LockMode::Wait || mode == LockMode::NoWait) lockHeld_ = true;
  return Status::Ok;
}

Status Journal::Lock(LockMode mode) {
  if (!shared_) return Status::NoLocking;
  const bool locking = mode == LockMode::Wait || mode == LockMode::NoWait;
  if (locking && locked_) return Status::LockHeld;
  if (mode == LockMode::Release && !locked_) return Status::NotLocked;
  // One journal lock at a time: the table's and the memo file's journals are two open files
  // of one journal, whose locks would wait for each other.
  assert((!locking || file_.Locks().Held(LockRank::Journal) == 0) && "one journal lock at a time");
  if (mode == LockMode::Release) locked_ = false;
  const Status status = OrderedLock(file_, LockRank::Journal, mode, JournalLockOffset,
                                    JournalLockLength, LockKind::Exclusive);
  if (!IsOk(status)) return status;
  if (locking) locked_ = true;
  return Status::Ok;
}

// ---- The guards ----

LockGuard::LockGuard(Status taken)
    : status_(taken == Status::NoLocking ? Status::Ok : taken), held_(IsOk(taken)) {}

bool LockGuard::Releasing() {
  const bool release = held_;
  held_ = false;
  return release;
}

RecordLock::RecordLock(Table& table, RecordNo n, RecordNo count)
    : LockGuard(table.LockRecord(n, count, LockMode::Wait)), table_(table) {}

Status RecordLock::Unlock() {
  return Releasing() ? table_.LockRecord(0, 0, LockMode::Release) : Status::Ok;
}

RecordLock::~RecordLock() {
  // Nobody is told the unlock's status from here: a step whose result depends on it
  // calls Unlock itself, and a step that failed reports its own failure.
  static_cast<void>(Unlock());
}

namespace {

// A table that holds the header lock already has nothing to take: as for an unshared one.
Status TakeHeaderLock(Table& table, LockKind kind) {
  if (!table.HoldsHeaderLock()) return table.LockHeader(LockMode::Wait, kind);
  assert((kind == LockKind::Shared || table.HeaderLockKind() == LockKind::Exclusive) &&
         "a change of the count under a shared header lock");
  return Status::NoLocking;
}

}  // namespace

HeaderLock::HeaderLock(Table& table, LockKind kind)
    : LockGuard(TakeHeaderLock(table, kind)), table_(table) {}

Status HeaderLock::Unlock() {
  return Releasing() ? table_.LockHeader(LockMode::Release) : Status::Ok;
}

HeaderLock::~HeaderLock() {
  // As for RecordLock.
  static_cast<void>(Unlock());
}

MemoLock::MemoLock(MemoFile& memo) : LockGuard(memo.Lock(LockMode::Wait)), memo_(memo) {}

Status MemoLock::Unlock() { return Releasing() ? memo_.Lock(LockMode::Release) : Status::Ok; }

MemoLock::~MemoLock() {
  // As for RecordLock.
  static_cast<void>(Unlock());
}

}  // namespace storage
