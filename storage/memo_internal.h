// Pieces the memo engine's files share.
#pragma once
#include <cstdint>

#include "storage/memo.h"

constexpr int32_t SmallestMemoLimit = 3;

inline int32_t MemoLe32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}

inline uint64_t BlockOffset(int64_t block) {
  return static_cast<uint64_t>(block) * static_cast<uint64_t>(MemoBlockSize);
}

// The block a block-number text names for a read or a rewrite: false for a text that is
// not a number and for block 0, which is the file's header and holds no memo.
inline bool MemoBlockOf(std::string_view text, int64_t& block) {
  return ParseBlockText(text, block) && block >= 1;
}
