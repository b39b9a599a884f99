// The virtual screen. Output changes cells only; the backend is asked to show them
// before every wait, so a message is on the terminal while the program pauses.
#include "console/screen_kit.h"

#include <cassert>
#include <cstdio>

#include "console/backend.h"

// The single screen that the Kit functions share: output changes its cells and cursor, and the
// push and key test calls hand it to the backend. KitStart gives it its starting state.
ScreenKit Kit;

namespace {

constexpr uint8_t Blank = ' ';

// Gives a reference into Kit, so assigning to it changes the screen but does not count as a
// change; callers follow with Touch.
ScreenCell& CellAt(int col, int row) {
  assert(col >= 1 && col <= ScreenWidth && row >= 1 && row <= ScreenHeight);
  return Kit.cells[CellIndex(col, row)];
}

void Touch() { ++Kit.changes; }

// Checked after each byte of output, so a cursor that leaves the screen is caught at the byte that
// moved it.
void CheckCursor() {
  assert(Kit.col >= 1 && Kit.col <= ScreenWidth);
  assert(Kit.row >= 1 && Kit.row <= ScreenHeight);
}

// Moves the cursor one row down, scrolling the screen at the bottom.
void LineFeed() {
  if (Kit.row < ScreenHeight) {
    ++Kit.row;
  } else {
    // Only the contents move; Kit.row remains 25.
    KitScrollRect(1, 1, ScreenWidth, ScreenHeight, 1);
  }
}

// Bytes 7, 8, 10 and 13 act and leave no character; other bytes fill a cell and advance. The
// change count goes up in each case, even for the bell or a backspace in column 1.
void PutAtCursor(uint8_t ch) {
  switch (ch) {
    case 7: BackendBell(); break;
    case 8:
      if (Kit.col > 1) --Kit.col;
      break;
    case 10: LineFeed(); break;
    case 13: Kit.col = 1; break;
    default:
      CellAt(Kit.col, Kit.row) = {ch, Kit.textAttr};
      if (Kit.col < ScreenWidth) {
        ++Kit.col;
      } else {
        // Filling column 80 moves on immediately, so text of exactly 80 characters from column 1
        // leaves the cursor on the next row, and a KitWriteLn after it leaves an empty row.
        Kit.col = 1;
        LineFeed();
      }
      break;
  }
  Touch();
  CheckCursor();
}

}  // namespace

void KitStart() {
  Kit.cells.fill({Blank, 0x07});
  Kit.col = 1;
  Kit.row = 1;
  Kit.shape = CursorShape::Normal;
  Kit.textAttr = 0x07;
  Kit.startupAttr = 0x07;
  Kit.videoMode = VideoModeColour;
  Kit.changes = 0;
  // The defaults are in place before the backend gets Kit; afterwards only the change count is
  // raised.
  BackendStart(Kit);
  Touch();
}

void KitStop() { BackendStop(Kit); }

void KitClearScreen() {
  // Uses the current attribute, so a caller wanting another background calls KitSetAttr first.
  Kit.cells.fill({Blank, Kit.textAttr});
  Kit.col = 1;
  Kit.row = 1;
  Touch();
}

void KitGotoXY(int col, int row) {
  // Both coordinates are tested before either is stored, so a bad row does not leave the cursor
  // with a new column.
  if (col < 1 || col > ScreenWidth || row < 1 || row > ScreenHeight) return;
  Kit.col = static_cast<uint8_t>(col);
  Kit.row = static_cast<uint8_t>(row);
  Touch();
}

int KitWhereX() { return Kit.col; }
int KitWhereY() { return Kit.row; }
// Affects later writes, clears and scrolls; cells already drawn keep their attribute.
void KitSetAttr(uint8_t attr) { Kit.textAttr = attr; }
uint8_t KitAttr() { return Kit.textAttr; }
uint8_t KitVideoMode() { return Kit.videoMode; }

void KitWrite(std::string_view text) {
  for (char c : text) PutAtCursor(static_cast<uint8_t>(c));
}

void KitWriteChar(uint8_t ch) { PutAtCursor(ch); }

void KitWriteLn() {
  // Byte 10 alone would keep the column, so byte 13 is needed to reach column 1.
  PutAtCursor(13);
  PutAtCursor(10);
}

