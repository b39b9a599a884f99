// The CP437 glyph table. Index is the byte; the typed-character and stored-text directions
// and the letter case search the same table, so no two of them can disagree.
#include "text/cp437.h"

#include <array>
#include <cstddef>

#include "text/utf8.h"

namespace text {

namespace {

// Kept as written, eight glyphs a line (the formatter would give each a line of its own).
// clang-format off
constexpr std::array<char32_t, 256> Glyphs = {
    // 0x00: control codes shown as their PC graphic glyphs (0 as a blank)
    U' ', U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    // 0x20..0x7E: ASCII
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~',
    U'\u2302',
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 0x90
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 0xD0
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 0xF0
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};
// clang-format on

// A short initialiser list would leave zeros at the end without a word from the compiler.
static_assert(Glyphs[127] == U'\u2302' && Glyphs[128] == U'\u00C7' && Glyphs[255] == U'\u00A0');

struct LookAlike {
  char32_t ch;   // a character CP437 lacks
  uint8_t byte;  // the byte whose glyph it is commonly taken for
};

constexpr std::array<LookAlike, 3> LookAlikes = {{
    {U'\u03B2', 225},  // Greek beta, drawn like sharp s
    {U'\u03BC', 230},  // Greek mu, drawn like the micro sign
    {U'\u2126', 234},  // ohm sign, drawn like Greek omega
}};

// The lower case of a glyph, for the scripts code page 437 has letters of: ASCII, the
// Latin-1 letters (but not the multiplication and division signs) and Greek.
constexpr char32_t LowerGlyph(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
      (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)) {
    return c + 0x20;
  }
  if (c == 0x178) return 0xFF;  // Y with diaeresis, whose small letter is Latin-1's last
  return c;
}

// The upper case of a glyph, the other way round.
constexpr char32_t UpperGlyph(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7) ||
      (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)) {
    return c - 0x20;
  }
  if (c == 0xFF) return 0x178;
  return c;
}

// The byte of each byte's lower-case letter: the byte whose glyph is that letter, where
// the table has one.
constexpr std::array<uint8_t, 256> LowerCase = [] {
  std::array<uint8_t, 256> lower{};
  for (std::size_t b = 0; b < lower.size(); ++b) {
    lower[b] = static_cast<uint8_t>(b);
    const char32_t wanted = LowerGlyph(Glyphs[b]);
    if (wanted == Glyphs[b]) continue;
    for (std::size_t l = 0; l < Glyphs.size(); ++l) {
      if (Glyphs[l] == wanted) lower[b] = static_cast<uint8_t>(l);
    }
  }
  return lower;
}();

// The end of a stored text.
constexpr int EndOfText = 26;

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) { return Glyphs[byte]; }

bool UnicodeToCp437(char32_t ch, uint8_t& byte) {
  if (ch >= 32 && ch <= 126) {
    byte = static_cast<uint8_t>(ch);
    return true;
  }
  for (int b = 128; b < 256; ++b) {
    if (Glyphs[static_cast<std::size_t>(b)] == ch) {
      byte = static_cast<uint8_t>(b);
      return true;
    }
  }
  for (const LookAlike& l : LookAlikes) {
    if (l.ch == ch) {
      byte = l.byte;
      return true;
    }
  }
  return false;
}

bool TextCharToCp437(char32_t ch, uint8_t& byte) {
  if (UnicodeToCp437(ch, byte)) return true;
  for (int b = 1; b < 128; b = b == 31 ? 127 : b + 1) {
    if (b == 9 || b == 10 || b == 13 || b == EndOfText) continue;
    if (Glyphs[static_cast<std::size_t>(b)] == ch) {
      byte = static_cast<uint8_t>(b);
      return true;
    }
  }
  return false;
}

int Cp437ToUtf8(uint8_t byte, char* out) {
  // Every glyph of the table is a valid code point, so its form is never empty.
  return static_cast<int>(EncodeUtf8(Glyphs[byte], out));
}

uint8_t Cp437Lower(uint8_t byte) { return LowerCase[byte]; }

bool OtherCaseToCp437(char32_t ch, uint8_t& byte) {
  const char32_t lower = LowerGlyph(ch);
  const char32_t other = lower != ch ? lower : UpperGlyph(ch);
  return other != ch && UnicodeToCp437(other, byte);
}

}  // namespace text
