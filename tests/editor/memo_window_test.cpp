// What the editor leaves on the virtual screen: control characters as letters, the
// shared horizontal offset, scrolling, the window's edges, and the cursor.
#include <string>

#include "tests/editor/editor_test.h"

using console::Key;

namespace {

std::string Row(int row, int col = 1, int len = 78) {
  std::string out;
  for (int c = col; c < col + len; ++c) out += static_cast<char>(TestScreen().Cell(c, row).ch);
  return out;
}

std::string Padded(std::string s, int len = 78) {
  s.resize(static_cast<size_t>(len), ' ');
  return s;
}

TEST_F(EditorTest, ControlCharactersShowAsLettersInControlAttribute) {
  Open({.text = "a\x01"
                "b\x1b"});
  Edit({});
  EXPECT_EQ(Row(9, 1, 5), "aAb[ ");
  EXPECT_EQ(TestScreen().Cell(1, 9).attr, TestTextAttr);
  EXPECT_EQ(TestScreen().Cell(2, 9).attr, TestControlAttr);
  EXPECT_EQ(TestScreen().Cell(3, 9).attr, TestTextAttr);
  EXPECT_EQ(TestScreen().Cell(4, 9).attr, TestControlAttr);
  EXPECT_EQ(TestScreen().Cell(5, 9).attr, TestTextAttr);
}

TEST_F(EditorTest, EqualAttributesShowControlCharactersAsThemselves) {
  Open({.text = "a\x01"
                "b",
        .textAttr = 0x07,
        .controlAttr = 0x07});
  Edit({});
  EXPECT_EQ(TestScreen().Cell(2, 9).ch, 1);
  EXPECT_EQ(TestScreen().Cell(2, 9).attr, 0x07);
}

TEST_F(EditorTest, ColumnOffsetIsSharedByAllRows) {
  // The cursor at column 81 of line 2 moves the window 3 columns right: line 1 of two
  // characters becomes a blank row, line 2 shows its columns 4 to 81.
  std::string digits = Repeat("1234567890", 8);
  Open({.text = "ab\r\n" + digits});
  Edit({Key::Down, Key::End});
  EXPECT_EQ(ed.colOffset, 3);
  EXPECT_EQ(Row(9), Padded(""));
  EXPECT_EQ(Row(10), Padded(digits.substr(3)));
}

TEST_F(EditorTest, GotoLineScrollsTheWindowByTwoRows) {
  Open({.text = NumberedLines(20)});
  Start();
  editor::DrawWindow(work);
  // A mark in the window moves with a scroll and would vanish with a full redraw.
  TestScreen().PutCell(15, 78, '#', 0x4F);
  editor::GotoLine(work, 16, true);
  EXPECT_EQ(ed.topLine, 3);
  EXPECT_EQ(ed.curLine, 16);
  EXPECT_EQ(TestScreen().Cell(78, 13).ch, '#');
  EXPECT_EQ(TestScreen().Cell(78, 15).ch, ' ');
  EXPECT_EQ(Row(9), Padded("line 3"));
  EXPECT_EQ(Row(20), Padded("line 14"));
  EXPECT_EQ(Row(21), Padded("line 15"));
  EXPECT_EQ(Row(22), Padded("line 16"));
  EXPECT_EQ(TestScreen().Cell(1, 21).attr, TestTextAttr);
}

TEST_F(EditorTest, DrawingStaysInsideTheWindow) {
  for (int row = 1; row <= 25; ++row) TestScreen().FastWrite(std::string(80, '.'), row, 1, 0x07);
  Open({.text = NumberedLines(2) + "\r\n" + Repeat("x", 30),
        .winLeft = 11,
        .winTop = 5,
        .winRight = 30,
        .winBottom = 8});
  Edit({Times(Key::Down, 2), Key::End});  // offset 11: column 31 at the right edge
  EXPECT_EQ(ed.colOffset, 11);
  EXPECT_EQ(Row(4, 1, 80), std::string(80, '.'));
  EXPECT_EQ(Row(9, 1, 80), std::string(80, '.'));
  for (int row = 5; row <= 8; ++row) {
    EXPECT_EQ(Row(row, 1, 10), std::string(10, '.')) << row;
    EXPECT_EQ(Row(row, 31, 50), std::string(50, '.')) << row;
  }
  EXPECT_EQ(Row(7, 11, 20), Padded(Repeat("x", 19), 20));
  EXPECT_EQ(Row(8, 11, 20), Padded("", 20));  // past the last line
  EXPECT_EQ(Row(5, 11, 20), Padded("", 20));  // "line 1" is left of the offset
}

TEST_F(EditorTest, WindowShowsTheFinalTextAndCursorIsRestored) {
  TestScreen().GotoXY(5, 3);
  TestScreen().SetCursorShape(console::CursorShape::Normal);
  Open({.text = "abc"});
  Edit({Key::End, "def", Key::Enter, "x"});
  EXPECT_EQ(Row(9), Padded("abcdef"));
  EXPECT_EQ(Row(10), Padded("x"));
  EXPECT_EQ(TestScreen().WhereX(), 5);
  EXPECT_EQ(TestScreen().WhereY(), 3);
  EXPECT_EQ(TestScreen().Shape(), console::CursorShape::Normal);
}

// A key source that notes the cursor while the editor waits for each key.
struct Waiting {
  console::CursorShape shape;
  int col, row;
};
std::vector<Waiting> waits;
std::vector<Key> pending;
Key NotingReader() {
  waits.push_back({TestScreen().Shape(), TestScreen().WhereX(), TestScreen().WhereY()});
  if (pending.empty()) return Key::Esc;
  const Key k = pending.front();
  pending.erase(pending.begin());
  return k;
}

TEST_F(EditorTest, CursorShapeShowsTheMode) {
  Open({.text = "ab"});
  waits.clear();
  pending = {Key::End, Ctrl('P'), Ctrl('A'), Key::Ins, Ctrl('P'), Ctrl('B'), Key::Ins};
  ed.settings.readKey = NotingReader;
  TestScreen().SetCursorShape(console::CursorShape::Hidden);
  editor::EditMemo(ed);
  ASSERT_EQ(waits.size(), 8u);
  const console::CursorShape want[] = {console::CursorShape::Fat,    console::CursorShape::Fat,
                                       console::CursorShape::Block,  console::CursorShape::Fat,
                                       console::CursorShape::Normal, console::CursorShape::Block,
                                       console::CursorShape::Normal, console::CursorShape::Fat};
  for (size_t i = 0; i < waits.size(); ++i) EXPECT_EQ(waits[i].shape, want[i]) << "key " << i;
  // The cursor stands at the text position while a key is read.
  EXPECT_EQ(waits[1].col, 3);
  EXPECT_EQ(waits[1].row, 9);
  EXPECT_EQ(Text(), "ab\x01\x02");
  EXPECT_EQ(TestScreen().Shape(), console::CursorShape::Hidden);
}

}  // namespace
