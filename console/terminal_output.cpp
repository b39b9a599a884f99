// The painter: each push compares the screen's cells with the model, row by row, and writes
// the rows that differ. Where a run of rows reappears a few rows up or down, the push is
// also tried with that region scrolled first, and the shorter output is kept. For a row it
// tries the plain way (each differing cell written, the cursor moved between them) and,
// where the change looks like the row's text moving by k cells, the shift by ich or dch
// followed by the plain way over what the shift left wrong; each try runs on a copy of the
// row and the cursor and pen state, and the shortest output wins. Cells are written as the
// UTF-8 of their CP437 glyphs.
#include "console/terminal_output.h"

#include "text/cp437.h"

// term.h defines names such as lines and columns as macros: it comes after the project's
// headers.
#include <curses.h>
#include <term.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace console {

namespace {

constexpr Pen DefaultPen{-1, -1, false, false, false};

// Shifts of more cells than this are written plainly; a shift must put at least
// MinShiftGain cells in their place that were wrong before it.
constexpr int MaxShift = 16;
constexpr int MinShiftGain = 4;
// Runs of a repeated one-column move up to this length are tried beside the parameterised
// forms.
constexpr int MaxRepeatedMove = 4;
// Rows moving up or down by at most MaxRowShift are tried as a scroll when at least
// MinScrollGain of them come right by it.
constexpr int MaxRowShift = 8;
constexpr int MinScrollGain = 2;
// The cursor's column after a write in the terminal's last column where it stays on its
// row: only moves to a column given as a number (or the first) are sure to work from there.
constexpr int ColumnWaiting = -2;

}  // namespace

using Row = std::array<uint32_t, MaxModelColumns>;

// What one way of painting a row changes: its own copy of the row, the cursor and the pen.
struct Attempt {
  Row cells;
  int row;
  int col;
  Pen pen;
  bool penKnown;
  std::string out;
};

// The painter's scratch, kept to avoid allocations per push: the target rows, the two ways
// of a push with a scroll in view, and the attempts at one row.
struct PainterScratch {
  std::array<Row, ScreenHeight> targets;
  TermPainter plain, scrolled;
  Attempt best, trial;
};

