// Record numbers: whole numbers from 1; 0 names no record.
#pragma once
#include <cstdint>

namespace storage {

using RecordNo = std::uint32_t;

// The highest record number a table may hold: the header's count is read as a signed
// 32-bit number by other dBASE programs, so a count above this one is refused.
constexpr RecordNo MaxRecordNo = 2147483647u;

}  // namespace storage
