// The window: drawing lines (control characters as letters), scrolling, moving the
// window over the text and keeping the cursor column visible.
//
// Window row top + k shows line topLine + k; every row shows the columns colOffset + 1
// to colOffset + width of its line, so all rows share one horizontal offset. After
// RefreshWindow: 1 <= topLine <= curLine <= topLine + (bottom - top),
// curLine <= lineCount, colOffset < curCol <= colOffset + width, and curCol is at most
// maxLineLength + 1 or the current line's length + 1, whichever is more (255 at most).
#include <algorithm>
#include <array>
#include <cassert>

#include "console/screen.h"
#include "editor/memo_internal.h"

namespace editor {

namespace {

const EditorWindow& Window(const MemoEditor& ed) { return ed.settings.window; }
int WindowWidth(const MemoEditor& ed) { return Window(ed).right - Window(ed).left + 1; }
int WindowHeight(const MemoEditor& ed) { return Window(ed).bottom - Window(ed).top + 1; }

// Lines first .. last, the current one in its edited state, the others from the buffer.
void DrawLines(MemoWork& w, int first, int last) {
  MemoEditor& ed = *w.ed;
  for (int n = first; n <= last; ++n) {
    if (n == ed.curLine) {
      DrawMemoLine(ed, console::TextView(w.line), n);
    } else {
      // As the line is copied out: a line past 255 bytes shows its first 255.
      DrawMemoLine(ed, LineView(ed, n).substr(0, console::ShortTextCapacity), n);
    }
  }
}

}  // namespace

void WriteWithControls(console::Screen& screen, std::string_view text, int row, int col,
                       uint8_t textAttr, uint8_t controlAttr) {
  // Runs of ordinary characters go to the screen whole: most lines hold no control
  // character at all.
  auto isControl = [](char c) { return static_cast<uint8_t>(c) < 32; };
  while (!text.empty()) {
    size_t run = 0;
    while (run < text.size() && !isControl(text[run])) ++run;
    if (run > 0) {
      screen.FastWrite(text.substr(0, run), row, col, textAttr);
    } else {
      screen.PutCell(row, col, static_cast<uint8_t>(text[0] + 64), controlAttr);
      run = 1;
    }
    text.remove_prefix(run);
    col += static_cast<int>(run);
  }
}

void DrawMemoLine(const MemoEditor& ed, std::string_view text, int n) {
  const EditorWindow& win = Window(ed);
  int row = win.top + n - ed.topLine;
  if (row < win.top || row > win.bottom) return;
  int width = WindowWidth(ed);
  if (width > console::ScreenWidth)
    width = console::ScreenWidth;  // a window wider than the screen is cut
  std::array<char, console::ScreenWidth> cells;
  for (int i = 0; i < width; ++i) {
    const int c = ed.colOffset + i;
    const auto at = static_cast<size_t>(c);
    cells[static_cast<size_t>(i)] = at < text.size() ? text[at] : ' ';
  }
  std::string_view shown(cells.data(), static_cast<size_t>(width));
  const EditorSettings& s = ed.settings;
  if (s.controlAttribute == s.textAttribute) {
    ed.screen->FastWrite(shown, row, win.left, s.textAttribute);
  } else {
    WriteWithControls(*ed.screen, shown, row, win.left, s.textAttribute, s.controlAttribute);
  }
}

void DrawCurrentLine(MemoWork& w) { DrawMemoLine(*w.ed, console::TextView(w.line), w.ed->curLine); }

void DrawWindow(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  DrawLines(w, ed.topLine, ed.topLine + WindowHeight(ed) - 1);
  w.redrawAll = false;
}

void ScrollLines(MemoWork& w, int n) {
  MemoEditor& ed = *w.ed;
  const EditorWindow& win = Window(ed);
  int height = WindowHeight(ed);
  int top = ed.topLine + n;
  assert(n != 0 && top >= 1 && top <= ed.lineCount);
  if (n >= height || -n >= height) {
    // Nothing of the window would stay: draw it whole.
    ed.topLineStart = LineStart(ed, top);
    ed.topLine = top;
    DrawWindow(w);
    return;
  }
  console::Screen& screen = *ed.screen;
  uint8_t attr = screen.Attr();
  screen.SetAttr(ed.settings.textAttribute);
  screen.ScrollRect(win.left, win.top, win.right, win.bottom, n);
  ed.topLineStart = LineStart(ed, top);
  ed.topLine = top;
  if (n < 0) {
    DrawLines(w, top, top - n - 1);
  } else {
    DrawLines(w, top + height - n, top + height - 1);
  }
  screen.SetAttr(attr);
}

void SetTopLine(MemoWork& w, int n) {
  MemoEditor& ed = *w.ed;
  if (n > ed.lineCount) n = ed.lineCount;
  if (n < 1) n = 1;
  StoreLine(w, true);
  ed.topLineStart = LineStart(ed, n);
  ed.topLine = n;
  DrawWindow(w);
}

void GotoLine(MemoWork& w, int n, bool tidy) {
  MemoEditor& ed = *w.ed;
  if (n > ed.lineCount) n = ed.lineCount;
  if (n < 1) n = 1;
  StoreLine(w, tidy);
  int bottom = ed.topLine + WindowHeight(ed) - 1;
  if (n < ed.topLine) {
    ScrollLines(w, n - ed.topLine);
  } else if (n > bottom) {
    ScrollLines(w, n - bottom);
  }
  LoadLine(w, n);
}

void RefreshWindow(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  // Past the end of a line only as far as typing could make it; along a longer one to
  // its end.
  const int lastCol = std::min(std::max(ed.settings.maxLineLength, int{w.line.len}) + 1,
                               console::ShortTextCapacity);
  if (ed.curCol > lastCol) ed.curCol = lastCol;
  int width = WindowWidth(ed);
  if (ed.curCol > ed.colOffset + width) {
    ed.colOffset = ed.curCol - width;
    DrawWindow(w);
  } else if (ed.curCol < ed.colOffset + 1) {
    ed.colOffset = ed.curCol - 1;
    DrawWindow(w);
  } else if (w.redrawAll) {
    DrawWindow(w);
  } else {
    DrawCurrentLine(w);
  }
  const EditorWindow& win = Window(ed);
  ed.screen->GotoXY(win.left + ed.curCol - 1 - ed.colOffset, win.top + ed.curLine - ed.topLine);
}

void CheckLineCount(MemoWork& w) {
  if (w.ed->lineCount > w.ed->settings.maxLines) {
    DrawWindow(w);
    ReportMemoError(*w.ed, MemoError::TooManyLines);
  }
}

}  // namespace editor
