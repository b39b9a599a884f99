// The CP437 glyph table: every byte against the chart, the typed-character and
// stored-text directions, the letter case and UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/cp437.h"

using text::Cp437Lower;
using text::Cp437ToUnicode;
using text::Cp437ToUtf8;
using text::TextCharToCp437;
using text::UnicodeToCp437;

namespace {

// The code page 437 chart, 16 bytes a row: the graphic glyphs of the control codes, ASCII,
// the accented letters, box and block characters and the Greek and mathematical signs.
// Byte 0 shows as a blank, 255 as a no-break space.
constexpr std::u32string_view Chart[16] = {
    U" \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C",
    U"\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2"
    U"\u25BC",
    U" !\"#$%&'()*+,-./",
    U"0123456789:;<=>?",
    U"@ABCDEFGHIJKLMNO",
    U"PQRSTUVWXYZ[\\]^_",
    U"`abcdefghijklmno",
    U"pqrstuvwxyz{|}~\u2302",
    U"\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4"
    U"\u00C5",
    U"\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5\u20A7"
    U"\u0192",
    U"\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC\u00A1\u00AB"
    U"\u00BB",
    U"\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255D\u255C\u255B"
    U"\u2510",
    U"\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569\u2566\u2560\u2550\u256C"
    U"\u2567",
    U"\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588\u2584\u258C\u2590"
    U"\u2580",
    U"\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4\u221E\u03C6\u03B5"
    U"\u2229",
    U"\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0"
    U"\u00A0",
};

TEST(Cp437, EveryGlyphAsTheChartShowsIt) {
  for (int row = 0; row < 16; ++row) {
    ASSERT_EQ(Chart[row].size(), 16u) << "chart row " << row;
    for (int col = 0; col < 16; ++col) {
      const int byte = row * 16 + col;
      EXPECT_EQ(static_cast<uint32_t>(Cp437ToUnicode(static_cast<uint8_t>(byte))),
                static_cast<uint32_t>(Chart[row][static_cast<size_t>(col)]))
          << "byte " << byte;
    }
  }
}

TEST(Cp437, EveryTypableByteComesBackFromItsGlyph) {
  for (int b = 32; b < 256; ++b) {
    if (b == 127) continue;
    uint8_t back = 0;
    ASSERT_TRUE(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b)), back)) << b;
    EXPECT_EQ(back, b) << "two bytes share a glyph";
  }
}

TEST(Cp437, TypedCharactersOutsideTheTypableBytesAreRefused) {
  struct Case {
    char32_t ch;
    bool accepted;
    uint8_t byte;
  };
  const Case cases[] = {
      {U'\u00E9', true, 130},  // é
      {U'\u03B2', true, 225},  // Greek beta, the look-alike of sharp s
      {U'\u20AC', false, 0},   // the euro sign: not in CP437
      {U'\u263A', false, 0},   // its glyph is byte 1, which would type Ctrl-A
      {U'\u2302', false, 0},   // byte 127
      {U'\u0085', false, 0},   // a C1 control
      {U'\U0001F600', false, 0},
  };
  for (const Case& c : cases) {
    uint8_t byte = 0x55;
    EXPECT_EQ(UnicodeToCp437(c.ch, byte), c.accepted) << uint32_t(c.ch);
    EXPECT_EQ(byte, c.accepted ? c.byte : 0x55) << uint32_t(c.ch);
  }
}

TEST(Cp437, StoredTextTakesTheControlGlyphsButNotTheLayoutOnes) {
  struct Case {
    char32_t ch;
    bool accepted;
    uint8_t byte;
  };
  const Case cases[] = {
      {U'\u263A', true, 1},   {U'\u2190', true, 27},  {U'\u2302', true, 127},
      {U'\u00FC', true, 129}, {U'\u00A0', true, 255}, {U'\u03BC', true, 230},
      {U' ', true, 32},       {U'\u25CB', false, 0},  // 9, the tab
      {U'\u25D9', false, 0},                          // 10
      {U'\u266A', false, 0},                          // 13
      {U'\u2192', false, 0},                          // 26, the end of a text
      {U'\t', false, 0},      {U'\n', false, 0},      {U'\u20AC', false, 0},
  };
  for (const Case& c : cases) {
    uint8_t byte = 0x55;
    EXPECT_EQ(TextCharToCp437(c.ch, byte), c.accepted) << uint32_t(c.ch);
    EXPECT_EQ(byte, c.accepted ? c.byte : 0x55) << uint32_t(c.ch);
  }
  // Every byte but those five comes back from its glyph.
  for (int b = 1; b < 256; ++b) {
    if (b == 9 || b == 10 || b == 13 || b == 26) continue;
    uint8_t back = 0;
    ASSERT_TRUE(TextCharToCp437(Cp437ToUnicode(static_cast<uint8_t>(b)), back)) << b;
    EXPECT_EQ(back, b);
  }
}

TEST(Cp437, LowerCase) {
  struct Case {
    uint8_t byte;
    uint8_t lower;
  };
  const Case cases[] = {
      {'A', 'a'},   {'Z', 'z'}, {'a', 'a'}, {'@', '@'}, {'[', '['}, {0x8E, 0x84},  // Ä ä
      {0x99, 0x94},                                                                // Ö ö
      {0x9A, 0x81},                                                                // Ü ü
      {0x80, 0x87},                                                                // Ç ç
      {0x90, 0x82},                                                                // É é
      {0x8F, 0x86},                                                                // Å å
      {0x92, 0x91},                                                                // Æ æ
      {0xA5, 0xA4},                                                                // Ñ ñ
      {0xE4, 0xE5},                                                                // Σ σ
      {0xE8, 0xED},                                                                // Φ φ
      {0xE2, 0xE2},  // Γ: no lower case in the code page
      {0xE1, 0xE1},  // ß
      {0xC9, 0xC9},  // a box corner
  };
  for (const Case& c : cases) EXPECT_EQ(Cp437Lower(c.byte), c.lower) << int(c.byte);
}

TEST(Cp437, Utf8OfTheGlyphs) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {
      {'x', "x"}, {0, " "}, {130, "\xC3\xA9"}, {205, "\xE2\x95\x90"}, {255, "\xC2\xA0"}};
  for (const Case& c : cases) {
    char out[4];
    int n = Cp437ToUtf8(c.byte, out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.utf8) << int(c.byte);
  }
}

}  // namespace
