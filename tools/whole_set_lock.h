// The shared locks of a reader over a whole data set, for as long as it lives: the header
// lock, the record lock of every record it counts and the memo-file lock, taken in the
// order of storage/locks.h, each waiting for the writers that hold it. Meanwhile no
// station writes a record, counts one (an append takes the header lock first) or appends
// a memo; readers go on.
#pragma once
#include <optional>

#include "storage/locks.h"
#include "storage/memo_file.h"
#include "storage/status.h"
#include "storage/table.h"

namespace tools {

class WholeSetLock {
 public:
  // Takes the locks; table.Count() is the count read under them once granted.
  WholeSetLock(storage::Table& table, storage::MemoFile& memo);
  WholeSetLock(const WholeSetLock&) = delete;
  WholeSetLock& operator=(const WholeSetLock&) = delete;
  // The guards let go, the memo-file lock first.
  ~WholeSetLock() { Release(); }

  explicit operator bool() const { return IsOk(status_); }
  storage::Status status() const { return status_; }
  // Lets go of the memo-file, record and header locks, in that order; the first failure.
  storage::Status Unlock();

 private:
  void Release();

  storage::Status status_ = storage::Status::Ok;
  std::optional<storage::HeaderLock> header_;
  std::optional<storage::RecordLock> records_;
  std::optional<storage::MemoLock> memo_;
};

}  // namespace tools
