// The read side of record and field access: everything the find-only program needs.
// Each transfer is one positioned read of exactly one record length; there is no cache.
#include <cstring>

#include "storage/table_internal.h"

EngineStatus GetField(const TableHandle& table, std::string_view name, const uint8_t* record,
                      char& type, std::string_view& text) {
  FieldInfo info;
  EngineStatus rc = FindField(table, name, info);
  if (rc != StatusOk) return rc;
  type = info.type;
  text = std::string_view(reinterpret_cast<const char*>(record) + info.offset, info.length);
  return StatusOk;
}

EngineStatus ReadRecord(TableHandle& table, RecordNumber n, uint8_t* buffer, int16_t& deleted) {
  if (table.status != HandleOpen) return StatusNotOpen;
  const uint16_t length = TableRecordLength(table);
  std::memset(buffer, 0, length);
  EngineStatus rc = StatusRecordRange;
  if (WholeRecordNumber(n, table.recordCount)) {
    table.lastRecord = n;
    rc = DosRead(table.file, RecordOffset(table, static_cast<int64_t>(n)), buffer, length);
  }
  deleted = buffer[0] == ' ' ? 0 : buffer[0] == '*' ? 1 : -1;
  return rc;
}
