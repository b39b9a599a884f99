// Copying one file over another (the pack puts the packed table over the table this way,
// in place, so that the open files and their locks stay valid).
#include <vector>

#include "storage/file_system.h"

namespace storage {

namespace {
constexpr std::size_t CopyChunk = 65536;
}

Status CopyWholeFile(const File& from, File& to, uint64_t size) {
  std::vector<uint8_t> chunk(CopyChunk);
  for (uint64_t at = 0; at < size; at += CopyChunk) {
    const std::size_t n = size - at < CopyChunk ? static_cast<std::size_t>(size - at) : CopyChunk;
    const std::span<uint8_t> part(chunk.data(), n);
    Status status = from.Read(at, part);
    if (IsOk(status)) status = to.Write(at, part);
    if (!IsOk(status)) return status;
  }
  const Status cut = to.Truncate(size);
  if (!IsOk(cut)) return cut;
  return to.Sync();
}

}  // namespace storage
