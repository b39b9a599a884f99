// The find's rule, which qrk's find and `qrkdb find` share: which records it looks at and
// what in them it compares with the search text.
//
// Only live records are looked at: one marked for removal, or whose flag is neither blank
// nor '*', never matches. A model search compares all 72 bytes of the MODEL field (its
// trailing blanks too); a description search the memo's first line as the find reads it:
// the bytes before the first CR, 0 or end byte, at most FirstLineLength of them. The text
// matches where it is a substring, byte for byte (code page 437, letter case counting
// unless Either is asked for, which only qrkdb does); an empty text matches nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/dbase_format.h"

namespace record {

constexpr std::size_t FirstLineLength = 255;

// Whether the find looks at a record with this deletion flag.
constexpr bool SearchLooksAt(uint8_t flag) { return flag == storage::LiveFlag; }

// The memo's first line as the find reads it, from memo (the memo's bytes from its first
// block on, as far as they were read).
std::string_view FirstMemoLine(std::string_view memo);

enum class LetterCase : uint8_t {
  AsTyped,  // byte for byte
  Either,   // an upper-case letter matches its lower-case one (Cp437Lower)
};

// The 0-based offset of the first occurrence of search in text, npos when there is none
// (and for an empty search).
std::size_t FindText(std::string_view text, std::string_view search,
                     LetterCase letters = LetterCase::AsTyped);
inline bool HoldsText(std::string_view text, std::string_view search,
                      LetterCase letters = LetterCase::AsTyped) {
  return FindText(text, search, letters) != std::string_view::npos;
}

}  // namespace record