namespace {

void Put(std::string& out, const char* s) { PutCapability(out, s); }

void PutParm(std::string& out, const char* cap, int a) {
  if (cap != nullptr) Put(out, tiparm(cap, a));
}

void PutParm2(std::string& out, const char* cap, int a, int b) {
  if (cap != nullptr) Put(out, tiparm(cap, a, b));
}

bool IsKitCell(uint32_t v) { return (v & (1u << 16)) != 0; }
uint8_t AttrOf(uint32_t v) { return static_cast<uint8_t>(v >> 8); }
uint8_t CharOf(uint32_t v) { return static_cast<uint8_t>(v); }

const Pen& PenOf(const TermPainter& p, uint32_t v) {
  return IsKitCell(v) ? p.pens[AttrOf(v)] : DefaultPen;
}

void PutGlyph(std::string& out, uint32_t v) {
  if (!IsKitCell(v)) {
    out += ' ';
    return;
  }
  char utf8[4];
  int n = text::Cp437ToUtf8(CharOf(v), utf8);
  out.append(utf8, static_cast<size_t>(n));
}

// The older colour numbering of setf/setb swaps red (1) and blue (4).
int OldColourNumber(int c) { return (c & ~5) | ((c & 1) << 2) | ((c & 4) >> 2); }

void PutColour(const TermPainter& p, std::string& out, int colour, bool background) {
  const char* ansi = background ? p.caps.setab : p.caps.setaf;
  if (ansi != nullptr) {
    PutParm(out, ansi, colour);
  } else {
    PutParm(out, background ? p.caps.setb : p.caps.setf, OldColourNumber(colour));
  }
}

// Appends what changes the attributes in force from `from` (unknown unless fromKnown) to
// `to`, switching off what `to` lacks by sgr0 (terminfo has no single "off" for bold or
// reverse) and setting only what then differs.
void PutPenChange(const TermPainter& p, std::string& out, const Pen& from, bool fromKnown,
                  const Pen& to) {
  if (fromKnown && from == to) return;
  Pen now = from;
  bool reset = !fromKnown || (now.bold && !to.bold) || (now.reverse && !to.reverse) ||
               (now.underline && !to.underline) || (to.fg < 0 && now.fg >= 0) ||
               (to.bg < 0 && now.bg >= 0);
  if (reset) {
    Put(out, p.caps.sgr0);
    now = DefaultPen;
  }
  if (to.bold && !now.bold) Put(out, p.caps.bold);
  if (to.reverse && !now.reverse) Put(out, p.caps.rev);
  if (to.underline && !now.underline) Put(out, p.caps.smul);
  if (to.fg >= 0 && to.fg != now.fg) PutColour(p, out, to.fg, false);
  if (to.bg >= 0 && to.bg != now.bg) PutColour(p, out, to.bg, true);
}

void SetPen(const TermPainter& p, Attempt& a, const Pen& pen) {
  PutPenChange(p, a.out, a.pen, a.penKnown, pen);
  a.pen = pen;
  a.penKnown = true;
}

void Repeat(std::string& out, const char* cap, int n) {
  for (int i = 0; i < n; ++i) Put(out, cap);
}

// best := s where s is a way at all and shorter.
void KeepShorter(std::string& best, const std::string& s) {
  if (!s.empty() && s.size() < best.size()) best = s;
}

// The moves to column col of the cursor's row that do not depend on its column: to the
// column itself, and a carriage return with moves right.
void ConsiderRowMoves(const TermPainter& p, int col, std::string& best) {
  std::string s;
  if (p.caps.hpa != nullptr) {
    PutParm(s, p.caps.hpa, col);
    KeepShorter(best, s);
  }
  if (p.caps.cr == nullptr) return;
  s.clear();
  Put(s, p.caps.cr);
  if (col > 0 && p.caps.cuf1 != nullptr && col <= MaxRepeatedMove) {
    Repeat(s, p.caps.cuf1, col);
  } else if (col > 0) {
    PutParm(s, p.caps.cuf, col);
  }
  if (col == 0 || p.caps.cuf1 != nullptr || p.caps.cuf != nullptr) KeepShorter(best, s);
}

// The moves by n columns (left where n < 0): one column at a time, or all at once.
void ConsiderRelativeMoves(const TermPainter& p, int n, std::string& best) {
  const char* one = n < 0 ? p.caps.cub1 : p.caps.cuf1;
  const char* many = n < 0 ? p.caps.cub : p.caps.cuf;
  std::string s;
  if (one != nullptr && std::abs(n) <= MaxRepeatedMove) {
    Repeat(s, one, std::abs(n));
    KeepShorter(best, s);
  }
  if (many != nullptr) {
    s.clear();
    PutParm(s, many, std::abs(n));
    KeepShorter(best, s);
  }
}

// The cells from the cursor's column up to col written again, as a move right.
struct Rewrite {
  std::string bytes;
  std::size_t penChange;  // of the bytes, those of a pen change the next cell needs anyway
  Pen penAfter;
};

// The rewrite of the cells between the cursor and col (the cursor left of col, its pen
// known): first those in the pen in force, then those in next's. Nothing when a cell
// between is unknown or in another pen.
std::optional<Rewrite> RewriteCells(const TermPainter& p, const Attempt& a, int col,
                                    const Pen* next) {
  auto known = [&](int c, const Pen& pen) {
    uint32_t v = a.cells[static_cast<size_t>(c)];
    return v != CellUnknown && PenOf(p, v) == pen;
  };
  int split = a.col;
  while (split < col && known(split, a.pen)) ++split;
  int end = split;
  if (next != nullptr) {
    while (end < col && known(end, *next)) ++end;
  }
  if (end != col) return std::nullopt;
  Rewrite r{.penChange = 0, .penAfter = split < col ? *next : a.pen};
  for (int c = a.col; c < split; ++c) PutGlyph(r.bytes, a.cells[static_cast<size_t>(c)]);
  const std::size_t before = r.bytes.size();
  if (split < col) PutPenChange(p, r.bytes, a.pen, true, *next);
  r.penChange = r.bytes.size() - before;
  for (int c = split; c < col; ++c) PutGlyph(r.bytes, a.cells[static_cast<size_t>(c)]);
  return r;
}

// Moves the cursor to row, col by the shortest of the ways the terminal offers. On the same
// row these include writing again the cells between, when they are known and drawn in the
// pen in force or in the pen of the cell to be written next (next, if one is). A terminal
// that cannot move the cursor safely with attributes on has them switched off first.
void MoveTo(const TermPainter& p, Attempt& a, int row, int col, const Pen* next = nullptr) {
  if (a.row == row && a.col == col) return;
  std::string best;
  PutParm2(best, p.caps.cup, row, col);
  bool rewrite = false;
  Pen penAfter = a.pen;
  if (a.row == row) ConsiderRowMoves(p, col, best);
  if (a.row == row && a.col >= 0) {
    ConsiderRelativeMoves(p, col - a.col, best);
    std::optional<Rewrite> cells;
    if (col > a.col && a.penKnown) cells = RewriteCells(p, a, col, next);
    // A pen change made on the way is one the next cell would need after any move.
    if (cells && cells->bytes.size() - cells->penChange <= best.size()) {
      best = std::move(cells->bytes);
      rewrite = true;
      penAfter = cells->penAfter;
    }
  }
  if (rewrite) {
    a.pen = penAfter;
  } else if (!p.caps.msgr && !(a.penKnown && a.pen == DefaultPen)) {
    Put(a.out, p.caps.sgr0);
    a.pen = DefaultPen;
    a.penKnown = true;
  }
  a.out += best;
  a.row = row;
  a.col = col;
}

// Writes v at the cursor (on row, col) and advances the cursor. After the terminal's last
// column the cursor waits there on terminals that wrap only at the next character (or do
// not wrap), where a move by column still works; elsewhere its place is not known.
void PutCell(const TermPainter& p, Attempt& a, int col, uint32_t v) {
  SetPen(p, a, PenOf(p, v));
  PutGlyph(a.out, v);
  a.cells[static_cast<size_t>(col)] = v;
  if (col + 1 < p.termColumns) {
    a.col = col + 1;
  } else if (p.caps.xenl || !p.caps.am) {
    a.col = ColumnWaiting;
  } else {
    a.row = -1;
    a.col = -1;
  }
}

// The terminal's bottom right cell on a terminal that would scroll after it: the cell is
// written one column to the left and pushed into place by an inserted blank, which then
// takes the cell before it. Without an insert capability it stays as it is.
void PutBottomRight(const TermPainter& p, Attempt& a, int row, int col, uint32_t last,
                    uint32_t before) {
  if (col == 0 || (p.caps.ich1 == nullptr && p.caps.ich == nullptr)) {
    a.cells[static_cast<size_t>(col)] = last;
    return;
  }
  MoveTo(p, a, row, col - 1);
  PutCell(p, a, col - 1, last);
  MoveTo(p, a, row, col - 1);
  if (p.caps.ich1 != nullptr) {
    Put(a.out, p.caps.ich1);
  } else {
    PutParm(a.out, p.caps.ich, 1);
  }
  a.cells[static_cast<size_t>(col)] = last;
  PutCell(p, a, col - 1, before);
}

// Writes every cell of the row that differs from target.
void PaintPlain(const TermPainter& p, Attempt& a, int row, std::span<const uint32_t> target) {
  const bool scrollsAtEnd = p.caps.am && !p.caps.xenl && row == p.termLines - 1;
  for (int c = 0; c < p.width; ++c) {
    uint32_t v = target[static_cast<size_t>(c)];
    if (a.cells[static_cast<size_t>(c)] == v) continue;
    if (scrollsAtEnd && c == p.termColumns - 1) {
      PutBottomRight(p, a, row, c, v, target[static_cast<size_t>(c - 1)]);
      continue;
    }
    MoveTo(p, a, row, c, &PenOf(p, v));
    PutCell(p, a, c, v);
  }
}

// Inserts (k > 0) or deletes (k < 0) |k| cells at col: the terminal moves the rest of the
// row, the model follows. Inserted blanks are Unknown, as are the blanks that come in at the
// row's end, unless the default pen is in force (then every terminal fills them with it).
void Shift(const TermPainter& p, Attempt& a, int row, int col, int k) {
  MoveTo(p, a, row, col);
  const int n = std::abs(k);
  const char* one = k > 0 ? p.caps.ich1 : p.caps.dch1;
  const char* many = k > 0 ? p.caps.ich : p.caps.dch;
  if (one != nullptr && (n == 1 || many == nullptr)) {
    Repeat(a.out, one, n);
  } else {
    PutParm(a.out, many, n);
  }
  auto& cells = a.cells;
  const int w = p.width;
  if (k > 0) {
    for (int c = w - 1; c >= col + n; --c)
      cells[static_cast<size_t>(c)] = cells[static_cast<size_t>(c - n)];
    std::fill(cells.begin() + col, cells.begin() + col + n, CellUnknown);
  } else {
    for (auto c = static_cast<size_t>(col); c < static_cast<size_t>(w - n); ++c) {
      cells[c] = cells[c + static_cast<size_t>(n)];
    }
    const uint32_t fill = a.penKnown && a.pen == DefaultPen ? CellDefaultBlank : CellUnknown;
    std::fill(cells.begin() + (w - n), cells.begin() + w, fill);
  }
}

// Cells in [first, last] that a shift by k puts right and that are wrong now.
int ShiftGain(std::span<const uint32_t> shown, std::span<const uint32_t> target, int first,
              int last, int k) {
  int gain = 0;
  for (int c = first; c <= last; ++c) {
    int from = c - k;
    if (from < first || from > last) continue;
    if (target[static_cast<size_t>(c)] != shown[static_cast<size_t>(c)] &&
        target[static_cast<size_t>(c)] == shown[static_cast<size_t>(from)]) {
      ++gain;
    }
  }
  return gain;
}

void BeginAttempt(const TermPainter& p, Attempt& a, int row) {
  a.cells = p.shown[static_cast<size_t>(row)];
  a.row = p.row;
  a.col = p.col;
  a.pen = p.pen;
  a.penKnown = p.penKnown;
  a.out.clear();
}

void PaintRow(TermPainter& p, PainterScratch& s, int row, std::span<const uint32_t> target) {
  Attempt& Best = s.best;
  Attempt& Trial = s.trial;
  const auto& shown = p.shown[static_cast<size_t>(row)];
  int first = 0;
  while (first < p.width && shown[static_cast<size_t>(first)] == target[static_cast<size_t>(first)])
    ++first;
  if (first == p.width) return;
  int last = p.width - 1;
  while (shown[static_cast<size_t>(last)] == target[static_cast<size_t>(last)]) --last;

  BeginAttempt(p, Best, row);
  PaintPlain(p, Best, row, target);
  const bool canInsert = p.caps.ich1 != nullptr || p.caps.ich != nullptr;
  const bool canDelete = p.caps.dch1 != nullptr || p.caps.dch != nullptr;
  if (p.shifts && last - first + 1 > MinShiftGain) {
    for (int k = 1; k <= MaxShift && k <= last - first; ++k) {
      for (int dir : {k, -k}) {
        if (dir > 0 ? !canInsert : !canDelete) continue;
        if (ShiftGain(shown, target, first, last, dir) < MinShiftGain) continue;
        // A deletion beside the default pen fills the row's end with known blanks; with
        // another pen they are unknown and may cost more to mend than the pen change.
        for (bool resetFirst : {false, true}) {
          if (resetFirst &&
              (dir > 0 || p.caps.sgr0 == nullptr || (p.penKnown && p.pen == DefaultPen)))
            continue;
          BeginAttempt(p, Trial, row);
          if (resetFirst) {
            Put(Trial.out, p.caps.sgr0);
            Trial.pen = DefaultPen;
            Trial.penKnown = true;
          }
          Shift(p, Trial, row, first, dir);
          PaintPlain(p, Trial, row, target);
          if (Trial.out.size() < Best.out.size()) std::swap(Best, Trial);
        }
      }
    }
  }
  p.shown[static_cast<size_t>(row)] = Best.cells;
  p.row = Best.row;
  p.col = Best.col;
  p.pen = Best.pen;
  p.penKnown = Best.penKnown;
  p.rowsPainted += 1;
  p.out += Best.out;
}

int StyleNumber(CursorShape shape) {
  // DECSCUSR: the thin cursor as an underline, the fat one (insert mode) as a blinking
  // block, the block (a literal key) as a steady one.
  return shape == CursorShape::Normal ? 3 : shape == CursorShape::Fat ? 1 : 2;
}

// Appends what shows the cursor in shape, from the state the model knows.
void PaintShape(TermPainter& p, CursorShape shape) {
  const OutputCaps& c = p.caps;
  if (shape == CursorShape::Hidden) {
    if (!p.shapeKnown || !p.hidden) Put(p.out, c.civis);
  } else if (!p.shapeKnown || p.hidden) {
    // cnorm may set the blinking or the shape back: the shape follows it every time.
    Put(p.out, c.cnorm);
    if (c.style != nullptr) {
      PutParm(p.out, c.style, StyleNumber(shape));
    } else if (shape != CursorShape::Normal) {
      Put(p.out, c.cvvis);
    }
  } else if (shape != p.shape) {
    if (c.style != nullptr) {
      PutParm(p.out, c.style, StyleNumber(shape));
    } else {
      Put(p.out, c.cnorm);
      if (shape != CursorShape::Normal) Put(p.out, c.cvvis);
    }
  }
  p.shape = shape;
  p.hidden = shape == CursorShape::Hidden;
  p.shapeKnown = true;
}

void ClearModel(TermPainter& p, uint32_t value) {
  for (auto& r : p.shown) r.fill(value);
}

// Clears the terminal in the default colours; without a clear capability the model is
// Unknown, so every cell is written.
void ClearScreen(TermPainter& p) {
  Put(p.out, p.caps.sgr0);
  p.pen = DefaultPen;
  p.penKnown = p.caps.sgr0 != nullptr;
  if (p.caps.clear != nullptr) {
    Put(p.out, p.caps.clear);
    ClearModel(p, CellDefaultBlank);
    p.row = 0;
    p.col = 0;
  } else {
    ClearModel(p, CellUnknown);
    p.row = -1;
    p.col = -1;
  }
}

// A region scrolled: rows first..last show what rows first - shift..last - shift showed.
struct Scroll {
  int top;  // the region
  int bottom;
  int shift;  // rows down (> 0) or up (< 0)
  int gain;   // rows it puts right that are wrong now
};

bool SameRow(const TermPainter& p, const Row& a, const Row& b) {
  return std::equal(a.begin(), a.begin() + p.width, b.begin());
}

// The scroll that puts the most rows right, if any puts at least MinScrollGain.
Scroll FindScroll(const TermPainter& p, const std::array<Row, ScreenHeight>& target) {
  Scroll best{0, 0, 0, 0};
  int wrong = 0;
  for (int r = 0; r < ScreenHeight; ++r) {
    if (!SameRow(p, target[static_cast<size_t>(r)], p.shown[static_cast<size_t>(r)])) ++wrong;
  }
  if (wrong < MinScrollGain) return best;
  const bool down = p.caps.csr != nullptr && (p.caps.ri != nullptr || p.caps.rin != nullptr);
  const bool up = p.caps.csr != nullptr && (p.caps.ind != nullptr || p.caps.indn != nullptr);
  for (int k = 1; k <= MaxRowShift; ++k) {
    for (int shift : {k, -k}) {
      if (shift > 0 ? !down : !up) continue;
      // Runs of rows r whose target is what row r - shift shows.
      int runStart = -1, gain = 0;
      for (int r = 0; r <= ScreenHeight; ++r) {
        const int from = r - shift;
        const bool fits =
            r < ScreenHeight && from >= 0 && from < ScreenHeight &&
            SameRow(p, target[static_cast<size_t>(r)], p.shown[static_cast<size_t>(from)]);
        if (fits) {
          if (runStart < 0) runStart = r, gain = 0;
          if (!SameRow(p, target[static_cast<size_t>(r)], p.shown[static_cast<size_t>(r)])) ++gain;
          continue;
        }
        if (runStart >= 0 && gain > best.gain) {
          // Down: the region reaches up to where the run came from; up: down to it.
          best = shift > 0 ? Scroll{runStart - shift, r - 1, shift, gain}
                           : Scroll{runStart, r - 1 - shift, shift, gain};
        }
        runStart = -1;
      }
    }
  }
  if (best.gain < MinScrollGain) best.shift = 0;
  return best;
}

// Scrolls the region: the default pen first, so that the rows coming in are blanks in the
// default colours on every terminal; the cursor's place is not known afterwards.
void ApplyScroll(TermPainter& p, const Scroll& s) {
  const OutputCaps& c = p.caps;
  if (!(p.penKnown && p.pen == DefaultPen)) {
    Put(p.out, c.sgr0);
    p.pen = DefaultPen;
    p.penKnown = c.sgr0 != nullptr;
  }
  const uint32_t fill = p.penKnown ? CellDefaultBlank : CellUnknown;
  const bool down = s.shift > 0;
  const int n = std::abs(s.shift);
  const char* one = down ? c.ri : c.ind;
  const char* many = down ? c.rin : c.indn;
  PutParm2(p.out, c.csr, s.top, s.bottom);
  // ri scrolls at the region's top row, ind at its bottom row.
  PutParm2(p.out, c.cup, down ? s.top : s.bottom, 0);
  if (one != nullptr && (n == 1 || many == nullptr)) {
    Repeat(p.out, one, n);
  } else {
    PutParm(p.out, many, n);
  }
  // Each row takes the one n rows before it in the direction the text comes from.
  const int step = down ? -1 : 1;
  const int first = down ? s.bottom : s.top;
  const int last = down ? s.top : s.bottom;
  for (int r = first; r != last + step; r += step) {
    const int from = r - s.shift;
    if (from >= s.top && from <= s.bottom) {
      p.shown[static_cast<size_t>(r)] = p.shown[static_cast<size_t>(from)];
    } else {
      p.shown[static_cast<size_t>(r)].fill(fill);
    }
  }
  PutParm2(p.out, c.csr, 0, p.termLines - 1);
  p.rowsPainted += 2;
  p.row = -1;
  p.col = -1;
}

void PaintRows(TermPainter& p, PainterScratch& s, const std::array<Row, ScreenHeight>& target) {
  for (int r = 0; r < ScreenHeight; ++r) {
    PaintRow(p, s, r,
             std::span<const uint32_t>(target[static_cast<size_t>(r)].data(),
                                       static_cast<size_t>(p.width)));
  }
}

}  // namespace

