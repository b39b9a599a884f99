// The painter against a small terminal emulator: for several terminfo entries and sizes,
// screens changed at random (text, rows shifted as typing does, regions scrolled, colours,
// the cursor and its shape) are painted, the bytes played into the emulator, and the
// emulated screen compared with the screen's cells, colours and cursor after every push. The
// emulator fills cells that a shift or a scroll brings in with a mark unless the default
// attributes are in force, so that a painter relying on what they hold fails. Beside it,
// the bytes of the keystrokes that matter most.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "console/terminal_output.h"
#include "text/cp437.h"
#include "text/utf8.h"

// term.h defines names such as lines as macros: it comes last.
#include <curses.h>
#include <term.h>

namespace {

constexpr char32_t Mark = U'#';  // what an insert, delete or scroll fills in with attributes on

struct Glyph {
  char32_t ch = U' ';
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  bool underline = false;
  bool operator==(const Glyph&) const = default;
};

// The parts of a VT220/xterm terminal the painter may use, with the terminfo flags am and
// xenl deciding what a write in the last column does.
class Emulator {
 public:
  Emulator(int cols, int rows, bool am, bool xenl)
      : cols_(cols),
        rows_(rows),
        am_(am),
        xenl_(xenl),
        grid_(static_cast<size_t>(cols * rows)),
        bottom_(rows - 1) {}

