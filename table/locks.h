// Region locks that let several processes share the table and the memo file.
#pragma once
#include <cstdint>

#include "table/dos_file.h"
#include "table/engine_status.h"

struct TableHandle;
struct MemoHandle;

// The memo-file lock covers the whole file, however long.
constexpr uint32_t MemoLockLength = 2147483647u;

// Lock, unlock or test a byte region of an open file with LockMode 0..3.
EngineStatus LockRegion(DosFile file, int16_t mode, uint32_t offset, uint32_t length);
// The record lock of count records from n.
EngineStatus LockRecord(TableHandle& table, RecordNumber n, int32_t count, int16_t mode);
// The header lock: bytes 4-7, the record count.
EngineStatus LockTableHeader(TableHandle& table, int16_t mode);
// The memo-file lock.
EngineStatus LockMemoFile(MemoHandle& memo, int16_t mode);
