// Reading memo texts: the read side of the memo engine.
#include <cstring>

#include "storage/memo_internal.h"
#include "storage/engine_alloc.h"

EngineStatus ReadMemoText(MemoHandle& memo, uint8_t* buffer, std::string_view blockText) {
  if (MemoLimit < SmallestMemoLimit) return StatusNoMemory;
  if (memo.status != StatusHandleOpen) return StatusMemoNotOpen;
  int64_t block = 0;
  if (!MemoBlockOf(blockText, block)) return StatusNoField;
  size_t got = 0;
  EngineStatus rc = DosRead(memo.file, BlockOffset(block), buffer, static_cast<size_t>(MemoLimit), &got);
  // The last memo of the file is shorter than MemoLimit: not an error. A block at or past
  // the end of the file holds no memo at all, and the buffer is left as it was.
  if (rc == StatusShortRead) rc = got == 0 ? StatusShortRead : StatusOk;
  return rc;
}

EngineStatus FindMemoEnd(MemoHandle& memo, int64_t firstBlock, int64_t limit, int64_t& length,
                         bool& ended) {
  length = 0;
  ended = false;
  if (memo.status != StatusHandleOpen) return StatusMemoNotOpen;
  if (firstBlock < 1) return StatusNoField;
  auto* chunk = static_cast<uint8_t*>(EngineAlloc(MemoBlockSize));
  if (chunk == nullptr) return StatusNoMemory;
  EngineStatus rc = StatusOk;
  const uint64_t start = BlockOffset(firstBlock);
  while (!ended && length < limit) {
    size_t got = 0;
    size_t want = static_cast<size_t>(limit - length < MemoBlockSize ? limit - length : MemoBlockSize);
    rc = DosRead(memo.file, start + static_cast<uint64_t>(length), chunk, want, &got);
    if (rc == StatusShortRead) {
      // The end of the file: no memo at all when nothing was there from its first block.
      rc = (length == 0 && got == 0) ? StatusShortRead : StatusOk;
      want = 0;  // nothing more to read after this part
    }
    if (rc != StatusOk) break;
    const void* end = std::memchr(chunk, MemoEndByte, got);
    if (end != nullptr) {
      length += static_cast<const uint8_t*>(end) - chunk;
      ended = true;
    } else {
      length += static_cast<int64_t>(got);
    }
    if (want == 0) break;
  }
  EngineFree(chunk);
  return rc;
}
