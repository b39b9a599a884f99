// Writing memo texts: append at the next free block, and rewrite in place when the new
// text fits the blocks the old memo occupies.
//
// A rewrite never writes into blocks that are not the memo's own. The engine keeps no
// record of a memo's extent, so it is measured from the file: the blocks from the first
// one through the block holding the old text's first 0x1A (a memo written by another
// program may be longer than MemoLimit, or end with two 0x1A), and never reaching the
// next free block, where the next append would write. A text that does not fit is
// appended as a new memo and its block-number text handed back for the record.
#include "storage/memo_internal.h"

namespace {

// Measures the caller's text and terminates it in place: the text ends at the first 0 or
// 0x1A, cut to MemoLimit - 1 bytes, and one 0x1A follows it. The number of bytes to write
// (text and 0x1A).
int32_t TerminateText(uint8_t* buffer) {
  int32_t count = 1;
  uint8_t* p = buffer;
  while (count < MemoLimit && *p != 0 && *p != MemoEndByte) {
    ++count;
    ++p;
  }
  if (*p == 0) *p = MemoEndByte;
  if (count == MemoLimit) *p = MemoEndByte;
  return count;
}

int64_t BlocksFor(int64_t bytes) { return (bytes + MemoBlockSize - 1) / MemoBlockSize; }

// Writes count terminated bytes at the next free block as block 0 has it now.
EngineStatus AppendTerminated(MemoHandle& memo, const uint8_t* buffer, int32_t count,
                              BlockText& block) {
  EngineStatus rc = ReadMemoHeader(memo);
  if (rc != StatusOk) return rc;
  const int32_t first = memo.nextFreeBlock;
  if (first < 1) return StatusNotTable;  // block 0 is damaged: it would be written over
  const int64_t next = static_cast<int64_t>(first) + count / MemoBlockSize + 1;
  if (next > INT32_MAX) return StatusShortWrite;  // the file cannot grow any further
  rc = DosWrite(memo.file, BlockOffset(first), buffer, static_cast<size_t>(count));
  if (rc != StatusOk) return rc;
  block = MakeBlockText(first);
  memo.nextFreeBlock = static_cast<int32_t>(next);
  return WriteMemoHeader(memo);
}

}  // namespace

EngineStatus AppendMemoText(MemoHandle& memo, uint8_t* buffer, BlockText& block) {
  if (MemoLimit < SmallestMemoLimit) return StatusNoMemory;
  if (memo.status != StatusHandleOpen) return StatusMemoNotOpen;
  const int32_t count = TerminateText(buffer);
  return AppendTerminated(memo, buffer, count, block);
}

EngineStatus RewriteMemoText(MemoHandle& memo, uint8_t* buffer, std::string_view blockText,
                             BlockText& newBlock) {
  if (MemoLimit < SmallestMemoLimit) return StatusNoMemory;
  if (memo.status != StatusHandleOpen) return StatusMemoNotOpen;
  int64_t block = 0;
  if (!MemoBlockOf(blockText, block)) return StatusNoField;
  const int32_t count = TerminateText(buffer);
  const int64_t needed = BlocksFor(count);

  // The old memo's own blocks, as far as the new text needs to know.
  int64_t oldLength = 0;
  bool ended = false;
  EngineStatus rc = FindMemoEnd(memo, block, needed * MemoBlockSize, oldLength, ended);
  if (rc != StatusOk) return rc;
  int64_t extent = ended ? oldLength / MemoBlockSize + 1 : BlocksFor(oldLength);
  if (!ended && oldLength == needed * MemoBlockSize) extent = needed;  // runs on beyond
  rc = ReadMemoHeader(memo);
  if (rc != StatusOk) return rc;
  const bool fits = extent >= needed && block + needed <= memo.nextFreeBlock;

  if (!fits) return AppendTerminated(memo, buffer, count, newBlock);
  rc = DosWrite(memo.file, BlockOffset(block), buffer, static_cast<size_t>(count));
  if (rc != StatusOk) return rc;
  if (blockText.size() == static_cast<size_t>(BlockTextLength)) {
    for (size_t i = 0; i < newBlock.size(); ++i) newBlock[i] = blockText[i];
  } else {
    newBlock = MakeBlockText(static_cast<int32_t>(block));
  }
  return StatusOk;
}