  void Feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) i = Step(bytes, i);
  }

  const Glyph& At(int row, int col) const { return grid_[static_cast<size_t>(row * cols_ + col)]; }
  int Row() const { return row_; }
  int Col() const { return col_; }
  bool Visible() const { return visible_; }
  int Style() const { return style_; }
  int Bells() const { return bells_; }

 private:
  Glyph& Cell(int row, int col) { return grid_[static_cast<size_t>(row * cols_ + col)]; }

  // What an erase or a shift leaves: a blank in the default colours, or a mark when other
  // attributes are in force (terminals differ there).
  Glyph Fill() const {
    Glyph g;
    if (!(pen_ == Glyph{})) g.ch = Mark;
    return g;
  }

  void ScrollUp(int top, int bottom, int n) {
    for (int k = 0; k < n; ++k) {
      for (int r = top; r < bottom; ++r) {
        for (int c = 0; c < cols_; ++c) Cell(r, c) = Cell(r + 1, c);
      }
      for (int c = 0; c < cols_; ++c) Cell(bottom, c) = Fill();
    }
  }

  void ScrollDown(int top, int bottom, int n) {
    for (int k = 0; k < n; ++k) {
      for (int r = bottom; r > top; --r) {
        for (int c = 0; c < cols_; ++c) Cell(r, c) = Cell(r - 1, c);
      }
      for (int c = 0; c < cols_; ++c) Cell(top, c) = Fill();
    }
  }

  void LineFeed() {
    if (row_ == bottom_) {
      ScrollUp(top_, bottom_, 1);
    } else if (row_ < rows_ - 1) {
      ++row_;
    }
  }

  void Put(char32_t ch) {
    if (pending_) {
      col_ = 0;
      LineFeed();
      pending_ = false;
    }
    Glyph g = pen_;
    g.ch = ch;
    Cell(row_, col_) = g;
    if (col_ < cols_ - 1) {
      ++col_;
    } else if (xenl_) {
      pending_ = true;
    } else if (am_) {
      col_ = 0;
      LineFeed();
    }
  }

  void MoveTo(int row, int col) {
    row_ = std::clamp(row, 0, rows_ - 1);
    col_ = std::clamp(col, 0, cols_ - 1);
    pending_ = false;
  }

  void Sgr(const std::vector<int>& ps) {
    if (ps.empty()) pen_ = Glyph{};
    for (size_t i = 0; i < ps.size(); ++i) {
      int v = ps[i];
      if (v == 0)
        pen_ = Glyph{};
      else if (v == 1)
        pen_.bold = true;
      else if (v == 4)
        pen_.underline = true;
      else if (v == 7)
        pen_.reverse = true;
      else if (v == 22)
        pen_.bold = false;
      else if (v == 24)
        pen_.underline = false;
      else if (v == 27)
        pen_.reverse = false;
      else if (v >= 30 && v <= 37)
        pen_.fg = v - 30;
      else if (v == 39)
        pen_.fg = -1;
      else if (v >= 40 && v <= 47)
        pen_.bg = v - 40;
      else if (v == 49)
        pen_.bg = -1;
      else if (v >= 90 && v <= 97)
        pen_.fg = v - 90 + 8;
      else if (v >= 100 && v <= 107)
        pen_.bg = v - 100 + 8;
      else if ((v == 38 || v == 48) && i + 2 < ps.size() && ps[i + 1] == 5) {
        (v == 38 ? pen_.fg : pen_.bg) = ps[i + 2];
        i += 2;
      }
    }
  }

  void Csi(char priv, char inter, const std::vector<int>& ps, char final) {
    auto arg = [&](size_t i, int def) { return i < ps.size() && ps[i] > 0 ? ps[i] : def; };
    if (inter == ' ' && final == 'q') {
      style_ = arg(0, 1);
      return;
    }
    if (priv == '?') {
      for (int v : ps) {
        if (v == 25) visible_ = final == 'h';
        if (v == 12 && final == 'l' && style_ % 2 == 1) ++style_;  // blinking off
      }
      return;
    }
    switch (final) {
      case 'H':
      case 'f': MoveTo(arg(0, 1) - 1, arg(1, 1) - 1); break;
      case 'G': MoveTo(row_, arg(0, 1) - 1); break;
      case 'd': MoveTo(arg(0, 1) - 1, col_); break;
      case 'A': MoveTo(row_ - arg(0, 1), col_); break;
      case 'B': MoveTo(row_ + arg(0, 1), col_); break;
      case 'C': MoveTo(row_, col_ + arg(0, 1)); break;
      case 'D': MoveTo(row_, col_ - arg(0, 1)); break;
      case '@': {
        int n = arg(0, 1);
        for (int c = cols_ - 1; c >= col_; --c)
          Cell(row_, c) = c - n >= col_ ? Cell(row_, c - n) : Fill();
        pending_ = false;
        break;
      }
      case 'P': {
        int n = arg(0, 1);
        for (int c = col_; c < cols_; ++c)
          Cell(row_, c) = c + n < cols_ ? Cell(row_, c + n) : Fill();
        pending_ = false;
        break;
      }
      case 'J':
        for (int r = row_; r < rows_; ++r) {
          for (int c = r == row_ ? col_ : 0; c < cols_; ++c) Cell(r, c) = Fill();
        }
        break;
      case 'K':
        for (int c = col_; c < cols_; ++c) Cell(row_, c) = Fill();
        break;
      case 'm': Sgr(ps); break;
      case 'r':
        top_ = arg(0, 1) - 1;
        bottom_ = arg(1, rows_) - 1;
        MoveTo(0, 0);
        break;
      case 'S': ScrollUp(top_, bottom_, arg(0, 1)); break;
      case 'T': ScrollDown(top_, bottom_, arg(0, 1)); break;
      default: break;  // modes (34h, 4l) and the rest change nothing drawn
    }
  }

  size_t Step(std::string_view b, size_t i) {
    unsigned char c = static_cast<unsigned char>(b[i]);
    if (c == 0x1b) {
      if (i + 1 >= b.size()) return i + 1;
      char next = b[i + 1];
      if (next == '[') {
        size_t j = i + 2;
        char priv = 0, inter = 0;
        if (j < b.size() && (b[j] == '?' || b[j] == '>')) priv = b[j++];
        std::vector<int> ps;
        int v = -1;
        for (; j < b.size(); ++j) {
          char d = b[j];
          if (d >= '0' && d <= '9') {
            v = (v < 0 ? 0 : v * 10) + (d - '0');
          } else if (d == ';') {
            ps.push_back(v < 0 ? 0 : v);
            v = -1;
          } else if (d >= 0x20 && d <= 0x2f) {
            inter = d;
          } else {
            break;
          }
        }
        if (v >= 0) ps.push_back(v);
        if (j < b.size()) Csi(priv, inter, ps, b[j]);
        return j + 1;
      }
      if (next == 'M') {
        if (row_ == top_) {
          ScrollDown(top_, bottom_, 1);
        } else {
          MoveTo(row_ - 1, col_);
        }
        return i + 2;
      }
      if (next == 'D') {
        LineFeed();
        return i + 2;
      }
      if (next == '(' || next == ')') return i + 3;
      return i + 2;
    }
    if (c == '\r') {
      col_ = 0;
      pending_ = false;
      return i + 1;
    }
    if (c == '\n') {
      LineFeed();
      pending_ = false;
      return i + 1;
    }
    if (c == '\b') {
      MoveTo(row_, col_ - 1);
      return i + 1;
    }
    if (c == '\a') {
      ++bells_;
      return i + 1;
    }
    if (c < 0x20) return i + 1;  // SI, SO
    // A glyph in UTF-8; a byte of none shows as the replacement character, which no cell
    // of the screen holds.
    const text::Utf8Char u = text::DecodeUtf8Char(b.substr(i));
    Put(u.valid ? u.code : U'\uFFFD');
    return i + u.length;
  }

  int cols_, rows_;
  bool am_, xenl_;
  std::vector<Glyph> grid_;
  int row_ = 0, col_ = 0;
  bool pending_ = false;
  Glyph pen_;
  int top_ = 0, bottom_;
  bool visible_ = true;
  int style_ = 1;
  int bells_ = 0;
};

