// PC text attributes as terminal styles. A PC attribute holds the background in bits
// 4..6, the blink bit in bit 7 (ignored here), the foreground in bits 0..2 and its bright
// bit in bit 3. The PC orders its colours black, blue, green, cyan, red, magenta, brown,
// grey; curses orders them black, red, green, yellow, blue, magenta, cyan, white.
//
// Colour pairs: pair 0 is grey on black (set up as the default colours), every other
// foreground/background combination has its own fixed pair number, so the pairs are
// made once at start and a cell's pair follows from its attribute alone.
#pragma once
#include <cstdint>

namespace console {

// Curses colour numbers (the same values as curses' COLOR_ constants).
constexpr int16_t TermBlack = 0, TermRed = 1, TermGreen = 2, TermYellow = 3, TermBlue = 4,
                  TermMagenta = 5, TermCyan = 6, TermWhite = 7;

// What the terminal offers, from terminfo.
struct ColourCaps {
  int colours;  // number of colours (0 on a terminal without colour)
  int pairs;    // number of colour pairs
};

// How one attribute is drawn.
struct TermStyle {
  int16_t pair;    // colour pair (0 in monochrome)
  bool bold;       // bright foreground drawn as bold (8 colours, or monochrome)
  bool reverse;    // monochrome: light background
  bool underline;  // monochrome: the PC's underline attribute (blue foreground on black)
};

// Does the terminal get the colour mode (video mode 3)? At least 8 colours and 64 pairs.
bool ColourModeFits(ColourCaps caps);
// Does the bright bit get its own colours 8..15 (rather than bold)? 16 colours, 128 pairs.
bool BrightColoursFit(ColourCaps caps);
// The curses colour of a PC colour 0..7.
int16_t TermColourOfPc(int pcColour);
// The number of pairs the colour mode uses (pairs 1..n-1 are made at start).
int PairCount(ColourCaps caps);
// The curses foreground and background of a pair number 0..PairCount-1.
void PairColours(int pair, ColourCaps caps, int16_t& fg, int16_t& bg);
// The style of attr: in colour mode when colour is true (caps then decide about the bright
// bit), else the monochrome rendering (normal, reverse, bold, underline).
TermStyle StyleOfAttr(uint8_t attr, bool colour, ColourCaps caps);

}  // namespace console
