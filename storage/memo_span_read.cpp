// Reading a span of memo blocks in one transfer (read side of the memo engine).
#include <cassert>

#include "storage/memo_file.h"

namespace storage {

Partial MemoFile::ReadSpan(int64_t block, std::span<uint8_t> buffer) {
  assert(IsOpen());
  if (block < 1) return {Status::NoField, 0};
  const Partial read = file_.ReadUpTo(MemoBlockOffset(block), buffer);
  if (read.status == Status::ShortRead) {
    return {read.done == 0 ? Status::ShortRead : Status::Ok, read.done};
  }
  return read;
}

}  // namespace storage
