// The virtual screen on the script backend: writes, line ends, scrolling, fast writes,
// rectangles, numbers, the cursor and the split of extended keys.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/keys.h"
#include "console/screen.h"
#include "tests/support/test_screen.h"

using console::Key;

namespace {

// The tests share the screen behind TestScreen(), so each one has to begin from a known state
// rather than from what the previous test left.
class ScreenKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script is emptied before the screen starts on it. The tests then count on a blank
    // screen, no queued keys and no bells rung.
    ScriptReset();
    TestScreen().Start();
  }
};

// The characters of row from col, count cells.
std::string RowText(int row, int col = 1, int count = console::ScreenWidth) {
  std::string s;
  // Cell takes the column first and then the row, while PutCell and FastWrite take the row first;
  // mixing them up still compiles.
  for (int c = col; c < col + count; ++c) s += static_cast<char>(TestScreen().Cell(c, row).ch);
  return s;
}

// The attribute is given for each cell, so the one set by SetAttr plays no part and can differ,
// which lets a test tell filled cells from exposed ones.
void FillRow(int row, char ch, uint8_t attr) {
  for (int c = 1; c <= console::ScreenWidth; ++c)
    TestScreen().PutCell(row, c, static_cast<uint8_t>(ch), attr);
}

// Column 79 takes a and column 80 takes b; c then lands in column 1 of row 2, which leaves the
// cursor at column 2.
TEST_F(ScreenKitTest, WriteWrapsAtColumn80) {
  TestScreen().SetAttr(0x1E);
  TestScreen().GotoXY(79, 1);
  TestScreen().Write("abc");
  EXPECT_EQ(RowText(1, 79, 2), "ab");
  EXPECT_EQ(TestScreen().Cell(1, 2).ch, 'c');
  EXPECT_EQ(TestScreen().Cell(1, 2).attr, 0x1E);
  EXPECT_EQ(TestScreen().WhereX(), 2);
  EXPECT_EQ(TestScreen().WhereY(), 2);
}

// The scroll drops the row of A, brings the row of B to row 1 and carries the text from row 25 to
// 24. The cursor stays on row 25, now the blank row.
TEST_F(ScreenKitTest, LineEndOnRow25ScrollsTheWholeScreen) {
  FillRow(1, 'A', 0x07);
  FillRow(2, 'B', 0x07);
  TestScreen().SetAttr(0x17);
  TestScreen().GotoXY(1, 25);
  TestScreen().Write("last");
  TestScreen().WriteLn();
  EXPECT_EQ(RowText(1), std::string(80, 'B'));
  EXPECT_EQ(RowText(24, 1, 4), "last");
  EXPECT_EQ(RowText(25), std::string(80, ' '));
  EXPECT_EQ(TestScreen().Cell(40, 25).attr, 0x17) << "the exposed row takes the current attribute";
  EXPECT_EQ(TestScreen().WhereX(), 1);
  EXPECT_EQ(TestScreen().WhereY(), 25);
}

// The wrap happens as soon as column 80 is filled, not when the next character comes: a single z
// already scrolls the screen and ends up on row 24.
TEST_F(ScreenKitTest, WrapPastTheLastCellScrolls) {
  FillRow(1, 'A', 0x07);
  TestScreen().GotoXY(80, 25);
  TestScreen().Write("z");
  EXPECT_EQ(TestScreen().Cell(80, 24).ch, 'z');
  EXPECT_EQ(TestScreen().Cell(1, 1).ch, ' ');
  EXPECT_EQ(TestScreen().WhereX(), 1);
  EXPECT_EQ(TestScreen().WhereY(), 25);
}

TEST_F(ScreenKitTest, ControlCharactersMoveTheCursorOrRing) {
  struct Case {
    const char* text;
    int startCol;
    const char* row1;  // the first 6 cells afterwards
    int col, row;
    int bells;
  };
  // In the third row the cursor stands at column 4 after abc, two backspaces bring it to 2, and X
  // replaces b and leaves it at 3. In the second row c goes to column 3 of row 2, so row 1 shows
  // only ab and the cursor ends at column 4.
  const Case cases[] = {
      {"ab\rc", 1, "cb    ", 2, 1, 0},     // CR returns to column 1
      {"ab\nc", 1, "ab    ", 4, 2, 0},     // LF keeps the column
      {"abc\b\bX", 1, "aXc   ", 3, 1, 0},  // BS moves left without erasing
      {"\b\bq", 1, "q     ", 2, 1, 0},     // not past column 1
      {"a\ab", 1, "ab    ", 3, 1, 1},      // the bell shows nothing
  };
  for (const Case& c : cases) {
    // SetUp runs once per test and not once per case, so the screen and the bell count are reset
    // here.
    ScriptReset();
    TestScreen().Start();
    TestScreen().GotoXY(c.startCol, 1);
    TestScreen().Write(c.text);
    EXPECT_EQ(RowText(1, 1, 6), c.row1) << c.text;
    EXPECT_EQ(TestScreen().WhereX(), c.col) << c.text;
    EXPECT_EQ(TestScreen().WhereY(), c.row) << c.text;
    EXPECT_EQ(ScriptBells(), c.bells) << c.text;
  }
}

