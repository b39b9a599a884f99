// The write side of record and field access: writing, appending, marking and removing
// records, and putting field text. Kept apart from the read side so that the find-only
// program links none of it.
//
// Appends and removals change the record count. Another station may have changed it
// since this handle last looked, so both re-read it under the header lock and hold that
// lock until the new count is in the file: two stations appending in turn then always
// write to different places.
#include <cstring>

#include "storage/engine_alloc.h"
#include "storage/table_internal.h"

namespace {

constexpr int AppendEndMarks = 5;

// Writes record n (already checked) and notes it in the handle.
EngineStatus WriteAt(TableHandle& table, int64_t n, const uint8_t* buffer) {
  EngineStatus rc = DosWrite(table.file, RecordOffset(table, n), buffer, TableRecordLength(table));
  table.lastRecord = static_cast<RecordNumber>(n);
  table.headerDirty = true;
  return rc;
}

}  // namespace

EngineStatus PutField(const TableHandle& table, std::string_view name, uint8_t* record,
                      std::string_view value, char& type) {
  FieldInfo info;
  EngineStatus rc = FindField(table, name, info);
  if (rc != StatusOk) return rc;
  type = info.type;
  uint8_t* field = record + info.offset;
  std::memset(field, ' ', info.length);
  const size_t n = value.size() < info.length ? value.size() : info.length;
  if (n > 0) std::memcpy(field, value.data(), n);
  return StatusOk;
}

EngineStatus WriteRecord(TableHandle& table, RecordNumber n, const uint8_t* buffer) {
  if (table.status != HandleOpen) return StatusNotOpen;
  if (!WholeRecordNumber(n, static_cast<int64_t>(table.recordCount) + 1)) return StatusRecordRange;
  return WriteAt(table, static_cast<int64_t>(n), buffer);
}

EngineStatus AppendRecord(TableHandle& table, const uint8_t* buffer) {
  if (table.status != HandleOpen) return StatusNotOpen;
  bool tookLock = false;
  EngineStatus rc = BeginCountChange(table, tookLock);
  if (rc != StatusOk) return rc;
  const int32_t before = table.recordCount;
  if (before == INT32_MAX) rc = StatusRecordRange;
  const int64_t n = static_cast<int64_t>(before) + 1;
  if (rc == StatusOk) rc = WriteAt(table, n, buffer);
  if (rc == StatusOk) {
    SetRecordCount(table, static_cast<int32_t>(n));
    const uint8_t marks[AppendEndMarks] = {EndOfFileByte, EndOfFileByte, EndOfFileByte,
                                           EndOfFileByte, EndOfFileByte};
    const uint64_t end = RecordOffset(table, n) + TableRecordLength(table);
    rc = DosWrite(table.file, end, marks, sizeof marks);
    if (rc == StatusOk) rc = WriteTableHeader(table);
    // The record is not in the table unless its count reached the file: keep the handle
    // in step with the file, so the next append writes over the uncounted record.
    if (rc != StatusOk) SetRecordCount(table, before);
  }
  EndCountChange(table, tookLock);
  return rc;
}

EngineStatus MarkDeleted(TableHandle& table, RecordNumber n) {
  if (table.status != HandleOpen) return StatusNotOpen;
  auto* scratch = static_cast<uint8_t*>(EngineAlloc(TableRecordLength(table)));
  if (scratch == nullptr) return StatusNoMemory;
  int16_t deleted = 0;
  EngineStatus rc = ReadRecord(table, n, scratch, deleted);
  if (rc == StatusOk) {
    scratch[0] = '*';
    rc = WriteRecord(table, n, scratch);
  }
  EngineFree(scratch);
  return rc;
}

EngineStatus RemoveRecord(TableHandle& table, RecordNumber n) {
  if (table.status != HandleOpen) return StatusNotOpen;
  bool tookLock = false;
  EngineStatus rc = BeginCountChange(table, tookLock);
  if (rc != StatusOk) return rc;
  const int32_t count = table.recordCount;
  uint8_t* scratch = nullptr;
  if (!WholeRecordNumber(n, count)) {
    rc = StatusRemoveRange;
  } else {
    scratch = static_cast<uint8_t*>(EngineAlloc(TableRecordLength(table)));
    if (scratch == nullptr) rc = StatusNoMemory;
  }
  const auto first = static_cast<int64_t>(n);
  for (int64_t i = first; rc == StatusOk && i < count; ++i) {
    int16_t deleted = 0;
    rc = ReadRecord(table, static_cast<RecordNumber>(i + 1), scratch, deleted);
    if (rc == StatusOk) rc = WriteAt(table, i, scratch);
    if (rc == StatusOk && i == count - 1) {
      const uint64_t end = RecordOffset(table, i) + TableRecordLength(table);
      const uint8_t mark = EndOfFileByte;
      rc = DosWrite(table.file, end, &mark, 1);
      if (rc == StatusOk) rc = DosTruncate(table.file, end + 1);
    }
  }
  if (rc == StatusOk) {
    SetRecordCount(table, count - 1);
    rc = WriteTableHeader(table);
  }
  EngineFree(scratch);
  EndCountChange(table, tookLock);
  return rc;
}
