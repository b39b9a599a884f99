// Writing memo texts: every text, new or edited, goes to fresh blocks after all the
// blocks the file holds, and block 0 is advanced past it; then the file is synced. Only
// after that does the caller write the record that names the new blocks, so at every
// moment of a cut the record names a complete memo: its old one or its new one. The old
// blocks of an edited memo stay as they are until the next pack drops them.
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

// The blocks a memo file of size bytes holds: every block with a byte in it, except that
// the lone end byte an empty memo file has after block 0 starts no block of its own (no
// memo can end there: block 0 is none).
int64_t BlocksHeld(uint64_t size) {
  if (size <= static_cast<uint64_t>(MemoBlockSize) + 1) return 1;
  return static_cast<int64_t>((size + MemoBlockSize - 1) / MemoBlockSize);
}

}  // namespace

uint64_t MemoAppendFloor(uint64_t size) { return MemoBlockOffset(BlocksHeld(size)); }

Result<uint64_t> MemoFile::CurrentSize() {
  if (shared_ || !sizeKnown_) {
    const Result<uint64_t> size = file_.Size();
    if (!size) return size.status();
    knownSize_ = *size;
    sizeKnown_ = !shared_;
  }
  return knownSize_;
}

Result<BlockText> MemoFile::AppendTerminated(std::span<const uint8_t> text, int64_t lowest) {
  assert((!shared_ || lockHeld_) && "a memo is written under the memo-file lock");
  const Status header = ReadHeader();
  if (!IsOk(header)) return header;
  if (nextFreeBlock_ < 1) return Status::NotTable;  // block 0 is damaged: it would be written over
  const Result<uint64_t> size = CurrentSize();
  if (!size) return size.status();
  // A next free block that lies inside the memos (a damaged block 0) must not let this text
  // overwrite them: it goes after the last block the file holds.
  const int64_t first = std::max({static_cast<int64_t>(nextFreeBlock_), BlocksHeld(*size), lowest});
  const int64_t next = first + AppendedBlocks(text.size());
  if (next > MemoBlockLimit) return Status::ShortWrite;  // the file cannot grow any further
  Status status = file_.Write(MemoBlockOffset(first), text);
  // A failed write may have written part of the text: the size is asked again next time.
  sizeKnown_ = sizeKnown_ && IsOk(status);
  knownSize_ = std::max(knownSize_, MemoBlockOffset(first) + text.size());
  if (IsOk(status)) status = WriteHeader(static_cast<int32_t>(next));
  if (IsOk(status)) status = file_.SaveSync();
  if (!IsOk(status)) return status;
  return MakeBlockText(static_cast<int32_t>(first));
}

Result<BlockText> MemoFile::AppendText(std::span<uint8_t> buffer) {
  assert(IsOpen());
  if (buffer.size() < SmallestMemoBuffer) return Status::MemoBufferTooSmall;
  return AppendTerminated(TerminateText(buffer), 1);
}

Result<BlockText> MemoFile::RewriteText(std::string_view blockText, std::span<uint8_t> buffer) {
  assert(IsOpen());
  if (buffer.size() < SmallestMemoBuffer) return Status::MemoBufferTooSmall;
  int64_t block = 0;
  // Block 0 is the file's header and holds no memo.
  if (!ParseBlockText(blockText, block) || block < 1) return Status::NoField;
  // The record must name a memo of this file: a block past its end names none.
  const Result<uint64_t> size = CurrentSize();
  if (!size) return size.status();
  if (MemoBlockOffset(block) >= *size) return Status::ShortRead;
  return AppendTerminated(TerminateText(buffer), block + 1);
}

Result<bool> MemoFile::GiveBack(int64_t first, int64_t next, uint64_t size) {
  assert(IsOpen() && (lockHeld_ || !shared_));
  assert(first >= 1 && first <= next && next <= MemoBlockLimit);
  const Status read = ReadHeader();
  if (!IsOk(read)) return read;
  if (nextFreeBlock_ != next) return false;
  // Block 0 first: should the cut fail, the next append still goes after the blocks the
  // file holds.
  Status status = WriteHeader(static_cast<int32_t>(first));
  sizeKnown_ = false;
  if (IsOk(status)) status = file_.Truncate(size);
  if (!IsOk(status)) return status;
  return true;
}

}  // namespace storage
