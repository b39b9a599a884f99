// The screen a program draws on: a virtual 80 x 25 screen of PC cells (CP437 character and
// attribute), a cursor, the current attribute and the video mode, plus the keyboard,
// delays and sound, all through the backend it was made with (console/backend.h: the
// terminal, or a script in the tests). Every output operation changes only the cells; the
// backend shows them whenever the program is about to wait: a key test, a key read or a
// delay. The program's main makes one and the session holds it; a test makes one for each
// session it runs.
//
// Positions are 1-based columns (1..80) and rows (1..25). The whole screen is the
// output window: a line end on row 25 scrolls the screen up by one row.
//
// Invariants: 1 <= column <= 80 and 1 <= row <= 25 after every operation.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/keys.h"

namespace console {

constexpr int ScreenWidth = 80;
constexpr int ScreenHeight = 25;
constexpr std::size_t ScreenCells = std::size_t{ScreenWidth} * ScreenHeight;

// The column a text of length characters starts at so that it stays on its row: column
// itself, or further left when the text would run past column 80 from there.
constexpr int ColumnFitting(int column, std::size_t length) {
  const int last = ScreenWidth + 1 - static_cast<int>(length < ScreenWidth ? length : ScreenWidth);
  return column < last ? column : last;
}

// The index in ScreenImage::cells of the cell at a 1-based column and row.
constexpr std::size_t CellIndex(int col, int row) {
  return static_cast<std::size_t>(row - 1) * ScreenWidth + static_cast<std::size_t>(col - 1);
}

// Video modes the screen reports: 3 is 80-column colour text with 25 lines, 7 monochrome.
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

// What the backend shows: the cells and the cursor.
struct ScreenImage {
  std::array<ScreenCell, ScreenCells> cells;  // row-major, (1,1) first
  uint8_t col;                                // cursor column, 1..80
  uint8_t row;                                // cursor row, 1..25
  CursorShape shape;                          // cursor shape
  uint32_t changes;  // raised by every change of cells or cursor, for the backend
};

class Backend;

class Screen {
 public:
  // A screen that draws through backend, which must outlive it.
  explicit Screen(Backend& backend);
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Starts the backend and resets the screen state: blank cells in 0x07, cursor at 1,1,
  // normal shape. The backend tells the video mode.
  void Start();
  // Gives the terminal back. The last screen's text stays readable where the backend can
  // manage it (the terminal backend prints its non-blank rows after leaving the screen).
  void Stop();

  // Clears the whole screen in the current attribute; cursor to 1,1.
  void Clear();
  // Cursor moves; a position off the screen is ignored.
  void GotoXY(int col, int row);
  int WhereX() const { return image_.col; }
  int WhereY() const { return image_.row; }
  void SetAttr(uint8_t attr) { textAttr_ = attr; }
  uint8_t Attr() const { return textAttr_; }
  // The attribute the screen started with (0x07).
  uint8_t StartupAttr() const { return startupAttr_; }
  uint8_t VideoMode() const { return videoMode_; }

  // Console output at the cursor in the current attribute. Byte 7 sounds the bell, 8 moves
  // one column left (not past column 1), 10 moves one row down, 13 goes to column 1; every
  // other byte is shown. After column 80 the cursor wraps to column 1 of the next row; a
  // move below row 25 scrolls the screen up by one row.
  void Write(std::string_view text);
  void WriteChar(uint8_t ch);
  // A line end: column 1 of the next row, scrolling at the bottom.
  void WriteLn();
  // Blanks the cursor's row from the cursor to column 80 in the current attribute; the
  // cursor stays.
  void ClearToRowEnd();
  // A whole number right-aligned in width columns (wider when it needs more).
  void WriteNumber(long long value, int width);

  // Writes text at row, col in attr without moving the cursor, cut at the right edge.
  void FastWrite(std::string_view text, int row, int col, uint8_t attr);
  // One cell, for direct screen writes.
  void PutCell(int row, int col, uint8_t ch, uint8_t attr);
  ScreenCell Cell(int col, int row) const;
  // Scrolls the rectangle up (lines > 0) or down (lines < 0) by |lines| rows, filling the
  // exposed rows with blanks in the current attribute.
  void ScrollRect(int left, int top, int right, int bottom, int lines);

  // Is a key waiting? Never blocks.
  bool KeyPressed();
  // Would a change made now be shown at the next key test? A loop that tests for a key on
  // every step can write a running figure only when so, as long as it writes the latest
  // figure before anything waits for a key: the terminal shows the same.
  bool PushDue();
  // Blocks until a key is waiting, giving idle time to the system.
  void WaitKey();
  // One keystroke. Blocks until a key arrives.
  Key ReadKey();

  // Pushes the screen, then waits ms milliseconds (real ones, or virtual under a script).
  void Delay(int ms);
  // Pushes the screen, then a tone of hz for ms milliseconds: a delay of ms under the
  // script; on the terminal the bell, and the wait only while no key is waiting (cut short
  // by one), so that a burst of refused keys is answered at once.
  void Tone(int hz, int ms);

  void SetCursorShape(CursorShape shape);
  CursorShape Shape() const { return image_.shape; }
  CursorState SaveCursor() const { return {image_.col, image_.row, image_.shape}; }
  void RestoreCursor(CursorState state);

  // Shows the changed cells now (the backend limits how often it really writes).
  void Push();

  // What the backend shows.
  const ScreenImage& Image() const { return image_; }

 private:
  ScreenCell& CellAt(int col, int row);
  void Touch() { ++image_.changes; }
  void LineFeed();
  void PutAtCursor(uint8_t ch);

  Backend& backend_;
  ScreenImage image_{};
  uint8_t textAttr_ = 0x07;     // attribute of every write at the cursor and of clears
  uint8_t startupAttr_ = 0x07;  // attribute the screen started with
  uint8_t videoMode_ = VideoModeColour;
};

}  // namespace console
