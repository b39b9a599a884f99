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
// The memo-file lock covers the whole file, however long (bytes 0 .. 2^31 - 2).
constexpr uint64_t MemoLockLength = 2147483647u;

}  // namespace storage
