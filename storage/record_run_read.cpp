// Reading a run of records: one pread of count record lengths, so a walk over the table
// costs one lock, one read and one unlock per run instead of per record.
#include <algorithm>
#include <cassert>

#include "storage/table.h"

namespace storage {

Partial Table::ReadRecordRun(RecordNo n, RecordNo count, std::span<uint8_t> records) {
  assert(IsOpen());
  const std::size_t length = RecordLength();
  if (count < 1 || n < 1 || n > count_ || static_cast<uint64_t>(n) + count - 1 > count_) {
    return {Status::RecordRange, 0};
  }
  const std::size_t bytes = length * count;
  assert(records.size() >= bytes);
  const std::span<uint8_t> run = records.first(bytes);
  std::fill(run.begin(), run.end(), 0);
  lastRecord_ = n + count - 1;
  const Partial read = file_.ReadUpTo(RecordOffset(n), run);
  return {read.status, read.done / length};
}

}  // namespace storage