void KitClearToRowEnd() {
  // Covers column 80 without passing through PutAtCursor, so the cursor neither moves nor wraps.
  for (int col = Kit.col; col <= ScreenWidth; ++col) CellAt(col, Kit.row) = {Blank, Kit.textAttr};
  Touch();
}

void KitWriteNumber(long long value, int width) {
  char digits[32];
  int n = std::snprintf(digits, sizeof digits, "%*lld", width, value);
  if (n > 0) KitWrite(std::string_view(digits, static_cast<size_t>(n)));
}

void KitFastWrite(std::string_view text, int row, int col, uint8_t attr) {
  if (row < 1 || row > ScreenHeight || col < 1) return;
  for (char c : text) {
    // From column 79, "abc" places a and b and drops c. A start beyond column 80 writes nothing.
    if (col > ScreenWidth) break;
    CellAt(col, row) = {static_cast<uint8_t>(c), attr};
    ++col;
  }
  Touch();
}

void KitPutCell(int row, int col, uint8_t ch, uint8_t attr) {
  if (row < 1 || row > ScreenHeight || col < 1 || col > ScreenWidth) return;
  CellAt(col, row) = {ch, attr};
  Touch();
}

// Returns a copy. Unlike KitPutCell, it does not quietly ignore a position off the screen: CellAt
// asserts.
ScreenCell KitCell(int col, int row) { return CellAt(col, row); }

void KitScrollRect(int left, int top, int right, int bottom, int lines) {
  if (left < 1) left = 1;
  if (top < 1) top = 1;
  if (right > ScreenWidth) right = ScreenWidth;
  if (bottom > ScreenHeight) bottom = ScreenHeight;
  if (left > right || top > bottom || lines == 0) return;
  int height = bottom - top + 1;
  int n = lines > 0 ? lines : -lines;
  // Keeps the distance within the rectangle: 40 lines in a rectangle 10 rows high becomes 10,
  // which blanks it.
  if (n > height) n = height;
  if (lines > 0) {
    for (int r = top; r <= bottom; ++r) {
      for (int c = left; c <= right; ++c) {
        // The row test comes first, so CellAt is not asked for a row below the rectangle; those
        // rows become blanks.
        CellAt(c, r) = r + n <= bottom ? CellAt(c, r + n) : ScreenCell{Blank, Kit.textAttr};
      }
    }
  } else {
    // Runs from the bottom because each row is copied from one above it; from the top, the first
    // rows would be repeated downwards.
    for (int r = bottom; r >= top; --r) {
      for (int c = left; c <= right; ++c) {
        CellAt(c, r) = r - n >= top ? CellAt(c, r - n) : ScreenCell{Blank, Kit.textAttr};
      }
    }
  }
  Touch();
}

void KitPush() { BackendPush(Kit, PushWhen::Now); }

// Hands over Kit without pushing first, leaving it to the backend whether to show it during the
// test.
bool KitKeyPressed() { return BackendKeyTest(Kit); }

bool KitPushDue() { return BackendPushDue(); }

void KitWaitKey() {
  BackendPush(Kit, PushWhen::BeforeRead);
  BackendWaitKey();
}

Key KitReadKey() {
  BackendPush(Kit, PushWhen::BeforeRead);
  return BackendReadKey();
}

void KitDelay(int ms) {
  // The push precedes the wait so that what was drawn is handed over before the pause, not after
  // it.
  BackendPush(Kit, PushWhen::Now);
  BackendDelay(ms);
}

void KitTone(int hz, int ms) {
  BackendPush(Kit, PushWhen::Now);
  BackendTone(hz, ms);
}

void KitSetCursorShape(CursorShape shape) {
  Kit.shape = shape;
  Touch();
}

CursorShape KitCursorShape() { return Kit.shape; }

CursorState KitSaveCursor() { return {Kit.col, Kit.row, Kit.shape}; }

void KitRestoreCursor(CursorState state) {
  // Goes through the range check, so a state with column or row 0 leaves the cursor where it is
  // and changes only the shape.
  KitGotoXY(state.col, state.row);
  KitSetCursorShape(state.shape);
}