TEST_F(ScreenKitTest, FastWriteIsCutAtTheRightEdgeAndLeavesTheCursor) {
  TestScreen().GotoXY(5, 5);
  // Columns 78 to 80 take HEL, and the last two letters are dropped.
  TestScreen().FastWrite("HELLO", 3, 78, 0x71);
  EXPECT_EQ(RowText(3, 78, 3), "HEL");
  EXPECT_EQ(TestScreen().Cell(80, 3).attr, 0x71);
  EXPECT_EQ(RowText(4, 1, 3), "   ") << "nothing wraps to the next row";
  EXPECT_EQ(TestScreen().WhereX(), 5);
  EXPECT_EQ(TestScreen().WhereY(), 5);
  TestScreen().FastWrite("X", 26, 1, 0x07);  // off the screen: ignored
  TestScreen().FastWrite("X", 1, 81, 0x07);
  EXPECT_EQ(RowText(1, 1, 1), " ");
}

TEST_F(ScreenKitTest, ScrollRectangleMovesOnlyInsideAndFillsWithTheAttribute) {
  struct Case {
    int lines;
    const char* column10;  // rows 4..9 afterwards; the rectangle is rows 5..8
  };
  // Rows 4 and 9 lie outside and keep their digits. Up one turns 5678 into 678 and a blank; down
  // two turns it into two blanks and 56, with 7 and 8 lost.
  const Case cases[] = {
      {1, "4678 9"},   // up one: the bottom row of the rectangle is exposed
      {-2, "4  569"},  // down two: the top two rows are exposed
      {9, "4    9"},   // more than its height: all of it
  };
  for (const Case& c : cases) {
    // Each case starts from fresh digits, '0' + r on row r, in an attribute that differs from the
    // one the exposed cells take.
    for (int r = 4; r <= 9; ++r) FillRow(r, static_cast<char>('0' + r), 0x07);
    TestScreen().SetAttr(0x4F);
    // The order is left, top, right, bottom: columns 5 to 20 and rows 5 to 8, both ends included.
    TestScreen().ScrollRect(5, 5, 20, 8, c.lines);
    std::string got;
    for (int r = 4; r <= 9; ++r) got += static_cast<char>(TestScreen().Cell(10, r).ch);
    EXPECT_EQ(got, c.column10) << "lines " << c.lines;
    EXPECT_EQ(TestScreen().Cell(4, 5).ch, '5') << "column 4 is outside the rectangle";
    EXPECT_EQ(TestScreen().Cell(21, 6).ch, '6') << "column 21 is outside the rectangle";
  }
  // The last case exposed the whole rectangle, so two opposite corners must show the new attribute
  // and the cell right of the lower corner must not.
  EXPECT_EQ(TestScreen().Cell(5, 5).attr, 0x4F) << "exposed cells take the current attribute";
  EXPECT_EQ(TestScreen().Cell(20, 8).attr, 0x4F);
  EXPECT_EQ(TestScreen().Cell(21, 8).attr, 0x07);
}

// The width is a minimum: 42 in 5 gets three blanks in front, while 123456 in 3 is written in full
// and moves the cursor 6 columns.
TEST_F(ScreenKitTest, NumbersAreRightAligned) {
  struct Case {
    long long value;
    int width;
    const char* text;
  };
  const Case cases[] = {{42, 5, "   42"}, {-5, 3, " -5"}, {123456, 3, "123456"}, {0, 1, "0"}};
  for (const Case& c : cases) {
    TestScreen().GotoXY(1, 10);
    // Blanks out what the case before wrote; the longest text is 6 characters.
    TestScreen().Write("          ");
    TestScreen().GotoXY(1, 10);
    TestScreen().WriteNumber(c.value, c.width);
    std::string want = c.text;
    EXPECT_EQ(RowText(10, 1, static_cast<int>(want.size())), want);
    EXPECT_EQ(TestScreen().WhereX(), 1 + static_cast<int>(want.size()));
  }
}

