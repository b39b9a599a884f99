// Reading a run of records: one pread of count record lengths, so a walk over the table
// costs one lock, one read and one unlock per run instead of per record.
#include "storage/record_run.h"

#include <cstring>

#include "storage/table_internal.h"

EngineStatus ReadRecordRun(TableHandle& table, RecordNumber n, int32_t count, uint8_t* buffer,
                           int32_t& got) {
  got = 0;
  if (table.status != HandleOpen) return StatusNotOpen;
  const uint16_t length = TableRecordLength(table);
  if (count < 1 || !WholeRecordNumber(n, table.recordCount) ||
      static_cast<int64_t>(n) + count - 1 > table.recordCount) {
    return StatusRecordRange;
  }
  const size_t bytes = static_cast<size_t>(length) * static_cast<size_t>(count);
  std::memset(buffer, 0, bytes);
  const auto first = static_cast<int64_t>(n);
  table.lastRecord = static_cast<RecordNumber>(first + count - 1);
  size_t done = 0;
  EngineStatus rc = DosRead(table.file, RecordOffset(table, first), buffer, bytes, &done);
  got = static_cast<int32_t>(done / length);
  return rc;
}
