// LineField on the scripted console: every key of its table, the full field, the 255
// cap and the wrap at column 80.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/screen.h"
#include "tests/support/test_screen.h"
#include "ui/line_field.h"

using console::Key;

namespace {

std::string Row(int row, int col, int length) {
  std::string s;
  for (int c = col; c < col + length; ++c) s += static_cast<char>(TestScreen().Cell(c, row).ch);
  return s;
}

struct FieldCase {
  const char* name;
  int col, row;  // where the field starts
  std::string prefill;
  int maximum;
  std::vector<console::TestKey> keys;
  std::string text;  // the caller's variable afterwards
  bool aborted;
  int tones;           // beeps
  int endCol, endRow;  // cursor after the field ended
  std::string shown;   // screen from the field's start (empty: not checked)
};

// clang-format off
const std::vector<FieldCase> Cases = {
    {"trailing blanks dropped, caret at the end in overtype", 10, 5, "abc  ", 10,
     {Key::Left, 'x', Key::Enter}, "abx", false, 0, 1, 6, "abx  "},
    {"overtype inside the text", 1, 3, "abc", 10, {Key::Left, Key::Left, 'x', Key::Enter}, "axc",
     false, 0, 1, 4, "axc"},
    {"insert after Ins", 1, 3, "abc", 10, {Key::Ins, Key::Left, Key::Left, 'x', Key::Enter}, "axbc",
     false, 0, 1, 4, "axbc"},
    {"Ins twice is overtype again", 1, 3, "abc", 10,
     {Key::Ins, Key::Ins, Key::Left, Key::Left, 'x', Key::Enter}, "axc", false, 0, 1, 4, "axc"},
    {"full field refuses in both modes until Del", 1, 3, "abcde", 5,
     {'x', Key::Left, Key::Left, Key::Left, Key::Left, Key::Left, 'x', Key::Ins, 'x', Key::Del, 'x', Key::Enter},
     "xbcde", false, 3, 1, 4, "xbcde"},
    {"Home and End move the caret to the start and the end", 1, 3, "abc", 10,
     {Key::Home, 'x', Key::End, 'y', Key::Home, Key::Ins, 'z', Key::Enter}, "zxbcy", false, 0, 1, 4,
     "zxbcy"},
    {"Home and End across the row boundary", 78, 5, "abcdef", 20,
     {Key::Home, 'X', Key::End, 'Y', Key::Enter}, "XbcdefY", false, 0, 1, 7, "XbcdefY"},
    {"code page 437 letters are typed, also those numbered as extended keys", 1, 3, "", 10,
     {0xC7, 0xC8, 0xBB, 0x82, 0xFF, Key::Enter}, "\xC7\xC8\xBB\x82\xFF", false, 0, 1, 4,
     "\xC7\xC8\xBB\x82\xFF"},
    {"ESC keeps the typed letters", 1, 3, "", 10, {'a', 'b', Key::Esc}, "ab", true, 0, 1, 4,
     "ab"},
    {"Enter on an empty field", 1, 3, "", 10, {Key::Enter}, "", false, 0, 1, 4, ""},
    {"Backspace in the middle closes the gap on the screen", 1, 3, "abcd", 10,
     {Key::Left, Key::Backspace, Key::Enter}, "abd", false, 0, 1, 4, "abd "},
    {"Del in the middle", 1, 3, "abcd", 10, {Key::Left, Key::Left, Key::Del, Key::Enter}, "abd",
     false, 0, 1, 4, "abd "},
    {"Backspace at the start and Del at the end change nothing", 1, 3, "ab", 10,
     {Key::Del, Key::Left, Key::Left, Key::Backspace, Key::Left, Key::Del, Key::Enter}, "b", false, 0, 1, 4,
     "b "},
    {"Right stops at the end", 1, 3, "ab", 10, {Key::Right, Key::Right, 'c', Key::Enter}, "abc",
     false, 0, 1, 4, "abc"},
    {"a text growing past column 80 continues on the next row", 75, 5, "", 20,
     {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', Key::Left, Key::Left, Key::Left, Key::Backspace,
      Key::Right, 'X', Key::Enter},
     "abcdfXh", false, 0, 1, 7, "abcdfXh "},
    {"Left and Right move across the row boundary", 78, 5, "abcd", 20,
     {Key::Left, Key::Left, Key::Left, 'X', Key::Right, 'Y', Key::Enter}, "aXcY", false, 0, 1, 7,
     "aXcY"},
    {"ESC ends the line below the caret's row", 75, 5, "abcdefgh", 20,
     {Key::Left, Key::Left, Key::Left, Key::Left, Key::Left, Key::Esc}, "abcdefgh", true, 0, 1, 6, ""},
};
// clang-format on

TEST(LineField, KeysOfTheTable) {
  for (const FieldCase& c : Cases) {
    SCOPED_TRACE(c.name);
    ScriptReset();
    TestScreen().Start();
    for (console::TestKey k : c.keys) ScriptKey(k);
    TestScreen().GotoXY(c.col, c.row);
    console::ShortText text;
    console::TextAssign(text, c.prefill);
    const ui::FieldEnd end = ui::LineField(TestScreen(), text, static_cast<uint8_t>(c.maximum));
    EXPECT_EQ(std::string(console::TextView(text)), c.text);
    EXPECT_EQ(end, c.aborted ? ui::FieldEnd::Aborted : ui::FieldEnd::Accepted);
    EXPECT_EQ(ScriptTones(), c.tones);
    EXPECT_EQ(TestScreen().WhereX(), c.endCol);
    EXPECT_EQ(TestScreen().WhereY(), c.endRow);
    EXPECT_EQ(ScriptKeysLeft(), 0u);
    EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
    if (!c.shown.empty()) {
      // The field's cells in reading order, across the row end.
      std::string shown;
      int p = (c.row - 1) * 80 + c.col;
      for (size_t i = 0; i < c.shown.size(); ++i, ++p) {
        shown += static_cast<char>(TestScreen().Cell((p - 1) % 80 + 1, (p - 1) / 80 + 1).ch);
      }
      EXPECT_EQ(shown, c.shown);
    }
  }
}

// Every key the field does not handle is refused with one beep and stored nowhere: the
// text, the caret and the screen stay as they were.
TEST(LineField, EverySpecialKeyButItsOwnAndControlCharactersAreRefused) {
  // Every special key the decoder knows but the six the field takes (Alt-Left, Ctrl-Up,
  // Shift-F12 and their kind among them: no special key is a character), then Tab,
  // Ctrl-Break and Ctrl-Backspace.
  constexpr Key taken[] = {Key::Left, Key::Right, Key::Home, Key::End, Key::Ins, Key::Del};
  std::vector<console::TestKey> refused;
  for (Key k = console::FirstSpecialKey; k <= console::LastSpecialKey;
       k = console::KeyAfter(k, 1)) {
    if (std::find(std::begin(taken), std::end(taken), k) == std::end(taken)) refused.push_back(k);
  }
  for (const Key k : {Key::Tab, Key::CtrlBreak, Key::CtrlBackspace}) refused.push_back(k);
  // Ctrl-A .. Ctrl-Z but Ctrl-H (Backspace) and Ctrl-M (Enter), and 27 + 1 .. 31.
  for (uint16_t ch = 1; ch < 32; ++ch) {
    if (ch != 8 && ch != 13 && ch != 27) refused.push_back(ch);
  }
  for (const console::TestKey key : refused) {
    SCOPED_TRACE(console::KeyName(key.key));
    ScriptReset();
    TestScreen().Start();
    // In the middle of the text, in insert mode: a stored key would show and move the tail.
    ScriptKey(Key::Left);
    ScriptKey(Key::Ins);
    ScriptKey(key);
    ScriptKey('x');
    ScriptKey(Key::Enter);
    TestScreen().GotoXY(5, 3);
    console::ShortText text;
    console::TextAssign(text, "abc");
    EXPECT_EQ(ui::LineField(TestScreen(), text, 10), ui::FieldEnd::Accepted);
    EXPECT_EQ(std::string(console::TextView(text)), "abxc");
    EXPECT_EQ(ScriptTones(), 1);
    EXPECT_EQ(Row(3, 5, 6), "abxc  ");
    EXPECT_EQ(ScriptKeysLeft(), 0u);
  }
}

TEST(LineField, TextNeverExceeds255) {
  ScriptReset();
  TestScreen().Start();
  std::string full(254, 'a');
  ScriptText("xy\r");
  TestScreen().GotoXY(1, 1);
  console::ShortText text;
  console::TextAssign(text, full);
  EXPECT_EQ(ui::LineField(TestScreen(), text, 255), ui::FieldEnd::Accepted);
  EXPECT_EQ(text.len, 255);
  EXPECT_EQ(console::TextAt(text, 255), 'x');
  EXPECT_EQ(ScriptTones(), 1);
  // 255 characters fill rows 1 to 3 and 15 columns of row 4.
  EXPECT_EQ(Row(4, 15, 2), "x ");
}

}  // namespace
