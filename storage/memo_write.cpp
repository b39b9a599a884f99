// Writing memo texts: append at the next free block, and rewrite in place when the new
// text fits the blocks the old memo occupies.
//
// A rewrite never writes into blocks that are not the memo's own. The engine keeps no
// record of a memo's extent, so it is measured from the file: the blocks from the first
// one through the block holding the old text's first end byte (a memo written by another
// program may be longer than the caller's buffer, or end with two end bytes), and never
// reaching the next free block, where the next append would write. A text that does not
// fit is appended as a new memo and its block-number text handed back for the record.
#include <algorithm>
#include <cassert>

#include "storage/memo_file.h"

namespace storage {

namespace {

// Measures the caller's text and terminates it in place: the text ends at the first 0 or
// end byte, cut to buffer.size() - 1 bytes, and one end byte follows it. The bytes to
// write (text and end byte).
std::span<const uint8_t> TerminateText(std::span<uint8_t> buffer) {
  assert(buffer.size() >= SmallestMemoBuffer);
  std::size_t count = 1;
  uint8_t* p = buffer.data();
  while (count < buffer.size() && *p != 0 && *p != EndByte) {
    ++count;
    ++p;
  }
  if (*p == 0) *p = EndByte;
  if (count == buffer.size()) *p = EndByte;
  return buffer.first(count);
}

int64_t BlocksFor(int64_t bytes) { return (bytes + MemoBlockSize - 1) / MemoBlockSize; }

}  // namespace

Result<BlockText> MemoFile::AppendTerminated(std::span<const uint8_t> text) {
  const Status header = ReadHeader();
  if (!IsOk(header)) return header;
  const int32_t first = nextFreeBlock_;
  if (first < 1) return Status::NotTable;  // block 0 is damaged: it would be written over
  const int64_t next = static_cast<int64_t>(first) + AppendedBlocks(text.size());
  if (next > MemoBlockLimit) return Status::ShortWrite;  // the file cannot grow any further
  const Status written = file_.Write(MemoBlockOffset(first), text);
  if (!IsOk(written)) return written;
  const Status advanced = WriteHeader(static_cast<int32_t>(next));
  if (!IsOk(advanced)) return advanced;
  return MakeBlockText(first);
}

Result<BlockText> MemoFile::AppendText(std::span<uint8_t> buffer) {
  assert(IsOpen());
  if (buffer.size() < SmallestMemoBuffer) return Status::MemoBufferTooSmall;
  return AppendTerminated(TerminateText(buffer));
}

Result<BlockText> MemoFile::RewriteText(std::string_view blockText, std::span<uint8_t> buffer) {
  assert(IsOpen());
  if (buffer.size() < SmallestMemoBuffer) return Status::MemoBufferTooSmall;
  int64_t block = 0;
  // Block 0 is the file's header and holds no memo.
  if (!ParseBlockText(blockText, block) || block < 1) return Status::NoField;
  const std::span<const uint8_t> text = TerminateText(buffer);
  const int64_t needed = BlocksFor(static_cast<int64_t>(text.size()));

  // The old memo's own blocks, as far as the new text needs to know.
  const Result<MemoEnd> old = FindEnd(block, needed * MemoBlockSize);
  if (!old) return old.status();
  int64_t extent = old->ended ? old->length / MemoBlockSize + 1 : BlocksFor(old->length);
  if (!old->ended && old->length == needed * MemoBlockSize) extent = needed;  // runs on beyond
  const Status header = ReadHeader();
  if (!IsOk(header)) return header;
  const bool fits = extent >= needed && block + needed <= nextFreeBlock_;

  if (!fits) return AppendTerminated(text);
  const Status written = file_.Write(MemoBlockOffset(block), text);
  if (!IsOk(written)) return written;
  if (blockText.size() == static_cast<std::size_t>(BlockTextLength)) {
    BlockText same;
    std::copy(blockText.begin(), blockText.end(), same.begin());
    return same;
  }
  return MakeBlockText(static_cast<int32_t>(block));
}

}  // namespace storage