// A terminfo entry set up for the test, given back at the end.
class Terminfo {
 public:
  explicit Terminfo(const char* name) {
    int error = 0;
    ok_ = setupterm(name, -1, &error) == OK;
  }
  ~Terminfo() {
    if (ok_) del_curterm(cur_term);
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

struct TermSize {
  const char* term;
  int cols;
  int rows;
};

console::ScreenImage BlankImage() {
  console::ScreenImage image{};
  image.cells.fill({' ', 0x07});
  image.col = 1;
  image.row = 1;
  image.shape = console::CursorShape::Normal;
  return image;
}

console::ScreenCell& At(console::ScreenImage& image, int row, int col) {
  return image.cells[static_cast<size_t>((row - 1) * console::ScreenWidth + (col - 1))];
}

class Painting {
 public:
  Painting(const TermSize& s, const char* style = nullptr)
      : setup_(s), painter_(std::make_unique<console::TermPainter>()) {
    console::OutputCaps caps = console::OutputCapsOfTerminal();
    if (style != nullptr) caps.style = style;
    caps_ = caps;
    console::ColourCaps colours = console::TerminalColours();
    console::PainterStart(*painter_, caps, console::ColourModeFits(caps, colours), colours, s.cols,
                          s.rows);
    emulator_ = std::make_unique<Emulator>(s.cols, s.rows, caps.am, caps.xenl);
  }

  // Paints the image and plays the bytes; returns them.
  std::string Paint(const console::ScreenImage& image) {
    console::PaintScreen(*painter_, *scratch_, image);
    std::string out = painter_->out;
    painter_->out.clear();
    emulator_->Feed(out);
    return out;
  }

  // The emulated screen shows the image: every cell in its glyph and colours, blanks in the
  // default colours right of and below it, the cursor in its place and state.
  void ExpectShows(const console::ScreenImage& image, const std::string& step) const {
    const Emulator& e = *emulator_;
    for (int r = 0; r < setup_.rows; ++r) {
      for (int c = 0; c < setup_.cols; ++c) {
        Glyph want;
        if (r < console::ScreenHeight && c < console::ScreenWidth) {
          console::ScreenCell cell = image.cells[static_cast<size_t>(r * console::ScreenWidth + c)];
          const console::Pen& pen = painter_->pens[cell.attr];
          want = {
              text::Cp437ToUnicode(cell.ch), pen.fg, pen.bg, pen.bold, pen.reverse, pen.underline};
        }
        const Glyph& got = e.At(r, c);
        if (!(got == want)) {
          ADD_FAILURE() << setup_.term << " " << setup_.cols << "x" << setup_.rows << " " << step
                        << ": cell " << c + 1 << "," << r + 1 << " shows U+" << std::hex
                        << static_cast<uint32_t>(got.ch) << " " << std::dec << got.fg << "/"
                        << got.bg << (got.bold ? " bold" : "") << (got.reverse ? " reverse" : "")
                        << ", wanted U+" << std::hex << static_cast<uint32_t>(want.ch) << " "
                        << std::dec << want.fg << "/" << want.bg << (want.bold ? " bold" : "")
                        << (want.reverse ? " reverse" : "");
          return;
        }
      }
    }
    EXPECT_EQ(e.Row(), image.row - 1) << step;
    EXPECT_EQ(e.Col(), image.col - 1) << step;
    if (caps_.civis != nullptr) {
      EXPECT_EQ(e.Visible(), image.shape != console::CursorShape::Hidden) << step;
    }
  }

  const Emulator& emulator() const { return *emulator_; }

 private:
  TermSize setup_;
  console::OutputCaps caps_;
  std::unique_ptr<console::TermPainter> painter_;
  console::PainterScratchPtr scratch_ = console::MakePainterScratch();
  std::unique_ptr<Emulator> emulator_;
};

// The control sequences ESC [ digits-and-semicolons final in out.
int CountCsi(std::string_view out, char final) {
  int n = 0;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] != '\033' || out[i + 1] != '[') continue;
    size_t j = i + 2;
    while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
    if (j < out.size() && out[j] == final) ++n;
  }
  return n;
}

