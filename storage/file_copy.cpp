// Copying one file over another (the pack puts the packed table over the table this way,
// in place, so that the open files and their locks stay valid).
#include <algorithm>
#include <cassert>

#include "storage/file_system.h"

namespace storage {

Status CopyWholeFile(const File& from, File& to, uint64_t size, std::span<uint8_t> chunk) {
  assert(!chunk.empty());
  for (uint64_t at = 0; at < size; at += chunk.size()) {
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(size - at, chunk.size()));
    const std::span<uint8_t> part = chunk.first(n);
    Status status = from.Read(at, part);
    if (IsOk(status)) status = to.Write(at, part);
    if (!IsOk(status)) return status;
  }
  const Status cut = to.Truncate(size);
  if (!IsOk(cut)) return cut;
  return to.Sync();
}

}  // namespace storage
