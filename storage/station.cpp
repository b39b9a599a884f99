// The station lock (the protocol is in station.h). Only lock calls and existence tests:
// nothing here writes a data file, so the find-only program carries all of it.
#include "storage/station.h"

#include <cassert>

#include "storage/data_set_files.h"

namespace storage {

Status Station::LockMutex(LockKind kind) {
  const Status status = kind == LockKind::Shared
                            ? file_.LockShared(PackMutexOffset, StationLockLength, Blocking::Wait)
                            : file_.Lock(PackMutexOffset, StationLockLength, Blocking::Wait);
  if (IsOk(status)) mutexHeld_ = true;
  return status;
}

void Station::ReleaseMutex() {
  if (!mutexHeld_) return;
  if (IsOk(file_.Unlock(PackMutexOffset, StationLockLength)) ||
      IsOk(file_.Unlock(PackMutexOffset, StationLockLength))) {
    mutexHeld_ = false;
  }
}

void Station::SharePresence() {
  if (!presenceOwned_) return;
  if (IsOk(file_.LockShared(PresenceOffset, StationLockLength, Blocking::NoWait)) ||
      IsOk(file_.LockShared(PresenceOffset, StationLockLength, Blocking::NoWait))) {
    presenceOwned_ = false;
    presenceShared_ = true;
  }
}

void Station::Leave() {
  if (file_.IsOpen()) {
    // Closing lets go of every lock of the station, whatever the close answers.
    static_cast<void>(file_.Close());
  }
  mutexHeld_ = presenceShared_ = presenceOwned_ = false;
}

Status Station::Join(FileSystem& files, std::string_view tableName, Access access) {
  Leave();
  Result<File> file = files.Open(tableName, access);
  if (!file) return file.status();
  file_ = std::move(*file);
  Status status = LockMutex(access == Access::ReadOnly ? LockKind::Shared : LockKind::Exclusive);
  // Under the mutex no pack runs: a "Temp.DBF" is one that was cut off after its commit.
  if (IsOk(status) && files.Exists(PackCommitName)) status = Status::PackUnfinished;
  if (IsOk(status)) status = file_.LockShared(PresenceOffset, StationLockLength, Blocking::NoWait);
  if (IsOk(status)) presenceShared_ = true;
  ReleaseMutex();
  if (!IsOk(status) || mutexHeld_) {
    // A mutex that could not be released would keep every other station out.
    if (IsOk(status)) status = Status::LockViolation;
    Leave();
  }
  return status;
}

PackAccess::PackAccess(Station& station) : station_(station), status_(Status::Ok), held_(false) {
  if (!station.Joined() || !station.presenceShared_) {
    status_ = Status::InvalidHandle;
    return;
  }
  assert(!station.presenceOwned_);
  status_ = station.LockMutex(LockKind::Exclusive);
  if (!IsOk(status_)) return;
  status_ = station.file_.Lock(PresenceOffset, StationLockLength, Blocking::NoWait);
  if (IsOk(status_)) {
    station.presenceOwned_ = true;
    station.presenceShared_ = false;
    held_ = true;
  } else {
    // A refused conversion leaves the shared lock as it was.
    station.ReleaseMutex();
  }
}

void PackAccess::Return() {
  if (!held_) return;
  held_ = false;
  station_.SharePresence();
  if (!keepMutex_) station_.ReleaseMutex();
}

Status CommandStation::Enter(FileSystem& files, std::string_view tableName, CommandAccess access) {
  Leave();
  const bool reading = access == CommandAccess::Reading;
  Result<File> file = files.Open(tableName, reading ? Access::ReadOnly : Access::ReadWrite);
  if (!file) return file.status();
  const Status locked = reading
                            ? file->LockShared(PackMutexOffset, StationLockLength, Blocking::Wait)
                            : file->Lock(PackMutexOffset, StationLockLength, Blocking::Wait);
  // A refused lock holds nothing; the file closes on the way out.
  if (!IsOk(locked)) return locked;
  file_ = std::move(*file);
  // Under the mutex no pack runs: a "Temp.DBF" is one that was cut off after its commit.
  packLeftUnfinished_ = files.Exists(PackCommitName);
  return Status::Ok;
}

Result<bool> CommandStation::StationsPresent() const {
  const Result<bool> free = file_.RegionFree(PresenceOffset, StationLockLength);
  if (!free) return free.status();
  return !*free;
}

void CommandStation::Leave() {
  // Closing lets go of the mutex, whatever the close answers.
  if (file_.IsOpen()) static_cast<void>(file_.Close());
  packLeftUnfinished_ = false;
}

PackMutex::PackMutex(File& file)
    : file_(file), status_(file.Lock(PackMutexOffset, StationLockLength, Blocking::Wait)) {}

PackMutex::~PackMutex() {
  if (IsOk(status_)) static_cast<void>(file_.Unlock(PackMutexOffset, StationLockLength));
}

}  // namespace storage
