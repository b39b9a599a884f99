// UTF-8, the charset of the terminal, the command line and the text files users hand the
// programs: code points decoded from it and encoded into it.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// The longest UTF-8 form of a code point.
constexpr std::size_t MaxUtf8Length = 4;

// One character decoded from the start of bytes (not empty): its code point and the bytes
// it takes. A byte that starts no valid sequence (a continuation byte, a sequence cut
// short, an overlong form, a surrogate, a value above U+10FFFF) is invalid: valid false,
// length 1.
struct Utf8Char {
  char32_t code;
  std::size_t length;
  bool valid;
};
Utf8Char DecodeUtf8Char(std::string_view bytes);

// Decodes the whole of bytes into codes (emptied first). The offset of the first byte that
// is not valid UTF-8 (codes then holds the characters before it), or npos when all of it
// is.
std::size_t DecodeUtf8(std::string_view bytes, std::u32string& codes);

// Writes the UTF-8 form of code to out (at least MaxUtf8Length bytes); its length, 0 (and
// nothing written) for a surrogate or a value above U+10FFFF.
std::size_t EncodeUtf8(char32_t code, char* out);
// Appends the UTF-8 form of code to text; false (nothing appended) where EncodeUtf8 gives 0.
bool AppendUtf8(std::string& text, char32_t code);

}  // namespace text