void PainterScratchFree::operator()(PainterScratch* s) const { delete s; }

PainterScratchPtr MakePainterScratch() { return PainterScratchPtr(new PainterScratch()); }

namespace {

bool FlagCap(const char* name) { return tigetflag(name) > 0; }

int NumberCap(const char* name) {
  int n = tigetnum(name);
  return n > 0 ? n : 0;
}

}  // namespace

OutputCaps OutputCapsOfTerminal() {
  OutputCaps o{};
  o.cup = TerminfoString("cup");
  o.hpa = TerminfoString("hpa");
  o.cr = TerminfoString("cr");
  o.cub1 = TerminfoString("cub1");
  o.cuf1 = TerminfoString("cuf1");
  o.cub = TerminfoString("cub");
  o.cuf = TerminfoString("cuf");
  o.ich1 = TerminfoString("ich1");
  o.ich = TerminfoString("ich");
  o.dch1 = TerminfoString("dch1");
  o.dch = TerminfoString("dch");
  o.clear = TerminfoString("clear");
  o.csr = TerminfoString("csr");
  o.ind = TerminfoString("ind");
  o.indn = TerminfoString("indn");
  o.ri = TerminfoString("ri");
  o.rin = TerminfoString("rin");
  o.sgr0 = TerminfoString("sgr0");
  o.bold = TerminfoString("bold");
  o.rev = TerminfoString("rev");
  o.smul = TerminfoString("smul");
  o.setaf = TerminfoString("setaf");
  o.setab = TerminfoString("setab");
  o.setf = TerminfoString("setf");
  o.setb = TerminfoString("setb");
  o.civis = TerminfoString("civis");
  o.cnorm = TerminfoString("cnorm");
  o.cvvis = TerminfoString("cvvis");
  o.style = TerminfoString("Ss");
  o.bel = TerminfoString("bel");
  o.am = FlagCap("am");
  o.xenl = FlagCap("xenl");
  o.msgr = FlagCap("msgr");
  return o;
}

