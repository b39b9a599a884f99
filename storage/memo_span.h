// Reading a span of the memo file that may hold the beginnings of several consecutive
// memos, in one transfer: the find walk takes the first lines of a run of memos this way,
// under one memo-file lock.
#pragma once
#include <cstddef>
#include <cstdint>

#include "storage/engine_status.h"

struct MemoHandle;

// Reads up to length bytes of the memo file from the start of block into buffer; got :=
// the bytes read. Reaching the end of the file is no error (got is then smaller). 519
// handle not open; 515 block below 1 (block 0 is the header); 100 block at or past the
// end of the file (got 0); the read's status. The caller holds the memo-file lock.
EngineStatus ReadMemoSpan(MemoHandle& memo, int64_t block, uint8_t* buffer, size_t length,
                          size_t& got);