// One random change of the image, as the programs make them; its name.
std::string Change(console::ScreenImage& image, std::mt19937& rng) {
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  static constexpr uint8_t Attrs[] = {0x07, 0x17, 0x71, 0x1F, 0x70, 0x0F, 0x1E, 0x4E, 0x01, 0x09};
  static constexpr uint8_t Chars[] = {'a', 'b', 'x', ' ', '1', 205, 176, 130, 225, 0, 255, 1, 219};
  auto attr = [&] { return Attrs[pick(0, sizeof Attrs - 1)]; };
  auto ch = [&] { return Chars[pick(0, sizeof Chars - 1)]; };
  // Most changes stay in an editor-like window of columns 1..78, where a shift leaves the
  // two columns right of it as they were.
  const int right = pick(0, 3) == 0 ? console::ScreenWidth : 78;
  const int row = pick(1, console::ScreenHeight);
  switch (pick(0, 9)) {
    case 0:
    case 1: {  // text
      int col = pick(1, console::ScreenWidth), n = pick(1, 12);
      uint8_t a = attr();
      for (int c = col; c < col + n && c <= console::ScreenWidth; ++c)
        At(image, row, c) = {ch(), a};
      return "text";
    }
    case 2:
    case 3: {  // a character typed into a line, the rest of it moving right
      int col = pick(1, right), n = pick(1, 3);
      for (int c = right; c >= col + n; --c) At(image, row, c) = At(image, row, c - n);
      for (int c = col; c < col + n && c <= right; ++c)
        At(image, row, c) = {ch(), At(image, row, c).attr};
      image.row = static_cast<uint8_t>(row);
      image.col = static_cast<uint8_t>(std::min(col + n, console::ScreenWidth));
      return "insert";
    }
    case 4:
    case 5: {  // characters deleted, the rest moving left
      int col = pick(1, right), n = pick(1, 3);
      console::ScreenCell fill{' ', At(image, row, right).attr};
      for (int c = col; c <= right; ++c)
        At(image, row, c) = c + n <= right ? At(image, row, c + n) : fill;
      image.row = static_cast<uint8_t>(row);
      image.col = static_cast<uint8_t>(col);
      return "delete";
    }
    case 6: {  // a region of rows moving up or down
      int top = pick(1, console::ScreenHeight - 1), bottom = pick(top + 1, console::ScreenHeight),
          n = pick(1, 3);
      bool down = pick(0, 1) == 1;
      uint8_t a = attr();
      for (int k = 0; k < n; ++k) {
        for (int i = 0; i < bottom - top; ++i) {
          int r = down ? bottom - i : top + i;
          int from = down ? r - 1 : r + 1;
          for (int c = 1; c <= right; ++c) At(image, r, c) = At(image, from, c);
        }
        for (int c = 1; c <= right; ++c) At(image, down ? top : bottom, c) = {' ', a};
      }
      return "scroll";
    }
    case 7: {  // a whole row
      uint8_t a = attr();
      for (int c = 1; c <= console::ScreenWidth; ++c) At(image, row, c) = {' ', a};
      return "row";
    }
    case 8: {
      static constexpr console::CursorShape Shapes[] = {
          console::CursorShape::Normal, console::CursorShape::Fat, console::CursorShape::Block,
          console::CursorShape::Hidden};
      image.shape = Shapes[pick(0, 3)];
      return "shape";
    }
    default:
      image.row = static_cast<uint8_t>(row);
      image.col = static_cast<uint8_t>(pick(1, console::ScreenWidth));
      return "cursor";
  }
}

