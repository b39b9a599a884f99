// Status codes of every engine operation, and the record number type.
#pragma once
#include <cstdint>

// Signed 16-bit status; 0 is success. DOS error codes (2 file not found, 5 access
// denied, 33 lock violation, ...) pass through unchanged.
using EngineStatus = int16_t;

// A record number held as a real; the values used are whole numbers from 1 up.
using RecordNumber = double;

constexpr EngineStatus StatusOk = 0;
constexpr EngineStatus StatusNoLocking = -1;      // handle opened with OpenMode 0
constexpr EngineStatus StatusFileNotFound = 2;
constexpr EngineStatus StatusBadOpenMode = 12;    // DOS "invalid access code": OpenMode outside 0..2
constexpr EngineStatus StatusLockViolation = 33;  // DOS: another handle holds an overlapping lock
constexpr EngineStatus StatusShortRead = 100;     // a read found fewer bytes than asked
constexpr EngineStatus StatusShortWrite = 101;    // a write wrote fewer bytes (disk full)
constexpr EngineStatus StatusNotTable = 501;      // not a dBASE III table (or unusable layout)
constexpr EngineStatus StatusRecordRange = 502;   // record number out of range
constexpr EngineStatus StatusHandleOpen = 505;    // a handle's status while open
constexpr EngineStatus StatusNotOpen = 506;       // table handle not open
constexpr EngineStatus StatusNoMemory = 514;      // no heap, or MemoLimit below 3
constexpr EngineStatus StatusNoField = 515;       // no such field / block text not a number
constexpr EngineStatus StatusMemoNotOpen = 519;   // memo handle's open not completed
constexpr EngineStatus StatusRemoveRange = 526;   // record number out of range for removal
constexpr EngineStatus StatusLockRefused = 540;
constexpr EngineStatus StatusLockHeld = 541;       // header or memo-file lock already held
constexpr EngineStatus StatusRecordLockHeld = 542;
constexpr EngineStatus StatusTestWhileHeader = 544;
constexpr EngineStatus StatusNotLocked = 545;
constexpr EngineStatus StatusRegionFree = 546;
constexpr EngineStatus StatusBadLockMode = 547;

// OpenMode of OpenTable and OpenMemoFile.
constexpr int OpenUnshared = 0;
constexpr int OpenShared = 1;
constexpr int OpenShared2 = 2;

// LockMode of the lock operations.
constexpr int16_t LockWait = 0;
constexpr int16_t LockNoWait = 1;
constexpr int16_t LockRelease = 2;
constexpr int16_t LockTest = 3;