ColourCaps TerminalColours() { return {NumberCap("colors"), NumberCap("pairs")}; }

bool ColourModeFits(const OutputCaps& caps, ColourCaps colours) {
  const bool settable = (caps.setaf != nullptr && caps.setab != nullptr) ||
                        (caps.setf != nullptr && caps.setb != nullptr);
  return settable && caps.sgr0 != nullptr && ColourModeFits(colours);
}

void PainterStart(TermPainter& p, const OutputCaps& caps, bool colour, ColourCaps colours,
                  int width, int height) {
  p.caps = caps;
  p.colour = colour;
  for (int attr = 0; attr < 256; ++attr) {
    TermStyle st = StyleOfAttr(static_cast<uint8_t>(attr), colour, colours);
    Pen pen{-1, -1, st.bold && caps.bold != nullptr, st.reverse && caps.rev != nullptr,
            st.underline && caps.smul != nullptr};
    if (colour) PairColours(st.pair, colours, pen.fg, pen.bg);
    if (caps.sgr0 == nullptr) pen = DefaultPen;  // nothing set could be switched off again
    p.pens[static_cast<size_t>(attr)] = pen;
  }
  p.shapeKnown = false;
  p.shape = CursorShape::Normal;
  p.hidden = false;
  p.out.clear();
  PainterInvalidate(p, width, height);
}

