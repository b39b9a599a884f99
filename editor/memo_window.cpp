// The window: drawing lines (control characters as letters), scrolling, moving the
// window over the text and keeping the cursor column visible.
//
// Window row WinTop + k shows line TopLine + k; every row shows the columns ColOffset + 1
// to ColOffset + width of its line, so all rows share one horizontal offset. After
// RefreshWindow: 1 <= TopLine <= CurLine <= TopLine + (WinBottom - WinTop),
// CurLine <= LineCount, ColOffset < CurCol <= ColOffset + width, CurCol <= MaxLineLength + 1.
#include <array>
#include <cassert>

#include "console/screen_kit.h"
#include "editor/memo_internal.h"

namespace {

int WindowWidth(const MemoEditor& ed) { return ed.WinRight - ed.WinLeft + 1; }
int WindowHeight(const MemoEditor& ed) { return ed.WinBottom - ed.WinTop + 1; }

// Lines first .. last, the current one from LineBuffer, the others from the buffer.
void DrawLines(MemoWork& w, int first, int last) {
  MemoEditor& ed = *w.Ed;
  ShortText line;
  for (int n = first; n <= last; ++n) {
    if (n == ed.CurLine) {
      DrawMemoLine(ed, w.LineBuffer, n);
    } else {
      GetMemoLine(ed, line, static_cast<int16_t>(n));
      DrawMemoLine(ed, line, n);
    }
  }
}

}  // namespace

void WriteWithControls(std::string_view text, int row, int col, uint8_t textAttr,
                       uint8_t controlAttr) {
  for (char c : text) {
    auto b = static_cast<uint8_t>(c);
    if (b < 32) {
      KitPutCell(row, col, static_cast<uint8_t>(b + 64), controlAttr);
    } else {
      KitPutCell(row, col, b, textAttr);
    }
    ++col;
  }
}

void DrawMemoLine(const MemoEditor& ed, const ShortText& text, int n) {
  int row = ed.WinTop + n - ed.TopLine;
  if (row < ed.WinTop || row > ed.WinBottom) return;
  int width = WindowWidth(ed);
  if (width > ScreenWidth) width = ScreenWidth;  // a window wider than the screen is cut
  std::array<char, ScreenWidth> cells;
  for (int i = 0; i < width; ++i) {
    int c = ed.ColOffset + i;
    cells[static_cast<size_t>(i)] = c < text.len ? text.data[static_cast<size_t>(c)] : ' ';
  }
  std::string_view shown(cells.data(), static_cast<size_t>(width));
  if (ed.ControlAttribute == ed.TextAttribute) {
    KitFastWrite(shown, row, ed.WinLeft, ed.TextAttribute);
  } else {
    WriteWithControls(shown, row, ed.WinLeft, ed.TextAttribute, ed.ControlAttribute);
  }
}

void DrawCurrentLine(MemoWork& w) { DrawMemoLine(*w.Ed, w.LineBuffer, w.Ed->CurLine); }

void DrawWindow(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  DrawLines(w, ed.TopLine, ed.TopLine + WindowHeight(ed) - 1);
  w.RedrawAll = false;
}

void ScrollLines(MemoWork& w, int n) {
  MemoEditor& ed = *w.Ed;
  int height = WindowHeight(ed);
  int top = ed.TopLine + n;
  assert(n != 0 && top >= 1 && top <= ed.LineCount);
  if (n >= height || -n >= height) {
    // Nothing of the window would stay: draw it whole.
    ed.TopLinePos = LineStart(ed, static_cast<int16_t>(top));
    ed.TopLine = static_cast<int16_t>(top);
    DrawWindow(w);
    return;
  }
  uint8_t attr = KitAttr();
  KitSetAttr(ed.TextAttribute);
  KitScrollRect(ed.WinLeft, ed.WinTop, ed.WinRight, ed.WinBottom, n);
  ed.TopLinePos = LineStart(ed, static_cast<int16_t>(top));
  ed.TopLine = static_cast<int16_t>(top);
  if (n < 0) {
    DrawLines(w, top, top - n - 1);
  } else {
    DrawLines(w, top + height - n, top + height - 1);
  }
  KitSetAttr(attr);
}

void SetTopLine(MemoWork& w, int n) {
  MemoEditor& ed = *w.Ed;
  if (n > ed.LineCount) n = ed.LineCount;
  if (n < 1) n = 1;
  StoreLine(w, true);
  ed.TopLinePos = LineStart(ed, static_cast<int16_t>(n));
  ed.TopLine = static_cast<int16_t>(n);
  DrawWindow(w);
}

void GotoLine(MemoWork& w, int n, bool tidy) {
  MemoEditor& ed = *w.Ed;
  if (n > ed.LineCount) n = ed.LineCount;
  if (n < 1) n = 1;
  StoreLine(w, tidy);
  int bottom = ed.TopLine + (ed.WinBottom - ed.WinTop);
  if (n < ed.TopLine) {
    ScrollLines(w, n - ed.TopLine);
  } else if (n > bottom) {
    ScrollLines(w, n - bottom);
  }
  LoadLine(w, static_cast<int16_t>(n), tidy);
}

void RefreshWindow(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  if (ed.CurCol > MaxLineLength + 1) ed.CurCol = static_cast<uint8_t>(MaxLineLength + 1);
  int width = WindowWidth(ed);
  if (ed.CurCol > ed.ColOffset + width) {
    ed.ColOffset = static_cast<uint8_t>(ed.CurCol - width);
    DrawWindow(w);
  } else if (ed.CurCol < ed.ColOffset + 1) {
    ed.ColOffset = static_cast<uint8_t>(ed.CurCol - 1);
    DrawWindow(w);
  } else if (w.RedrawAll) {
    DrawWindow(w);
  } else {
    DrawCurrentLine(w);
  }
  KitGotoXY(ed.WinLeft + ed.CurCol - 1 - ed.ColOffset, ed.WinTop + ed.CurLine - ed.TopLine);
}

void CheckLineCount(MemoWork& w) {
  if (w.Ed->LineCount > w.Ed->MaxLines) {
    DrawWindow(w);
    ReportMemoError(*w.Ed, MemoErrorTooManyLines);
  }
}
