// The text-screen kit: a virtual 80 x 25 screen of PC cells (CP437 character and
// attribute), a cursor, the current attribute and the video mode, plus the keyboard,
// delays and sound. Every output operation changes only the cells; the backend
// (terminal or test script, chosen at link time) shows them whenever the program is
// about to wait: a key test, a key read or a delay.
//
// Positions are 1-based columns (1..80) and rows (1..25). The whole screen is the
// output window: a line end on row 25 scrolls the screen up by one row.
//
// Invariants: 1 <= Kit.col <= 80 and 1 <= Kit.row <= 25 after every operation.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/keys.h"

constexpr int ScreenWidth = 80;
constexpr int ScreenHeight = 25;
constexpr std::size_t ScreenCells = std::size_t{ScreenWidth} * ScreenHeight;

// The column a text of length characters starts at so that it stays on its row: column
// itself, or further left when the text would run past column 80 from there.
constexpr int ColumnFitting(int column, std::size_t length) {
  const int last = ScreenWidth + 1 - static_cast<int>(length < ScreenWidth ? length : ScreenWidth);
  return column < last ? column : last;
}

// The index in ScreenKit::cells of the cell at a 1-based column and row.
constexpr std::size_t CellIndex(int col, int row) {
  return static_cast<std::size_t>(row - 1) * ScreenWidth + static_cast<std::size_t>(col - 1);
}

// Video modes the kit reports: 3 is 80-column colour text with 25 lines, 7 monochrome.
constexpr uint8_t VideoModeColour = 3;
constexpr uint8_t VideoModeMono = 7;

enum class CursorShape : uint8_t { Normal, Fat, Block, Hidden };

struct ScreenCell {
  uint8_t ch;    // CP437 character code
  uint8_t attr;  // PC attribute: background in the high nibble, foreground in the low
};

struct CursorState {
  uint8_t col;        // 1-based column
  uint8_t row;        // 1-based row
  CursorShape shape;  // shape at the time it was saved
};

struct ScreenKit {
  std::array<ScreenCell, ScreenCells> cells;  // row-major, (1,1) first
  uint8_t col;                                // cursor column, 1..80
  uint8_t row;                                // cursor row, 1..25
  CursorShape shape;                          // cursor shape
  uint8_t textAttr;     // attribute of every write at the cursor and of clears
  uint8_t startupAttr;  // attribute the kit started with (0x07)
  uint8_t videoMode;    // VideoModeColour or VideoModeMono, set by the backend at start
  uint32_t changes;     // raised by every change of cells or cursor, for the backend
};

extern ScreenKit Kit;

// Starts the backend and resets the screen state: blank cells in 0x07, cursor at 1,1,
// normal shape. The backend sets the video mode.
void KitStart();
// Gives the terminal back. The last screen's text stays readable where the backend can
// manage it (the terminal backend prints its non-blank rows after leaving the screen).
void KitStop();

// Clears the whole screen in the current attribute; cursor to 1,1.
void KitClearScreen();
// Cursor moves; a position off the screen is ignored.
void KitGotoXY(int col, int row);
int KitWhereX();
int KitWhereY();
void KitSetAttr(uint8_t attr);
uint8_t KitAttr();
uint8_t KitVideoMode();

// Console output at the cursor in the current attribute. Byte 7 sounds the bell, 8 moves
// one column left (not past column 1), 10 moves one row down, 13 goes to column 1; every
// other byte is shown. After column 80 the cursor wraps to column 1 of the next row; a
// move below row 25 scrolls the screen up by one row.
void KitWrite(std::string_view text);
void KitWriteChar(uint8_t ch);
// A line end: column 1 of the next row, scrolling at the bottom.
void KitWriteLn();
// Blanks the cursor's row from the cursor to column 80 in the current attribute; the
// cursor stays.
void KitClearToRowEnd();
// A whole number right-aligned in width columns (wider when it needs more).
void KitWriteNumber(long long value, int width);

// Writes text at row, col in attr without moving the cursor, cut at the right edge.
void KitFastWrite(std::string_view text, int row, int col, uint8_t attr);
// One cell, for direct screen writes.
void KitPutCell(int row, int col, uint8_t ch, uint8_t attr);
ScreenCell KitCell(int col, int row);
// Scrolls the rectangle up (lines > 0) or down (lines < 0) by |lines| rows, filling the
// exposed rows with blanks in the current attribute.
void KitScrollRect(int left, int top, int right, int bottom, int lines);

// Is a key waiting? Never blocks.
bool KitKeyPressed();
// Would a change made now be shown at the next key test? A loop that tests for a key on
// every step can write a running figure only when so, as long as it writes the latest
// figure before anything waits for a key: the terminal shows the same.
bool KitPushDue();
// Blocks until a key is waiting, giving idle time to the system.
void KitWaitKey();
// One keystroke. Blocks until a key arrives.
Key KitReadKey();

// Pushes the screen, then waits ms milliseconds (real ones, or virtual under a script).
void KitDelay(int ms);
// Pushes the screen, then a tone of hz for ms milliseconds: a delay of ms under the script;
// on the terminal the bell, and the wait only while no key is waiting (cut short by one),
// so that a burst of refused keys is answered at once.
void KitTone(int hz, int ms);

void KitSetCursorShape(CursorShape shape);
CursorShape KitCursorShape();
CursorState KitSaveCursor();
void KitRestoreCursor(CursorState state);

// Shows the changed cells now (the backend limits how often it really writes).
void KitPush();