void PainterInvalidate(TermPainter& p, int width, int height) {
  p.termColumns = width;
  p.termLines = height;
  p.width = std::min(width, MaxModelColumns);
  p.shifts = width <= MaxModelColumns;
  p.fullRedraw = true;
  p.row = -1;
  p.col = -1;
  p.penKnown = false;
}

void PaintScreen(TermPainter& p, PainterScratch& s, const ScreenImage& image) {
  std::array<Row, ScreenHeight>& Targets = s.targets;
  TermPainter& Plain = s.plain;
  TermPainter& Scrolled = s.scrolled;
  assert(p.width >= ScreenWidth && p.termLines >= ScreenHeight);
  const size_t start = p.out.size();
  p.rowsPainted = 0;
  if (p.fullRedraw) {
    ClearScreen(p);
    p.fullRedraw = false;
  }
  for (int r = 0; r < ScreenHeight; ++r) {
    Row& t = Targets[static_cast<size_t>(r)];
    for (int c = 0; c < ScreenWidth; ++c) {
      t[static_cast<size_t>(c)] =
          CellValue(image.cells[static_cast<size_t>(r) * ScreenWidth + static_cast<size_t>(c)]);
    }
    std::fill(t.begin() + ScreenWidth, t.begin() + p.width, CellDefaultBlank);
  }
  const Scroll scroll = FindScroll(p, Targets);
  if (scroll.shift != 0) {
    Plain = p;
    Plain.out.clear();
    PaintRows(Plain, s, Targets);
    Scrolled = p;
    Scrolled.out.clear();
    ApplyScroll(Scrolled, scroll);
    PaintRows(Scrolled, s, Targets);
    TermPainter& best = Scrolled.out.size() < Plain.out.size() ? Scrolled : Plain;
    best.out.insert(0, p.out);
    std::swap(p, best);
  } else {
    PaintRows(p, s, Targets);
  }
  // The cursor is hidden while the cells are drawn when they lie in more than one row, so
  // that it is not seen jumping about; a push within one row leaves it alone.
  const bool mayBeVisible = !p.shapeKnown || !p.hidden;
  if (mayBeVisible && p.caps.civis != nullptr &&
      (p.rowsPainted >= 2 || image.shape == CursorShape::Hidden)) {
    std::string hide;
    Put(hide, p.caps.civis);
    p.out.insert(start, hide);
    p.hidden = true;
    if (image.shape == CursorShape::Hidden) p.shapeKnown = true;  // nothing more to say about it
  }
  Attempt& a = s.trial;
  BeginAttempt(p, a, image.row - 1);
  MoveTo(p, a, image.row - 1, image.col - 1);
  p.row = a.row;
  p.col = a.col;
  p.pen = a.pen;
  p.penKnown = a.penKnown;
  p.out += a.out;
  PaintShape(p, image.shape);
}

