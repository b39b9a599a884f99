// Region locks that let several processes share the table and the memo file, and the
// scoped guards through which every lock-operate-unlock step takes them.
//
// Each Table and MemoFile records what it holds (Table: LockedRecord, LockedCount,
// HoldsHeaderLock; MemoFile: HoldsLock) and refuses requests that do not fit that state:
//
//   record lock:  none --LockRecord(Wait|NoWait)--> held(n, count) --LockRecord(Release)--> none
//   header lock:  free --LockHeader(Wait|NoWait, kind)--> held(kind) --LockHeader(Release)--> free
//                 held(kind) --LockHeader(Wait|NoWait, other kind)--> held(other kind)
//   memo lock:    free --Lock(Wait|NoWait)--> held --Lock(Release)--> free
//
// A successful lock or unlock changes the state; a refusal leaves it as it was, except
// that an unlock of the header or memo lock clears the flag before asking the system.
// Locks belong to the open file (Linux open-file-description locks), so two Tables on one
// file conflict even inside one process. Wait waits in the kernel until the region is
// free; NoWait answers LockRefused at once when another file holds an overlapping region.
//
// Statuses: Ok done; NoLocking the file was opened unshared (nothing done); LockRefused
// (another file holds an overlapping lock, or the system refused); LockHeld a lock while
// this file holds the header or memo lock (memo also: a test while held); RecordLockHeld a
// record lock or test while this table holds a record lock; TestWhileHeader a test while
// this table holds the header lock; NotLocked an unlock of a lock not held; RegionFree a
// test that found the region free.
//
// Locks held together are taken in one order, everywhere: the header lock, then a record
// lock, then the memo-file lock, then the journal's (LockRank; storage/journal.h: held
// only inside a commit, which asks for no other lock). An append takes the header lock, reads the
// count under it and then takes the record lock of the place after the last record; a
// step that needs a record and the memo file (the edit's save: compare, store the memo,
// write the record) takes the record lock first and the memo lock inside it. So two
// stations can never each hold a lock the other waits for. Each FileSystem counts what
// its files hold (LockOrder), and a lock asked for while a lock of a later rank is held
// fails an assertion in debug builds. Every write asserts that its lock is held
// (storage/table.h, invariant 5; storage/memo_file.h; the journal's own writes, its lock).
//
// The guards: lock (waiting) in the constructor, unlock in the destructor; false when the
// lock was not granted, with its status. A file opened unshared needs no lock: its guard
// is granted and takes nothing. A step whose result must include the unlock's ends with
// Finish, which takes the step's result (so the step has been made by the time Finish
// runs) and then unlocks: the step's failure first, then the unlock's.
//   RecordLock lock(table, n);
//   if (!lock) return lock.status();
//   return lock.Finish(table.ReadRecord(n, image));
// and for a step that gives a value: return lock.Finish(memo.AppendText(buffer));
// Never an unlock beside the step in one argument list (FirstFailure(write, Unlock())):
// the compiler may unlock first.
#pragma once
#include <cstdint>

#include "storage/file_system.h"
#include "storage/lock_mode.h"
#include "storage/memo_file.h"
#include "storage/record_no.h"
#include "storage/status.h"
#include "storage/table.h"

namespace storage {

// Lock (Wait, NoWait), unlock (Release) or test (Test) a byte region of an open file. A
// test never disturbs a lock this file holds. Ok, LockRefused or RegionFree as above. A
// region of length 0 is refused (LockRefused, or RegionFree for a test, as the system's
// refusal is). kind says what a lock takes; a test always asks whether an exclusive lock
// could be had.
Status LockRegion(File& file, LockMode mode, uint64_t offset, uint64_t length,
                  LockKind kind = LockKind::Exclusive);

// What the three guards share: the lock's status and whether it is held.
class LockGuard {
 public:
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;

  // The lock was granted (or needs none): the step may go ahead.
  explicit operator bool() const { return IsOk(status_); }
  Status status() const { return status_; }

 protected:
  // taken: the status of the lock request (NoLocking: granted, nothing held).
  explicit LockGuard(Status taken);
  ~LockGuard() = default;
  // true once: the lock is held and is to be released now.
  bool Releasing();

 private:
  Status status_;
  bool held_;
};

// A guard's end of its step: Finish(step) is called with the step's result, so the step
// has run when the unlock is asked for; the step's failure first, then the unlock's.
template <typename Guard>
class FinishesStep {
 public:
  Status Finish(Status step) {
    const Status unlocked = static_cast<Guard&>(*this).Unlock();
    return IsOk(step) ? unlocked : step;
  }
  template <typename T>
  Result<T> Finish(Result<T> step) {
    const Status unlocked = static_cast<Guard&>(*this).Unlock();
    if (!step || IsOk(unlocked)) return step;
    return unlocked;
  }

 protected:
  FinishesStep() = default;
  ~FinishesStep() = default;
};

// The record lock of count records from n, waiting for it.
class RecordLock : public LockGuard, public FinishesStep<RecordLock> {
 public:
  RecordLock(Table& table, RecordNo n, RecordNo count = 1);
  ~RecordLock();
  // Releases the lock now; Ok when nothing was held.
  Status Unlock();

 private:
  Table& table_;
};

// The header lock of a table (its record count), waiting for it: Shared to read the count,
// Exclusive to change it. A table that holds it already keeps it: the guard then takes and
// releases nothing (a held shared lock serves no change of the count: asserted).
class HeaderLock : public LockGuard, public FinishesStep<HeaderLock> {
 public:
  explicit HeaderLock(Table& table, LockKind kind = LockKind::Exclusive);
  ~HeaderLock();
  Status Unlock();

 private:
  Table& table_;
};

// The memo-file lock, waiting for it.
class MemoLock : public LockGuard, public FinishesStep<MemoLock> {
 public:
  explicit MemoLock(MemoFile& memo);
  ~MemoLock();
  Status Unlock();

 private:
  MemoFile& memo_;
};

}  // namespace storage
