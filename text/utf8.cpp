// UTF-8 after RFC 3629: at most four bytes, the shortest form only, no surrogates.
#include "text/utf8.h"

#include <cstdint>

namespace text {

namespace {

// Turns UTF-8 bytes into code points and back, keeping no state between calls. Decoding a string
// repeats the single-character decoder, moving on by the length it reports; appending goes through
// the encoder and a local buffer. Both directions share the range and surrogate tests, so whatever
// decodes can be encoded again.
constexpr char32_t MaxCode = 0x10FFFF;
constexpr bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
constexpr bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

Utf8Char DecodeUtf8Char(std::string_view bytes) {
  const Utf8Char invalid{0xFFFD, 1, false};
  if (bytes.empty()) return invalid;
  const auto lead = static_cast<uint8_t>(bytes[0]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t code = 0;
  char32_t smallest = 0;  // below this the form is overlong
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    code = lead & 0x1Fu;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    code = lead & 0x0Fu;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    code = lead & 0x07u;
    smallest = 0x10000;
  } else {
    return invalid;  // a continuation byte, or 0xF8..0xFF
  }
  // The loop below indexes up to length - 1 without a bound of its own.
  if (bytes.size() < length) return invalid;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (!IsContinuation(b)) return invalid;
    // Six payload bits per continuation byte: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9.
    code = (code << 6) | (b & 0x3Fu);
  }
  // Tested on the finished value: 0xC0 0x80 adds up to 0, below 0x80, and 0xF4 0x90 0x80 0x80 to
  // 0x110000.
  if (code < smallest || code > MaxCode || IsSurrogate(code)) return invalid;
  return {code, length, true};
}

std::size_t DecodeUtf8(std::string_view bytes, std::u32string& codes) {
  codes.clear();
  std::size_t at = 0;
  while (at < bytes.size()) {
    const Utf8Char c = DecodeUtf8Char(bytes.substr(at));
    // Returning before the advance leaves at on the offending byte.
    if (!c.valid) return at;
    codes.push_back(c.code);
    at += c.length;
  }
  return std::string_view::npos;
}

std::size_t EncodeUtf8(char32_t code, char* out) {
  // Comes before the first write, so a refused code leaves out untouched.
  if (code > MaxCode || IsSurrogate(code)) return 0;
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

bool AppendUtf8(std::string& text, char32_t code) {
  char out[MaxUtf8Length];
  const std::size_t n = EncodeUtf8(code, out);
  // With n at 0 nothing is read from out, which is then still uninitialised.
  text.append(out, n);
  return n != 0;
}

}  // namespace text
