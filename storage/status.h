// The status of every storage operation, and the small result types that carry a value
// or a status.
//
// The numbers are what the user sees: the error panels show them, so they stay as they
// are. The file layer's codes (1 .. 80) come from one table of errno values
// (storage/posix_status.cpp).
#pragma once
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

namespace storage {

// The formatter of the toolchain takes the attribute for an initializer and would indent
// the values as one.
// clang-format off
enum class [[nodiscard]] Status : int16_t {
  Ok = 0,
  NoLocking = -1,  // a lock asked of a file opened unshared: nothing to lock

  // The file layer.
  InvalidFunction = 1,        // a request the system cannot take as asked
  FileNotFound = 2,
  PathNotFound = 3,           // a directory on the way is missing, or the name is unusable
  TooManyOpenFiles = 4,
  AccessDenied = 5,           // also: a directory or device where a data file was expected
  InvalidHandle = 6,          // also: a write to a file opened for reading only
  InsufficientMemory = 8,
  InvalidData = 13,           // a deletion byte that is neither blank nor '*'
  NotSameDevice = 17,
  WriteProtected = 19,
  GeneralFailure = 31,        // an I/O error, or an output device that failed
  SharingViolation = 32,
  LockViolation = 33,         // another file holds an overlapping lock
  SharingBufferOverflow = 36, // no lock could be kept
  FileExists = 80,
  ShortRead = 100,            // the file ends before the bytes asked for
  ShortWrite = 101,           // no room for the write
  SymbolicLink = 102,         // a symbolic link where a file of the data set is written

  // The engines.
  NotTable = 501,             // not a dBASE III table, or a layout the engine cannot use
  RecordRange = 502,          // a record number outside the table
  MemoBufferTooSmall = 514,   // a memo buffer shorter than a text and its end byte need
  NoField = 515,              // no such field, or a memo reference that is not a block
  RemoveRange = 526,          // a record number outside the table, for a removal

  // The region locks (storage/locks.h).
  LockRefused = 540,
  LockHeld = 541,
  RecordLockHeld = 542,
  TestWhileHeader = 544,
  NotLocked = 545,
  RegionFree = 546,

  // The station lock (storage/station.h).
  PackUnfinished = 550,
  // The journal (storage/journal.h): a save a power cut left unfinished waits for qrk's
  // start-up (or qrkdb check --repair) to finish it.
  JournalPending = 551,
  // The journal belongs to a user the programs do not trust for the table (neither its
  // owner, nor the user of the program, nor root): nothing of it is replayed, and nothing
  // is written through it.
  JournalForeign = 552,
};
// clang-format on

// The number an error panel shows for a status.
constexpr int StatusCode(Status status) { return static_cast<int>(status); }

constexpr bool IsOk(Status status) { return status == Status::Ok; }

// The first failure of two steps that both had to be made (an operation and the close
// after it): the second counts only when the first succeeded. It takes named values only:
// C++ leaves the order in which a call's arguments are evaluated to the compiler, so two
// steps written as its arguments could run in either order (an unlock before the write it
// guards). Such a call does not compile; each step is a statement of its own, or a lock
// guard's Finish makes the step and then the unlock (storage/locks.h).
constexpr Status FirstFailure(const Status& first, const Status& second) {
  return IsOk(first) ? second : first;
}
Status FirstFailure(Status&& first, const Status& second) = delete;
Status FirstFailure(const Status& first, Status&& second) = delete;
Status FirstFailure(Status&& first, Status&& second) = delete;

// A value, or the status that explains why there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Status status) : status_(status) {      // NOLINT(google-explicit-constructor)
    assert(!IsOk(status) && "a result without a value needs a failure");
  }

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  Status status() const { return status_; }

  T& operator*() & {
    assert(ok());
    return *value_;
  }
  const T& operator*() const& {
    assert(ok());
    return *value_;
  }
  T&& operator*() && {
    assert(ok());
    return std::move(*value_);
  }
  T* operator->() {
    assert(ok());
    return &*value_;
  }
  const T* operator->() const {
    assert(ok());
    return &*value_;
  }

 private:
  std::optional<T> value_;
  Status status_ = Status::Ok;
};

// The status of a transfer that may move less than it was asked to, with the amount it
// did move (bytes, or whole records): a short read still delivers what it got.
struct [[nodiscard]] Partial {
  Status status;
  std::size_t done;
};

}  // namespace storage
