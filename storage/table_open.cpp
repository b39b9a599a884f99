// Opening and closing a table, its header, and the record count shared by the stations.
//
// Handle states: (none) --OpenTable--> open (status 505) --CloseTable--> (released).
// A failed open releases everything it took and closes the file; a failed header
// write-back in CloseTable leaves the handle open so that the caller can try again.
#include <cassert>
#include <new>

#include "storage/engine_alloc.h"
#include "storage/locks.h"
#include "storage/table_internal.h"

namespace {

constexpr uint8_t VersionMask = 0x7F;
constexpr uint8_t DbaseThree = 3;

uint8_t OpenModeFlag(int openMode) {
  return openMode == OpenShared    ? OpenModeFlagShared
         : openMode == OpenShared2 ? OpenModeFlagShared2
                                   : OpenModeFlagUnshared;
}

// Releases a handle and all it owns; closes its file when open.
void ReleaseHandle(TableHandle*& handle) {
  if (handle->file.fd >= 0) DosClose(handle->file);
  handle->status = 0;
  EngineFree(handle->fields);
  EngineFree(handle->fieldOffsets);
  handle->~TableHandle();
  EngineFree(handle);
  handle = nullptr;
}

EngineStatus OpenWith(std::string_view name, int openMode, bool readOnly, TableHandle*& handle) {
  handle = nullptr;
  if (openMode < OpenUnshared || openMode > OpenShared2) return StatusBadOpenMode;
  void* block = EngineAlloc(sizeof(TableHandle));
  if (block == nullptr) return StatusNoMemory;
  auto* t = new (block) TableHandle{};
  t->status = 0;
  t->file.fd = -1;
  t->fields = nullptr;
  t->fieldOffsets = nullptr;

  // The shareable attribute of the original platform has no equivalent here.
  EngineStatus rc = readOnly ? DosOpenRead(name, t->file) : DosOpen(name, t->file);
  if (rc == StatusOk) {
    t->openMode = OpenModeFlag(openMode);
    t->lockFlags = 0;
    t->lockedRecord = 0;
    t->lockedCount = 0;
    const bool shared = SharedHandle(*t);
    // The header is read under the header lock in the shared modes, so that it never
    // shows a count half-written by another station; the lock's outcome does not matter.
    if (shared) LockTableHeader(*t, LockWait);
    rc = DosRead(t->file, 0, t->header.data(), TableHeaderSize);
    if (shared) LockTableHeader(*t, LockRelease);
  }
  if (rc == StatusOk && (t->header[0] & VersionMask) != DbaseThree) rc = StatusNotTable;
  if (rc == StatusOk && Le32(t->header.data() + 4) < 0) rc = StatusNotTable;
  if (rc == StatusOk) {
    t->lastRecord = 0;
    t->status = HandleOpen;
    t->recordCount = Le32(t->header.data() + 4);
    t->lockFlags = 0;
    t->lockedRecord = 0;
    t->lockedCount = 0;
    rc = BuildFieldIndex(*t);
  }
  if (rc != StatusOk) {
    ReleaseHandle(t);
    return rc;
  }
  t->headerDirty = false;
  handle = t;
  return StatusOk;
}

}  // namespace

uint16_t TableHeaderLength(const TableHandle& table) { return Le16(table.header.data() + 8); }
uint16_t TableRecordLength(const TableHandle& table) { return Le16(table.header.data() + 10); }

EngineStatus OpenTable(std::string_view name, int openMode, TableHandle*& handle) {
  return OpenWith(name, openMode, false, handle);
}

EngineStatus OpenTableReadOnly(std::string_view name, TableHandle*& handle) {
  return OpenWith(name, OpenUnshared, true, handle);
}

EngineStatus ReadCountFromFile(TableHandle& table) {
  uint8_t bytes[4];
  EngineStatus rc = DosRead(table.file, 4, bytes, sizeof bytes);
  if (rc != StatusOk) return rc;
  const int32_t count = Le32(bytes);
  if (count < 0) return StatusNotTable;
  SetRecordCount(table, count);
  return StatusOk;
}

EngineStatus BeginCountChange(TableHandle& table, bool& tookLock) {
  tookLock = false;
  EngineStatus rc = StatusOk;
  if (SharedHandle(table) && (table.lockFlags & LockFlagHeader) == 0) {
    rc = LockTableHeader(table, LockWait);
    tookLock = rc == StatusOk;
  }
  if (rc == StatusOk) rc = ReadCountFromFile(table);
  if (rc != StatusOk && tookLock) {
    LockTableHeader(table, LockRelease);
    tookLock = false;
  }
  return rc;
}

void EndCountChange(TableHandle& table, bool tookLock) {
  if (tookLock) LockTableHeader(table, LockRelease);
}

EngineStatus RefreshRecordCount(TableHandle& table) {
  if (table.status != HandleOpen) return StatusNotOpen;
  bool tookLock = false;
  EngineStatus rc = BeginCountChange(table, tookLock);
  EndCountChange(table, tookLock);
  return rc;
}

EngineStatus WriteTableHeader(TableHandle& table) {
  if (table.status != HandleOpen) return StatusNotOpen;
  assert(Le32(table.header.data() + 4) == table.recordCount);
  return DosWrite(table.file, 0, table.header.data(), TableHeaderSize);
}

EngineStatus CloseTable(TableHandle*& handle) {
  if (handle == nullptr || handle->status != HandleOpen) return StatusNotOpen;
  TableHandle& t = *handle;
  if (t.headerDirty) {
    // Another station may have appended or removed records since this handle last
    // counted them: write back the count the file has, never this handle's old copy.
    bool tookLock = false;
    EngineStatus rc = BeginCountChange(t, tookLock);
    if (rc == StatusOk) rc = WriteTableHeader(t);
    EndCountChange(t, tookLock);
    if (rc != StatusOk) return rc;
  }
  EngineStatus rc = DosClose(t.file);
  ReleaseHandle(handle);
  return rc;
}
