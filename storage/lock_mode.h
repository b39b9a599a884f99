// How a table or memo file is shared, and what a lock request asks for.
#pragma once
#include <cstdint>

namespace storage {

// A shared file takes the region locks that let several stations work on it; an unshared
// one takes none, and its lock requests answer NoLocking.
enum class Sharing : uint8_t { Unshared, Shared };

enum class LockMode : uint8_t {
  Wait,     // lock, waiting in the kernel until the region is free
  NoWait,   // lock, or LockRefused at once when another file holds an overlapping lock
  Release,  // unlock what this file holds
  Test,     // RegionFree or LockRefused, taking nothing
};

// What a region lock takes: an exclusive lock, which a file can hold only when it was
// opened for writing, or a shared one, which keeps out exclusive locks but not other
// shared ones (a reader of files it may not write).
enum class LockKind : uint8_t { Exclusive, Shared };

// The header lock covers the record count (header bytes 4-7).
constexpr uint64_t HeaderLockOffset = 4;
constexpr uint64_t HeaderLockLength = 4;
// The memo-file lock covers the whole file: bytes 0 .. 2^43 - 1. Every byte a transfer can
// reach lies below that: appends stop at block 2^31 - 1 (a file of at most 1 TiB), and a
// record's MEMOFLD names at most block 9,999,999,999 (10 digits), whose memo, read with
// at most the pack's 1 MiB window, ends before 9,999,999,999 x 512 + 2^20 < 2^43. A
// program that locks only the first 2^31 - 1 bytes, as other dBASE programs do, still
// conflicts with it.
constexpr uint64_t MemoLockLength = uint64_t{1} << 43;
static_assert(uint64_t{9'999'999'999} * 512 + (uint64_t{1} << 20) < MemoLockLength);

}  // namespace storage
