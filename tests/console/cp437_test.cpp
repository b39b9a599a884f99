// The CP437 glyph table: anchors of each region, the typed-character direction and UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "console/cp437.h"

namespace {

TEST(Cp437, GlyphAnchors) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0, U' '},        {1, U'\u263A'},   {7, U'\u2022'},   {31, U'\u25BC'},
      {'A', U'A'},      {127, U'\u2302'}, {128, U'\u00C7'}, {130, U'\u00E9'},
      {176, U'\u2591'}, {179, U'\u2502'}, {200, U'\u255A'}, {205, U'\u2550'},
      {219, U'\u2588'}, {225, U'\u00DF'}, {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUnicode(c.byte), c.glyph) << int(c.byte);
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
      {U'\u00E9', true, 130},   // é
      {U'\u03B2', true, 225},   // Greek beta, the look-alike of sharp s
      {U'\u20AC', false, 0},    // the euro sign: not in CP437
      {U'\u263A', false, 0},    // its glyph is byte 1, which would type Ctrl-A
      {U'\u2302', false, 0},    // byte 127
      {U'\u0085', false, 0},    // a C1 control
      {U'\U0001F600', false, 0},
  };
  for (const Case& c : cases) {
    uint8_t byte = 0x55;
    EXPECT_EQ(UnicodeToCp437(c.ch, byte), c.accepted) << uint32_t(c.ch);
    EXPECT_EQ(byte, c.accepted ? c.byte : 0x55) << uint32_t(c.ch);
  }
}

TEST(Cp437, Utf8OfTheGlyphs) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  const Case cases[] = {{'x', "x"}, {0, " "}, {130, "\xC3\xA9"}, {205, "\xE2\x95\x90"}, {255, "\xC2\xA0"}};
  for (const Case& c : cases) {
    char out[4];
    int n = Cp437ToUtf8(c.byte, out);
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.utf8) << int(c.byte);
  }
}

}  // namespace
