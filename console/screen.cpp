// The virtual screen. Output changes cells only; the backend is asked to show them
// before every wait, so a message is on the terminal while the program pauses.
#include "console/screen.h"

#include <cassert>
#include <cstdio>

#include "console/backend.h"

namespace console {

namespace {

constexpr uint8_t Blank = ' ';

}  // namespace

// Fills the image without calling the backend, so the cells and cursor are already valid before
// Start.
Screen::Screen(Backend& backend) : backend_(backend) {
  image_.cells.fill({Blank, 0x07});
  image_.col = 1;
  image_.row = 1;
}

// The range check is an assert, gone in builds with NDEBUG, so callers clip or reject positions
// first.
ScreenCell& Screen::CellAt(int col, int row) {
  assert(col >= 1 && col <= ScreenWidth && row >= 1 && row <= ScreenHeight);
  return image_.cells[CellIndex(col, row)];
}

// Moves the cursor one row down, scrolling the screen at the bottom.
void Screen::LineFeed() {
  if (image_.row < ScreenHeight) {
    ++image_.row;
  } else {
    // The cursor stays on row 25; the row that opens there takes the current attribute.
    ScrollRect(1, 1, ScreenWidth, ScreenHeight, 1);
  }
}

// The one path for output at the cursor: Write, WriteChar and WriteLn all end here, so control
// bytes act the same in each.
void Screen::PutAtCursor(uint8_t ch) {
  switch (ch) {
    // The bell goes straight to the backend; the other cases only alter the image.
    case 7: backend_.Bell(); break;
    case 8:
      if (image_.col > 1) --image_.col;
      break;
    case 10: LineFeed(); break;
    case 13: image_.col = 1; break;
    default:
      CellAt(image_.col, image_.row) = {ch, textAttr_};
      if (image_.col < ScreenWidth) {
        ++image_.col;
      } else {
        // The wrap happens as soon as column 80 is filled, not at the next character. A character
        // written at 80,25 therefore scrolls at once and ends up on row 24.
        image_.col = 1;
        LineFeed();
      }
      break;
  }
  Touch();
  assert(image_.col >= 1 && image_.col <= ScreenWidth);
  assert(image_.row >= 1 && image_.row <= ScreenHeight);
}

void Screen::Start() {
  image_.cells.fill({Blank, 0x07});
  image_.col = 1;
  image_.row = 1;
  image_.shape = CursorShape::Normal;
  image_.changes = 0;
  textAttr_ = 0x07;
  startupAttr_ = 0x07;
  // The image is reset before the backend receives it, so no cells or cursor from an earlier run
  // are handed over.
  videoMode_ = backend_.Start(image_);
  Touch();
}

void Screen::Stop() { backend_.Stop(image_); }

void Screen::Clear() {
  image_.cells.fill({Blank, textAttr_});
  image_.col = 1;
  image_.row = 1;
  Touch();
}

void Screen::GotoXY(int col, int row) {
  // The check must come before the narrowing casts: column 257 would otherwise become 1 and pass
  // for a valid position.
  if (col < 1 || col > ScreenWidth || row < 1 || row > ScreenHeight) return;
  image_.col = static_cast<uint8_t>(col);
  image_.row = static_cast<uint8_t>(row);
  Touch();
}

void Screen::Write(std::string_view text) {
  // The cast keeps bytes from 128 up positive where char is signed.
  for (char c : text) PutAtCursor(static_cast<uint8_t>(c));
}

void Screen::WriteChar(uint8_t ch) { PutAtCursor(ch); }

void Screen::WriteLn() {
  PutAtCursor(13);
  PutAtCursor(10);
}

void Screen::ClearToRowEnd() {
  // Stores cells directly, because blanks sent through PutAtCursor would wrap after column 80 and
  // scroll the screen on row 25.
  for (int col = image_.col; col <= ScreenWidth; ++col)
    CellAt(col, image_.row) = {Blank, textAttr_};
  Touch();
}

void Screen::WriteNumber(long long value, int width) {
  char digits[32];
  int n = std::snprintf(digits, sizeof digits, "%*lld", width, value);
  if (n > 0) Write(std::string_view(digits, static_cast<size_t>(n)));
}

// Control bytes are stored as characters here: byte 7 fills a cell and rings nothing.
void Screen::FastWrite(std::string_view text, int row, int col, uint8_t attr) {
  if (row < 1 || row > ScreenHeight || col < 1) return;
  if (col <= ScreenWidth) {
    // The cells of the row from col on, as many as the text has and the row holds: the
    // editor writes a whole window row this way for every key.
    const auto room = static_cast<std::size_t>(ScreenWidth + 1 - col);
    // From column 78 the room is 81 - 78 = 3 cells. Without this limit a longer text would run on
    // into the next row, as the cells are row-major.
    const std::size_t n = text.size() < room ? text.size() : room;
    ScreenCell* const cells = image_.cells.data() + CellIndex(col, row);
    for (std::size_t i = 0; i < n; ++i) cells[i] = {static_cast<uint8_t>(text[i]), attr};
  }
  Touch();
}

// Takes row before col, the reverse of Cell and GotoXY.
void Screen::PutCell(int row, int col, uint8_t ch, uint8_t attr) {
  if (row < 1 || row > ScreenHeight || col < 1 || col > ScreenWidth) return;
  CellAt(col, row) = {ch, attr};
  Touch();
}

ScreenCell Screen::Cell(int col, int row) const {
  assert(col >= 1 && col <= ScreenWidth && row >= 1 && row <= ScreenHeight);
  return image_.cells[CellIndex(col, row)];
}

void Screen::ScrollRect(int left, int top, int right, int bottom, int lines) {
  // Clipping comes first, so a rectangle wholly off the screen ends up with its sides crossed and
  // returns with nothing changed.
  if (left < 1) left = 1;
  if (top < 1) top = 1;
  if (right > ScreenWidth) right = ScreenWidth;
  if (bottom > ScreenHeight) bottom = ScreenHeight;
  if (left > right || top > bottom || lines == 0) return;
  int height = bottom - top + 1;
  int n = lines > 0 ? lines : -lines;
  // A distance of the full height or more blanks the whole rectangle.
  if (n > height) n = height;
  if (lines > 0) {
    // Going up, rows are filled from the top so that each source row is read before it is
    // overwritten. With rows 1 to 5 and n = 2, rows 1 to 3 take 3 to 5, and 4 and 5 are blanked.
    for (int r = top; r <= bottom; ++r) {
      for (int c = left; c <= right; ++c) {
        CellAt(c, r) = r + n <= bottom ? CellAt(c, r + n) : ScreenCell{Blank, textAttr_};
      }
    }
  } else {
    // Going down needs the opposite order: row 5 takes row 3 before row 3 takes row 1.
    for (int r = bottom; r >= top; --r) {
      for (int c = left; c <= right; ++c) {
        CellAt(c, r) = r - n >= top ? CellAt(c, r - n) : ScreenCell{Blank, textAttr_};
      }
    }
  }
  Touch();
}

void Screen::Push() { backend_.Push(image_, PushWhen::Now); }

bool Screen::KeyPressed() { return backend_.KeyTest(image_); }

bool Screen::PushDue() { return backend_.PushDue(); }

void Screen::WaitKey() {
  // Pushed before blocking, or a prompt just written could stay unseen while the program waits for
  // its answer.
  backend_.Push(image_, PushWhen::BeforeRead);
  backend_.WaitKey();
}

Key Screen::ReadKey() {
  backend_.Push(image_, PushWhen::BeforeRead);
  return backend_.ReadKey();
}

void Screen::Delay(int ms) {
  backend_.Push(image_, PushWhen::Now);
  backend_.Delay(ms);
}

void Screen::Tone(int hz, int ms) {
  backend_.Push(image_, PushWhen::Now);
  backend_.Tone(hz, ms);
}

void Screen::SetCursorShape(CursorShape shape) {
  image_.shape = shape;
  Touch();
}

void Screen::RestoreCursor(CursorState state) {
  // A position off the screen is ignored by GotoXY, but the shape is still set.
  GotoXY(state.col, state.row);
  SetCursorShape(state.shape);
}

}  // namespace console
