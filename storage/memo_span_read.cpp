// Reading a span of memo blocks in one transfer (read side of the memo engine).
#include "storage/memo_span.h"

#include "storage/memo_internal.h"

EngineStatus ReadMemoSpan(MemoHandle& memo, int64_t block, uint8_t* buffer, size_t length,
                          size_t& got) {
  got = 0;
  if (memo.status != StatusHandleOpen) return StatusMemoNotOpen;
  if (block < 1) return StatusNoField;
  EngineStatus rc = DosRead(memo.file, BlockOffset(block), buffer, length, &got);
  if (rc == StatusShortRead) rc = got == 0 ? StatusShortRead : StatusOk;
  return rc;
}
