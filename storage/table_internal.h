// Pieces the table engine's files share: little-endian access to the header copy, the
// record number rule, record positions, and the count update under the header lock.
#pragma once
#include <cmath>
#include <cstdint>

#include "storage/table.h"

constexpr int16_t HandleOpen = StatusHandleOpen;  // a handle's status while open
constexpr uint8_t EndOfFileByte = 0x1A;

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}
inline void PutLe32(uint8_t* p, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

// recordCount and header bytes 4-7 together (invariant 1 of table.h).
inline void SetRecordCount(TableHandle& table, int32_t count) {
  table.recordCount = count;
  PutLe32(table.header.data() + 4, count);
}

inline bool SharedHandle(const TableHandle& table) {
  return (table.openMode & (OpenModeFlagShared | OpenModeFlagShared2)) != 0;
}

// A record number names a record only when it is a whole number in 1..max; anything
// else (a fraction, NaN, a huge value) would address part of a record or nothing at all.
inline bool WholeRecordNumber(RecordNumber n, int64_t max) {
  if (!(n >= 1.0) || !(n <= static_cast<double>(max))) return false;
  return std::floor(n) == n;
}

inline uint64_t RecordOffset(const TableHandle& table, int64_t n) {
  return TableHeaderLength(table) +
         static_cast<uint64_t>(n - 1) * static_cast<uint64_t>(TableRecordLength(table));
}

// Reads header bytes 4-7 from the file into recordCount and the header copy, without
// any lock. 100 short read; 501 negative count (nothing changed).
EngineStatus ReadCountFromFile(TableHandle& table);

// Begins a change of the record count: takes the header lock in the shared modes (unless
// this handle holds it already, which tookLock then says) and re-reads the count.
// On a non-zero status no lock is left held by this call.
EngineStatus BeginCountChange(TableHandle& table, bool& tookLock);
// Ends it: releases the header lock when BeginCountChange took it.
void EndCountChange(TableHandle& table, bool tookLock);

// Builds the field tables and the name index from the descriptors in the file
// (field_index.cpp). 506, the read's status, 514, 501 (layout unusable).
EngineStatus BuildFieldIndex(TableHandle& table);
