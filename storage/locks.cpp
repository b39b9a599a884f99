// Region locks: the record lock, the header lock and the memo-file lock, each kept in its
// handle and checked against what the handle holds before the system is asked (the state
// diagram is in locks.h).
#include "storage/locks.h"

#include <cassert>
#include <cstdint>

#include "storage/memo.h"
#include "storage/table_internal.h"

namespace {

constexpr int64_t MaxLockRecord = INT32_MAX;

bool SharedMemo(const MemoHandle& memo) {
  return (memo.openMode & (OpenModeFlagShared | OpenModeFlagShared2)) != 0;
}

bool KnownMode(int16_t mode) { return mode >= LockWait && mode <= LockTest; }

struct Region {
  uint64_t offset;
  uint64_t length;
};

Region RecordRegion(const TableHandle& table, int64_t n, int64_t count) {
  return {RecordOffset(table, n), static_cast<uint64_t>(TableRecordLength(table)) *
                                      static_cast<uint64_t>(count)};
}

}  // namespace

EngineStatus LockRegion(DosFile file, int16_t mode, uint64_t offset, uint64_t length) {
  switch (mode) {
    case LockWait:  // waits in the kernel until the other holder lets go
      return DosLockRegion(file, offset, length, true) == StatusOk ? StatusOk : StatusLockRefused;
    case LockNoWait:
      return DosLockRegion(file, offset, length, false) == StatusOk ? StatusOk : StatusLockRefused;
    case LockRelease:
      return DosUnlockRegion(file, offset, length) == StatusOk ? StatusOk : StatusLockRefused;
    case LockTest: {
      bool free = false;
      EngineStatus rc = DosTestRegion(file, offset, length, free);
      if (rc == StatusLockViolation || (rc == StatusOk && !free)) return StatusLockRefused;
      return StatusRegionFree;
    }
    default:
      return StatusBadLockMode;
  }
}

EngineStatus LockRecord(TableHandle& table, RecordNumber n, int32_t count, int16_t mode) {
  if (!SharedHandle(table)) return StatusNoLocking;
  if (!KnownMode(mode)) return StatusBadLockMode;
  const bool holdsRecord = table.lockedRecord > 0;
  assert(holdsRecord == ((table.lockFlags & LockFlagRecord) != 0));
  if (mode == LockRelease) {
    if (!holdsRecord) return StatusNotLocked;
    Region r = RecordRegion(table, static_cast<int64_t>(table.lockedRecord), table.lockedCount);
    EngineStatus rc = LockRegion(table.file, LockRelease, r.offset, r.length);
    if (rc == StatusOk) {
      table.lockedRecord = 0;
      table.lockedCount = 0;
      table.lockFlags &= static_cast<uint8_t>(~LockFlagRecord);
    }
    return rc;
  }
  if (mode == LockTest && (table.lockFlags & LockFlagHeader) != 0) return StatusTestWhileHeader;
  if (holdsRecord) return StatusRecordLockHeld;
  // Only whole record numbers name a region; anything else would lock part of a record.
  if (!WholeRecordNumber(n, MaxLockRecord) || count < 1) return StatusRecordRange;
  Region r = RecordRegion(table, static_cast<int64_t>(n), count);
  EngineStatus rc = LockRegion(table.file, mode, r.offset, r.length);
  if (mode != LockTest && rc == StatusOk) {
    table.lockedRecord = n;
    table.lockedCount = count;
    table.lockFlags |= LockFlagRecord;
  }
  return rc;
}

EngineStatus LockTableHeader(TableHandle& table, int16_t mode) {
  if (!SharedHandle(table)) return StatusNoLocking;
  const bool held = (table.lockFlags & LockFlagHeader) != 0;
  if (mode == LockRelease && !held) return StatusNotLocked;
  if ((mode == LockWait || mode == LockNoWait) && held) return StatusLockHeld;
  if (mode == LockTest && held) return StatusTestWhileHeader;
  if (mode == LockRelease) table.lockFlags &= static_cast<uint8_t>(~LockFlagHeader);
  EngineStatus rc = LockRegion(table.file, mode, HeaderLockOffset, HeaderLockLength);
  if (rc != StatusOk) return rc;
  if (mode == LockWait || mode == LockNoWait) table.lockFlags |= LockFlagHeader;
  return StatusOk;
}

EngineStatus LockMemoFile(MemoHandle& memo, int16_t mode) {
  if (!SharedMemo(memo)) return StatusNoLocking;
  if (mode != LockRelease && memo.lockHeld) return StatusLockHeld;
  if (mode == LockRelease && !memo.lockHeld) return StatusNotLocked;
  if (mode == LockRelease) memo.lockHeld = false;
  EngineStatus rc = LockRegion(memo.file, mode, 0, MemoLockLength);
  if (rc != StatusOk) return rc;
  if (mode == LockWait || mode == LockNoWait) memo.lockHeld = true;
  return StatusOk;
}
