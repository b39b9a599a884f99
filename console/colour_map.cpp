// PC attributes to colour pairs. The pair number is bg * n + (fg xor 7), where n is the
// number of foregrounds (16 with bright colours, else 8): the xor puts grey on black, the
// PC's normal text, on pair 0, the terminal's default pair.
#include "console/colour_map.h"

#include <array>
#include <cassert>
#include <cstddef>

namespace console {

namespace {

// PC colour order black, blue, green, cyan, red, magenta, brown, grey in curses numbers.
constexpr std::array<int16_t, 8> PcToTerm = {TermBlack, TermBlue,    TermGreen,  TermCyan,
                                             TermRed,   TermMagenta, TermYellow, TermWhite};

int Foregrounds(ColourCaps caps) { return BrightColoursFit(caps) ? 16 : 8; }

}  // namespace

bool ColourModeFits(ColourCaps caps) { return caps.colours >= 8 && caps.pairs >= 64; }

bool BrightColoursFit(ColourCaps caps) { return caps.colours >= 16 && caps.pairs >= 128; }

int16_t TermColourOfPc(int pcColour) { return PcToTerm[static_cast<std::size_t>(pcColour & 7)]; }

int PairCount(ColourCaps caps) { return 8 * Foregrounds(caps); }

void PairColours(int pair, ColourCaps caps, int16_t& fg, int16_t& bg) {
  assert(pair >= 0 && pair < PairCount(caps));
  int n = Foregrounds(caps);
  int pcFg = (pair % n) ^ 7;
  bg = TermColourOfPc(pair / n);
  fg = static_cast<int16_t>(TermColourOfPc(pcFg & 7) + (pcFg & 8));
}

TermStyle StyleOfAttr(uint8_t attr, bool colour, ColourCaps caps) {
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  TermStyle s{0, false, false, false};
  if (colour) {
    int n = Foregrounds(caps);
    if (n == 8) {
      s.bold = (fg & 8) != 0;
      fg &= 7;
    }
    s.pair = static_cast<int16_t>(bg * n + (fg ^ 7));
  } else {
    s.reverse = bg != 0;
    s.underline = !s.reverse && (fg & 7) == 1;
    s.bold = (fg & 8) != 0;
  }
  return s;
}

}  // namespace console