// Clearing columns 4 to 80 writes 77 blanks, the last cell among them, and must neither wrap nor
// move the cursor as writing them with Write would.
TEST_F(ScreenKitTest, ClearToRowEndBlanksFromTheCursorInTheCurrentAttribute) {
  FillRow(5, 'x', 0x70);
  FillRow(6, 'y', 0x70);
  TestScreen().SetAttr(0x17);
  TestScreen().GotoXY(4, 5);
  TestScreen().ClearToRowEnd();
  EXPECT_EQ(RowText(5), "xxx" + std::string(77, ' '));
  EXPECT_EQ(TestScreen().Cell(3, 5).attr, 0x70);
  EXPECT_EQ(TestScreen().Cell(4, 5).attr, 0x17);
  EXPECT_EQ(TestScreen().Cell(80, 5).attr, 0x17);
  EXPECT_EQ(RowText(6), std::string(80, 'y'));
  EXPECT_EQ(TestScreen().WhereX(), 4);
  EXPECT_EQ(TestScreen().WhereY(), 5);
}

// A text of length n from column c ends at c + n - 1. From 76, 5 characters end exactly at 80 and
// stay; 6 would end at 81, so the text starts at 75. One of 90 fits nowhere and starts at column
// 1.
TEST(ColumnFitting, TextsThatWouldPassColumn80MoveLeft) {
  struct Case {
    int column;
    std::size_t length;
    int fitting;
  } cases[] = {{76, 3, 76},  {76, 5, 76},  {76, 6, 75}, {76, 10, 71},
               {50, 31, 50}, {50, 32, 49}, {1, 80, 1},  {1, 90, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(console::ColumnFitting(c.column, c.length), c.fitting) << c.column << " " << c.length;
  }
}

TEST_F(ScreenKitTest, CursorSaveAndRestoreKeepPositionAndShape) {
  TestScreen().GotoXY(33, 7);
  TestScreen().SetCursorShape(console::CursorShape::Fat);
  // The saved value is a copy of position and shape, so the changes after it must not show when it
  // is restored.
  console::CursorState saved = TestScreen().SaveCursor();
  TestScreen().GotoXY(1, 1);
  TestScreen().SetCursorShape(console::CursorShape::Block);
  TestScreen().GotoXY(81, 1);  // off the screen: ignored
  EXPECT_EQ(TestScreen().WhereX(), 1);
  TestScreen().RestoreCursor(saved);
  EXPECT_EQ(TestScreen().WhereX(), 33);
  EXPECT_EQ(TestScreen().WhereY(), 7);
  EXPECT_EQ(TestScreen().Shape(), console::CursorShape::Fat);
}

// A special key counts as one keystroke like a letter does. If Ctrl-Break left a second part in
// the queue, the read after it would return that part instead of F1.
TEST_F(ScreenKitTest, ReadKeyTakesOneWholeKeystroke) {
  ScriptKey(Key::Left);
  ScriptKey('a');
  ScriptKey(Key::CtrlBreak);
  ScriptKey(Key::F1);
  EXPECT_EQ(TestScreen().ReadKey(), Key::Left);
  EXPECT_EQ(TestScreen().ReadKey(), console::CharKey('a'));
  EXPECT_EQ(TestScreen().ReadKey(), Key::CtrlBreak);
  EXPECT_TRUE(TestScreen().KeyPressed()) << "nothing of Ctrl-Break is left behind but the next key";
  EXPECT_EQ(TestScreen().ReadKey(), Key::F1);
  EXPECT_FALSE(TestScreen().KeyPressed());
  EXPECT_EQ(ScriptKeysLeft(), 0u);
}

// The terminal backend draws only when the screen's change counter moved.
TEST_F(ScreenKitTest, EveryVisibleChangeRaisesTheChangeCounter) {
  // The changes run in this order on one screen, each from the state the ones before left. The
  // scroll follows the clear and so moves blank rows over blank rows, yet it still has to count.
  // The restore moves the cursor from 9,9 to 2,2 and the shape from Block to Normal.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"write", [] { TestScreen().Write("x"); }},
      {"line end", [] { TestScreen().WriteLn(); }},
      {"fast write", [] { TestScreen().FastWrite("y", 3, 3, 0x07); }},
      {"put cell", [] { TestScreen().PutCell(4, 4, 'z', 0x70); }},
      {"goto", [] { TestScreen().GotoXY(9, 9); }},
      {"clear", [] { TestScreen().Clear(); }},
      {"scroll", [] { TestScreen().ScrollRect(1, 1, 80, 25, 1); }},
      {"shape", [] { TestScreen().SetCursorShape(console::CursorShape::Block); }},
      {"restore",
       [] {
         TestScreen().RestoreCursor({2, 2, console::CursorShape::Normal});
       }},
  };
  for (const auto& [name, change] : changes) {
    uint32_t before = TestScreen().Image().changes;
    change();
    // Only a difference is asked for, not a larger value or a step of one: a change may raise the
    // counter several times.
    EXPECT_NE(TestScreen().Image().changes, before) << name;
  }
}

}  // namespace
