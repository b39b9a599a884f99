// Texts of the programs: byte strings of at most 255 characters held in place,
// so that nothing is allocated at run time. Bytes are code page 437.
#pragma once
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

constexpr int ShortTextCapacity = 255;

struct ShortText {
  uint8_t len = 0;                             // number of characters in use
  std::array<char, ShortTextCapacity> data{};  // characters 1..len at data[0..len-1]
};

// The characters in use.
inline std::string_view TextView(const ShortText& t) { return {t.data.data(), t.len}; }

// t := s, cut to max characters (at most 255).
inline void TextAssign(ShortText& t, std::string_view s, int max = ShortTextCapacity) {
  if (max > ShortTextCapacity) max = ShortTextCapacity;
  size_t n = s.size() < static_cast<size_t>(max) ? s.size() : static_cast<size_t>(max);
  for (size_t i = 0; i < n; ++i) t.data[i] = s[i];
  t.len = static_cast<uint8_t>(n);
}

// Appends one character; false (and nothing changed) when the text is full.
inline bool TextAppend(ShortText& t, char c) {
  if (t.len >= ShortTextCapacity) return false;
  t.data[t.len++] = c;
  return true;
}

// Character i (0-based) of the text's room, for the int offsets that columns and carets
// give; an offset outside the room is a fault of that arithmetic.
inline char& CharAt(ShortText& t, int i) {
  assert(i >= 0 && i < ShortTextCapacity);
  return t.data[static_cast<std::size_t>(i)];
}
inline char CharAt(const ShortText& t, int i) {
  assert(i >= 0 && i < ShortTextCapacity);
  return t.data[static_cast<std::size_t>(i)];
}

// Byte i (1-based) as an unsigned character code.
inline uint8_t TextAt(const ShortText& t, int i) { return static_cast<uint8_t>(CharAt(t, i - 1)); }

inline bool TextEquals(const ShortText& a, const ShortText& b) {
  return TextView(a) == TextView(b);
}

}  // namespace console
