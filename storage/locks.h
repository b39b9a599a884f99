// Region locks that let several processes share the table and the memo file.
//
// Each handle records what it holds (TableHandle: lockedRecord, lockedCount, lockFlags;
// MemoHandle: lockHeld) and refuses requests that do not fit that state:
//
//   record lock:  none --LockRecord(0|1)--> held(n, count) --LockRecord(2)--> none
//   header lock:  free --LockTableHeader(0|1)--> held --LockTableHeader(2)--> free
//   memo lock:    free --LockMemoFile(0|1)--> held --LockMemoFile(2)--> free
//
// A successful lock or unlock changes the state; a refusal leaves it as it was, except
// that an unlock of the header or memo lock clears the flag before asking the system.
// Locks belong to the open file (Linux open-file-description locks), so two handles on one
// file conflict even inside one process. Mode 0 waits in the kernel until the region is
// free; mode 1 answers 540 at once when another handle holds an overlapping region.
//
// Statuses: 0 done; -1 handle opened with OpenMode 0 (nothing done); 540 refused (another
// handle holds an overlapping lock, or the system refused); 541 lock while this handle
// holds the header or memo lock (memo also: test while held); 542 record lock or test
// while this handle holds a record lock; 544 test while this handle holds the header lock;
// 545 unlock of a lock this handle does not hold; 546 test: the region is free; 547
// LockMode outside 0..3.
#pragma once
#include <cstdint>

#include "storage/dos_file.h"
#include "storage/engine_status.h"

struct TableHandle;
struct MemoHandle;

// The memo-file lock covers the whole file, however long.
constexpr uint32_t MemoLockLength = 2147483647u;
// The header lock covers the record count.
constexpr uint32_t HeaderLockOffset = 4;
constexpr uint32_t HeaderLockLength = 4;

// Lock (0 wait, 1 no wait), unlock (2) or test (3) a byte region of an open file. A test
// never disturbs a lock this file holds. 0, 540, 546 or 547 as above. A region of length
// 0 is refused (540, or 546 for a test, as the system's refusal is).
EngineStatus LockRegion(DosFile file, int16_t mode, uint64_t offset, uint64_t length);
// The record lock of count records from n: the region header length + (n - 1) * record
// length, record length * count bytes. The unlock releases the region recorded at lock
// time, whatever n and count are given with it. 502 (nothing done) for a lock or test
// whose n is not a whole number in 1..2147483647 or whose count is below 1; 547 for a
// mode outside 0..3 (after the -1 of OpenMode 0).
EngineStatus LockRecord(TableHandle& table, RecordNumber n, int32_t count, int16_t mode);
// The header lock: bytes 4-7, the record count.
EngineStatus LockTableHeader(TableHandle& table, int16_t mode);
// The memo-file lock: bytes 0 .. 2^31 - 2.
EngineStatus LockMemoFile(MemoHandle& memo, int16_t mode);
