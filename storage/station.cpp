// The station lock (the protocol is in pack_station.h). Only lock calls and one existence
// test: nothing here writes a data file, so the find-only program carries all of it.
#include "storage/station.h"

#include <cassert>


StationHandle ThisStation{};
EngineStatus PackRecoveryStatus = 0;

namespace {

constexpr uint64_t LockByte = 1;

EngineStatus LockMutex(StationHandle& s) {
  EngineStatus rc = DosLockRegion(s.file, PackMutexOffset, LockByte, true);
  if (rc == StatusOk) s.mutexHeld = true;
  return rc;
}

void ReleaseMutex(StationHandle& s) {
  if (!s.mutexHeld) return;
  // A refused unlock would keep every other station out; it is asked once more.
  if (DosUnlockRegion(s.file, PackMutexOffset, LockByte) == StatusOk ||
      DosUnlockRegion(s.file, PackMutexOffset, LockByte) == StatusOk) {
    s.mutexHeld = false;
  }
}

// Exclusive presence back to shared, in place (the byte is never free in between).
void SharePresence(StationHandle& s) {
  if (!s.presenceOwned) return;
  if (DosLockRegionShared(s.file, PresenceOffset, LockByte, false) == StatusOk ||
      DosLockRegionShared(s.file, PresenceOffset, LockByte, false) == StatusOk) {
    s.presenceOwned = false;
    s.presenceShared = true;
  }
}

}  // namespace

void LeaveStations(StationHandle& s) {
  if (s.file.fd >= 0) DosClose(s.file);
  s = StationHandle{};
}

EngineStatus JoinStations(StationHandle& s, std::string_view tableName) {
  LeaveStations(s);
  EngineStatus rc = DosOpen(tableName, s.file);
  if (rc == StatusOk) rc = LockMutex(s);
  // Under the mutex no pack runs: a "Temp.DBF" is one that was cut off after its commit.
  if (rc == StatusOk && DosExists(PackCommitName)) rc = StatusPackUnfinished;
  if (rc == StatusOk) rc = DosLockRegionShared(s.file, PresenceOffset, LockByte, false);
  if (rc == StatusOk) s.presenceShared = true;
  ReleaseMutex(s);
  if (rc != StatusOk || s.mutexHeld) {
    if (rc == StatusOk) rc = StatusLockViolation;
    LeaveStations(s);
  }
  return rc;
}

EngineStatus TakePackAccess(StationHandle& s) {
  if (s.file.fd < 0 || !s.presenceShared) return 6;
  assert(!s.presenceOwned);
  EngineStatus rc = LockMutex(s);
  if (rc != StatusOk) return rc;
  rc = DosLockRegion(s.file, PresenceOffset, LockByte, false);
  if (rc == StatusOk) {
    s.presenceOwned = true;
    s.presenceShared = false;
  } else {
    // A refused conversion leaves the shared lock as it was.
    ReleaseMutex(s);
  }
  return rc;
}

void ReturnPackAccess(StationHandle& s, bool keepMutex) {
  SharePresence(s);
  if (!keepMutex) ReleaseMutex(s);
}

