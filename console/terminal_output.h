// The terminal backend's output: a model of what the terminal shows (its cells, the cursor's
// place, visibility and shape, the attributes in force) and the bytes that bring it to the
// kit's screen. Only what differs is written, each time by the shortest means the terminal
// offers: a cursor move by the cheapest capability, or by writing again the cells already
// shown between the cursor and the next change; a row whose change is text moving right or
// left by the insert- or delete-character capability, with the cells the shift got wrong
// written afterwards; rows moving up or down together by a scroll of a region of rows;
// attributes changed only where they differ from those in force; the
// cursor hidden only around a push that writes in more than one row, and its shape set only
// when it changes.
//
// The model covers the screen's 25 rows across the terminal's whole width (up to
// MaxModelColumns): the columns right of the screen's 80 are to stay blank in the terminal's
// default colours, and a shift moves cells across that edge. A terminal wider than that is
// painted without shifts.
//
// Invariant after every PaintScreen: for each modelled cell, `shown` tells what the
// terminal shows there (a screen cell, a blank in the default colours, or Unknown), and the
// terminal cursor stands at the screen's cursor.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "console/colour_map.h"
#include "console/screen.h"

namespace console {

constexpr int MaxModelColumns = 512;

// The terminfo strings the painter uses, null where the terminal lacks one. cup is needed;
// every other one only makes the output shorter or richer.
struct OutputCaps {
  const char* cup;    // cursor to a row and column
  const char* hpa;    // cursor to a column of its row
  const char* cr;     // cursor to the first column
  const char* cub1;   // one column left
  const char* cuf1;   // one column right
  const char* cub;    // n columns left
  const char* cuf;    // n columns right
  const char* ich1;   // one blank inserted at the cursor, the rest of the row moving right
  const char* ich;    // n blanks inserted
  const char* dch1;   // the cell at the cursor deleted, the rest of the row moving left
  const char* dch;    // n cells deleted
  const char* clear;  // the screen cleared, cursor to the top left
  const char* csr;    // scrolling region from row to row
  const char* ind;    // scroll up one row (at the region's bottom)
  const char* indn;   // scroll up n rows
  const char* ri;     // scroll down one row (at the region's top)
  const char* rin;    // scroll down n rows
  const char* sgr0;   // every attribute off, the terminal's default colours
  const char* bold;
  const char* rev;
  const char* smul;
  const char* setaf;  // foreground colour in the ANSI numbering
  const char* setab;  // background colour in the ANSI numbering
  const char* setf;   // the same in the older numbering (red and blue swapped)
  const char* setb;
  const char* civis;  // cursor hidden
  const char* cnorm;  // cursor shown normally
  const char* cvvis;  // cursor very visible (the shape fallback without styles)
  const char* style;  // cursor style n (DECSCUSR), or null
  const char* bel;    // the bell
  bool am;            // writing the last column moves the cursor to the next row...
  bool xenl;          // ...only when the next character comes (the cursor waits there)
  bool msgr;          // the cursor may move while attributes are on
};

// The attributes a cell is drawn with: colours -1 for the terminal's default.
struct Pen {
  int16_t fg;
  int16_t bg;
  bool bold;
  bool reverse;
  bool underline;
  bool operator==(const Pen&) const = default;
};

struct TermPainter {
  OutputCaps caps;
  bool colour;                // colour mode (video mode 3)
  int termColumns;            // terminal width
  int termLines;              // terminal height
  int width;                  // modelled columns: min(termColumns, MaxModelColumns)
  bool shifts;                // rows may be shifted (the whole width is modelled)
  std::array<Pen, 256> pens;  // the pen of each PC attribute
  std::array<std::array<uint32_t, MaxModelColumns>, ScreenHeight> shown;  // see CellValue
  bool fullRedraw;  // shown no longer tells what the terminal has
  int row;          // terminal cursor, 0-based; -1 when not known
  int col;          // (col -2: waiting in the last column, see PutCell)
  Pen pen;          // attributes in force, when penKnown
  bool penKnown;
  bool shapeKnown;  // shape and hidden tell the terminal cursor's state
  CursorShape shape;
  bool hidden;
  int rowsPainted;  // rows written by the push being painted
  std::string out;  // bytes for the terminal, written by the caller
};

// What a model cell holds: a screen cell, a blank in the terminal's default colours, or
// Unknown (matches nothing, so it is always written).
constexpr uint32_t CellUnknown = 0;
constexpr uint32_t CellDefaultBlank = 1u << 17;
constexpr uint32_t CellValue(ScreenCell c) {
  return 1u << 16 | static_cast<uint32_t>(c.attr) << 8 | c.ch;
}

// A string capability of the terminal that terminfo has set up, null where it lacks it.
const char* TerminfoString(const char* name);
// The capabilities of the terminal that terminfo has set up (the strings stay terminfo's).
OutputCaps OutputCapsOfTerminal();
// The colours and pairs that terminfo reports for it.
ColourCaps TerminalColours();
// Does the terminal get the colour mode: enough colours and pairs, and the means to set
// and reset them?
bool ColourModeFits(const OutputCaps& caps, ColourCaps colours);

// Sets the painter up for a terminal of width x height cells with these capabilities
// (copied) in colour or monochrome; the next paint redraws everything.
void PainterStart(TermPainter& p, const OutputCaps& caps, bool colour, ColourCaps colours,
                  int width, int height);
// The terminal was resized or written by someone else: the next paint redraws everything.
void PainterInvalidate(TermPainter& p, int width, int height);
// The scratch space of PaintScreen: large, made once by the painter's owner.
struct PainterScratch;
struct PainterScratchFree {
  void operator()(PainterScratch* s) const;
};
using PainterScratchPtr = std::unique_ptr<PainterScratch, PainterScratchFree>;
PainterScratchPtr MakePainterScratch();

// Appends the bytes that make the terminal show the screen's cells and cursor.
void PaintScreen(TermPainter& p, PainterScratch& scratch, const ScreenImage& image);
// Appends a cleared screen with these lines of text from the top left (cut at the width),
// in the default colours; the next PaintScreen redraws everything.
void PaintLines(TermPainter& p, std::span<const std::string_view> text);
// Appends what gives the terminal back its default attributes (before the terminal library
// takes over at the end).
void PaintAttributesOff(TermPainter& p);
// Appends the bell.
void PaintBell(TermPainter& p);
// Appends a terminfo string (nothing for null) without its padding ($<5>): the terminals
// of today need none.
void PutCapability(std::string& out, const char* s);

}  // namespace console
