// The pack's operations on an open table: the packed table copied over its file, and the
// count it was written with.
#include <cassert>

#include "storage/table.h"

namespace storage {

Status Table::CopyFileFrom(const File& source, uint64_t size, std::span<uint8_t> chunk) {
  assert(IsOpen());
  assert((!shared_ || headerLocked_) && "the packed table is copied under the header lock");
  return CopyWholeFile(source, file_, size, chunk);
}

void Table::AdoptRecordCount(RecordNo count) {
  assert(IsOpen());
  SetCount(count);
}

}  // namespace storage