TEST(TerminalOutput, RandomScreensAreShownExactly) {
  const TermSize setups[] = {
      {"xterm-256color", 80, 25}, {"xterm-256color", 132, 43}, {"tmux-256color", 80, 25},
      {"screen", 81, 26},         {"vt220", 80, 25},           {"linux", 80, 25},
      {"ansi", 80, 25},           {"vt100", 80, 25},           {"xterm-256color", 600, 30},
  };
  for (const TermSize& s : setups) {
    Terminfo info(s.term);
    if (!info.ok()) {
      ADD_FAILURE() << "no terminfo entry " << s.term;
      continue;
    }
    Painting painting(s, "\033[%p1%d q");
    console::ScreenImage image = BlankImage();
    std::mt19937 rng(20240611);
    painting.Paint(image);
    painting.ExpectShows(image, "start");
    int inserts = 0, deletes = 0, scrolls = 0;
    for (int step = 0; step < 400 && !::testing::Test::HasFailure(); ++step) {
      std::string what = Change(image, rng);
      if (step % 3 != 0) what += " + " + Change(image, rng);
      std::string out = painting.Paint(image);
      painting.ExpectShows(image, "step " + std::to_string(step) + " (" + what + ")");
      EXPECT_EQ(painting.Paint(image), "") << "a push without a change writes nothing";
      inserts += CountCsi(out, '@');
      deletes += CountCsi(out, 'P');
      scrolls += CountCsi(out, 'r');
    }
    if (std::string_view(s.term) == "xterm-256color" && s.cols == 80) {
      // The changes took every way the painter has.
      EXPECT_GT(inserts, 10);
      EXPECT_GT(deletes, 10);
      EXPECT_GT(scrolls, 10);
    }
  }
}

TEST(TerminalOutput, CursorShapesFollowTheKit) {
  Terminfo info("xterm-256color");
  ASSERT_TRUE(info.ok());
  Painting painting({"xterm-256color", 80, 25}, "\033[%p1%d q");
  console::ScreenImage image = BlankImage();
  painting.Paint(image);
  struct Case {
    console::CursorShape shape;
    int style;  // DECSCUSR
    bool visible;
  };
  const Case cases[] = {{console::CursorShape::Fat, 1, true},
                        {console::CursorShape::Block, 2, true},
                        {console::CursorShape::Hidden, 2, false},
                        {console::CursorShape::Fat, 1, true},
                        {console::CursorShape::Normal, 3, true}};
  for (const Case& c : cases) {
    image.shape = c.shape;
    painting.Paint(image);
    EXPECT_EQ(painting.emulator().Visible(), c.visible) << static_cast<int>(c.shape);
    if (c.visible) {
      EXPECT_EQ(painting.emulator().Style(), c.style) << static_cast<int>(c.shape);
    }
  }
  // A shape change alone, with the cursor shown, is the style sequence alone.
  image.shape = console::CursorShape::Fat;
  EXPECT_EQ(painting.Paint(image), "\033[1 q");
}

