// PC attributes as colour pairs and monochrome styles.
#include <gtest/gtest.h>

#include "console/colour_map.h"

namespace {

// Checks how a PC attribute byte becomes a curses colour pair plus bold, reverse and underline,
// for terminals with many colours, with eight and with none. The colour cases go through DrawnAs,
// which asks for a style and then turns its pair number back into two colours, so both directions
// must agree. The other tests look at the pair numbers, the monochrome flags and the limits at
// which colour is used.
constexpr console::ColourCaps Colours256{256, 65536};
constexpr console::ColourCaps Colours8{8, 64};

struct Drawn {
  int16_t fg, bg;
  bool bold;
};

// PairColours gets the same caps as StyleOfAttr, since a pair number has meaning only under the
// caps it was made for.
Drawn DrawnAs(uint8_t attr, console::ColourCaps caps) {
  console::TermStyle s = console::StyleOfAttr(attr, true, caps);
  Drawn d{0, 0, s.bold};
  console::PairColours(s.pair, caps, d.fg, d.bg);
  return d;
}

TEST(ColourMap, ColourAttributesGiveTheirCursesColours) {
  struct Case {
    uint8_t attr;
    console::ColourCaps caps;
    int16_t fg, bg;
    bool bold;
  };
  // The low four bits are the text and the next three the background: 0x17 is text 7 on background
  // 1, white on blue.
  const Case cases[] = {
      {0x17, Colours256, console::TermWhite, console::TermBlue,
       false},  // the normal text of a colour screen
      {0x71, Colours256, console::TermBlue, console::TermWhite, false},  // its highlight
      {0x07, Colours256, console::TermWhite, console::TermBlack, false},
      {0x1F, Colours256, console::TermWhite + 8, console::TermBlue,
       false},                                                        // bright: a colour of its own
      {0x1F, Colours8, console::TermWhite, console::TermBlue, true},  // bright on 8 colours: bold
      {0x4E, Colours256, console::TermYellow + 8, console::TermRed,
       false},                                                           // yellow is bright brown
      {0x62, Colours8, console::TermGreen, console::TermYellow, false},  // brown background
      {0xB3, Colours256, console::TermCyan, console::TermCyan, false},   // blink bit ignored
      {0x35, Colours8, console::TermMagenta, console::TermCyan, false},
  };
  for (const Case& c : cases) {
    Drawn d = DrawnAs(c.attr, c.caps);
    EXPECT_EQ(d.fg, c.fg) << std::hex << int(c.attr);
    EXPECT_EQ(d.bg, c.bg) << std::hex << int(c.attr);
    EXPECT_EQ(d.bold, c.bold) << std::hex << int(c.attr);
  }
  EXPECT_EQ(console::StyleOfAttr(0x07, true, Colours256).pair, 0)
      << "grey on black is the default pair";
}

// Attributes stop at 127 because the blink bit adds no colour. Pairs may be shared: on eight
// colours 0x1F and 0x17 differ only in bold. A distinct count equal to PairCount means no pair
// number is left unused.
TEST(ColourMap, EveryAttributeHasItsOwnPairWithinTheCount) {
  for (console::ColourCaps caps : {Colours256, Colours8}) {
    bool used[256] = {};
    int distinct = 0;
    for (int a = 0; a < 128; ++a) {
      console::TermStyle s = console::StyleOfAttr(static_cast<uint8_t>(a), true, caps);
      ASSERT_GE(s.pair, 0);
      // Also guards the index into used below.
      ASSERT_LT(s.pair, console::PairCount(caps));
      if (!used[s.pair]) ++distinct;
      used[s.pair] = true;
    }
    EXPECT_EQ(distinct, console::PairCount(caps)) << caps.colours << " colours";
  }
}

TEST(ColourMap, MonochromeStyles) {
  struct Case {
    uint8_t attr;
    bool reverse, bold, underline;
  };
  const Case cases[] = {
      {0x07, false, false, false}, {0x70, true, false, false},
      {0x0F, false, true, false},  {0x01, false, false, true},  // the PC's underline attribute
      {0x78, true, true, false},
  };
  for (const Case& c : cases) {
    console::TermStyle s = console::StyleOfAttr(c.attr, false, {0, 0});
    EXPECT_EQ(s.pair, 0) << std::hex << int(c.attr);
    EXPECT_EQ(s.reverse, c.reverse) << std::hex << int(c.attr);
    EXPECT_EQ(s.bold, c.bold) << std::hex << int(c.attr);
    EXPECT_EQ(s.underline, c.underline) << std::hex << int(c.attr);
  }
}

// Eight texts on eight backgrounds take 64 pairs, so 32 are too few; sixteen texts take 128, so 64
// are.
TEST(ColourMap, ModeChoice) {
  EXPECT_TRUE(console::ColourModeFits(Colours8));
  EXPECT_FALSE(console::ColourModeFits({8, 32}));
  EXPECT_FALSE(console::ColourModeFits({0, 0}));
  EXPECT_TRUE(console::BrightColoursFit(Colours256));
  EXPECT_FALSE(console::BrightColoursFit({16, 64}));
}

}  // namespace