void PaintLines(TermPainter& p, std::span<const std::string_view> text) {
  ClearScreen(p);
  for (size_t i = 0; i < text.size() && static_cast<int>(i) < p.termLines; ++i) {
    PutParm2(p.out, p.caps.cup, static_cast<int>(i), 0);
    p.out += text[i].substr(0, static_cast<size_t>(std::max(p.termColumns, 0)));
  }
  PainterInvalidate(p, p.termColumns, p.termLines);
}

void PaintAttributesOff(TermPainter& p) {
  if (!(p.penKnown && p.pen == DefaultPen)) Put(p.out, p.caps.sgr0);
  p.pen = DefaultPen;
  p.penKnown = p.caps.sgr0 != nullptr;
}

const char* TerminfoString(const char* name) {
  char* s = tigetstr(name);
  // (char*)-1: the name is not a string capability
  if (s == nullptr || reinterpret_cast<intptr_t>(s) == -1 || *s == '\0') return nullptr;
  return s;
}

void PutCapability(std::string& out, const char* s) {
  if (s == nullptr) return;
  for (; *s != '\0'; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      const char* end = std::strchr(s, '>');
      if (end != nullptr) {
        s = end;
        continue;
      }
    }
    out += *s;
  }
}

void PaintBell(TermPainter& p) {
  if (p.caps.bel != nullptr) {
    Put(p.out, p.caps.bel);
  } else {
    p.out += '\a';
  }
}

}  // namespace console