// The bytes of one keystroke in a memo window (columns 1..78 of a row in 0x17, the two
// columns right of it in 0x07), as the typing in the editor produces them.
TEST(TerminalOutput, OneKeystrokeTakesFewBytes) {
  for (const char* term : {"xterm-256color", "tmux-256color"}) {
    Terminfo info(term);
    ASSERT_TRUE(info.ok()) << term;
    Painting painting({term, 80, 25}, "\033[%p1%d q");
    console::ScreenImage image = BlankImage();
    for (int c = 1; c <= 78; ++c)
      At(image, 12, c) = {static_cast<uint8_t>(c <= 45 ? 'a' + c % 26 : ' '), 0x17};
    image.row = 12;
    image.col = 46;
    painting.Paint(image);

    // At the line's end: the character, after the first one its colours too; then the
    // character alone.
    At(image, 12, 46) = {'x', 0x17};
    image.col = 47;
    EXPECT_LE(painting.Paint(image).size(), 16u) << term;
    At(image, 12, 47) = {'y', 0x17};
    image.col = 48;
    EXPECT_EQ(painting.Paint(image), "y") << term;
    painting.ExpectShows(image, "typed at the end");
    // Backspace there: back, a blank, back.
    At(image, 12, 47) = {' ', 0x17};
    image.col = 47;
    EXPECT_EQ(painting.Paint(image), "\b \b") << term;
    painting.ExpectShows(image, "backspace at the end");

    // In the middle with 30 characters after it, and taken back.
    image.col = 16;
    painting.Paint(image);
    for (int c = 78; c > 16; --c) At(image, 12, c) = At(image, 12, c - 1);
    At(image, 12, 16) = {'x', 0x17};
    image.col = 17;
    std::string typed = painting.Paint(image);
    EXPECT_LE(typed.size(), 48u) << term;
    EXPECT_NE(typed.find("\033[1@"), std::string::npos) << "the insert-character capability";
    painting.ExpectShows(image, "typed mid-line");
    for (int c = 16; c < 78; ++c) At(image, 12, c) = At(image, 12, c + 1);
    At(image, 12, 78) = {' ', 0x17};
    image.col = 16;
    EXPECT_LE(painting.Paint(image).size(), 48u) << term;
    painting.ExpectShows(image, "deleted mid-line");
  }
}

// After an insert-character the painter knows nothing of the cells it brought in: each
// is written again, even where the cell there before the shift equals its target, and
// blanks wanted in the default colours are written so when the shift ran under another
// pen (a terminal fills inserted cells with the pen in force).
TEST(TerminalOutput, CellsAnInsertBringsInAreWrittenAgain) {
  Terminfo info("xterm-256color");
  ASSERT_TRUE(info.ok());
  const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz";
  const struct {
    const char* what;
    std::string inserted;  // at column 2, the rest of the row moving right
    uint8_t penBefore;     // the attribute row 1 is painted with first, in the same push
  } cases[] = {
      // Column 3 held 'c' before and wants 'c' after: only its stale value matches.
      {"a stale cell equal to its target", "Xc", 0x07},
      {"default blanks brought in under a coloured pen", "  ", 0x4E},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Painting painting({"xterm-256color", 80, 25});
    console::ScreenImage image = BlankImage();
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
      At(image, 2, i + 1) = {static_cast<uint8_t>(text[static_cast<size_t>(i)]), 0x07};
    }
    painting.Paint(image);
    At(image, 1, 1) = {'#', c.penBefore};
    const std::string row = text.substr(0, 1) + c.inserted + text.substr(1);
    for (int i = 0; i < static_cast<int>(row.size()) && i < console::ScreenWidth; ++i) {
      At(image, 2, i + 1) = {static_cast<uint8_t>(row[static_cast<size_t>(i)]), 0x07};
    }
    const std::string out = painting.Paint(image);
    EXPECT_EQ(CountCsi(out, '@'), 1) << "the painter did not shift the row";
    painting.ExpectShows(image, c.what);
  }
}

TEST(TerminalOutput, BellAndAttributesOff) {
  Terminfo info("xterm-256color");
  ASSERT_TRUE(info.ok());
  console::TermPainter p{};
  console::OutputCaps caps = console::OutputCapsOfTerminal();
  console::PainterStart(p, caps, true, console::TerminalColours(), 80, 25);
  console::PaintBell(p);
  EXPECT_EQ(p.out, "\a");
  p.out.clear();
  console::PaintAttributesOff(p);  // nothing known of the attributes yet: sgr0
  EXPECT_EQ(p.out, "\033(B\033[m");
  p.out.clear();
  console::PaintAttributesOff(p);  // now known to be off
  EXPECT_EQ(p.out, "");
}

}  // namespace
