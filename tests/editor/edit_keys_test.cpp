// EditMemo cases: key sequences, unbound keys, Ctrl-P and read-only mode (the fields:
// edit_case.h).
#include <string>
#include <vector>

#include "tests/editor/edit_case.h"

using console::Key;

namespace {

using enum editor::MemoError;

// Multi-key sequences and unbound keys.
std::vector<EditCase> KeySequencesCases() {
  return {
      {.name = "CtrlQLetterx",
       .setup = {.text = NumberedLines(20)},
       .keys = {Ctrl('Q'), "x"},
       .want = NumberedLines(20),
       .line = 14},
      {.name = "CtrlQShiftX",
       .setup = {.text = NumberedLines(20)},
       .keys = {Ctrl('Q'), "X"},
       .want = NumberedLines(20),
       .line = 14},
      {.name = "CtrlQCtrlX",
       .setup = {.text = NumberedLines(20)},
       .keys = {Ctrl('Q'), Ctrl('X')},
       .want = NumberedLines(20),
       .line = 14},
      {.name = "CtrlQF2UsesBothKeys",
       .setup = {},
       .keys = {Ctrl('Q'), Key::F2, "a"},
       .want = "a",
       .col = 2},
      {.name = "F2DoesNothing", .setup = {}, .keys = {Key::F2, "a"}, .want = "a", .col = 2},
      {.name = "CtrlBreakExits", .setup = {}, .keys = {Key::CtrlBreak, "a"}, .want = ""},
  };
}
INSTANTIATE_TEST_SUITE_P(KeySequences, EditMemoCase, testing::ValuesIn(KeySequencesCases()),
                         CaseName);

// Ctrl-P.
std::vector<EditCase> LiteralCases() {
  // Byte 26 is the end mark of the text, so Ctrl-P refuses it with a bell, as it does a line feed
  // and a key that has no character. With equal text and control attributes Ctrl-P does not take
  // the next key: Ctrl-A runs as its own command and goes from column 6 back to the start of cd,
  // column 4.
  return {
      {.name = "CtrlPCtrlA", .setup = {}, .keys = {Ctrl('P'), Ctrl('A')}, .want = "\x01", .col = 2},
      {.name = "CtrlPEnter", .setup = {}, .keys = {Ctrl('P'), Key::Enter}, .want = "\r", .col = 2},
      {.name = "CtrlPCtrlJ", .setup = {}, .keys = {Ctrl('P'), Ctrl('J')}, .want = "", .bells = 1},
      {.name = "CtrlPCtrlZ", .setup = {}, .keys = {Ctrl('P'), Ctrl('Z')}, .want = "", .bells = 1},
      {.name = "CtrlPExtendedKeyPutsNothing",
       .setup = {.text = "ab"},
       .keys = {Key::End, Ctrl('P'), Key::Left},
       .want = "ab",
       .col = 3,
       .bells = 1},
      {.name = "CtrlPWithEqualAttributes",
       .setup = {.text = "ab cd", .textAttr = 0x07, .controlAttr = 0x07},
       .keys = {Key::End, Ctrl('P'), Ctrl('A')},
       .want = "ab cd",
       .col = 4},
  };
}
INSTANTIATE_TEST_SUITE_P(Literal, EditMemoCase, testing::ValuesIn(LiteralCases()), CaseName);

// Read-only mode.
std::vector<EditCase> ReadOnlyCases() {
  return {
      {.name = "ReadOnlyBlocksChanges",
       .setup = {.text = "abc\r\ndef"},
       .keys = {"x",
                Key::Enter,
                Key::Backspace,
                Key::Del,
                Ctrl('Y'),
                Ctrl('T'),
                Key::Tab,
                Key::Ins,
                Ctrl('O'),
                Ctrl('I'),
                Ctrl('O'),
                Ctrl('W'),
                Ctrl('B'),
                console::AltKey('R'),
                Ctrl('Q'),
                Ctrl('L'),
                Ctrl('Q'),
                Ctrl('Y'),
                Ctrl('P'),
                Ctrl('A'),
                "y",
                Key::Down,
                Key::End},
       .want = "abc\r\ndef",
       .line = 2,
       .col = 4,
       .readOnly = true},
  };
}
INSTANTIATE_TEST_SUITE_P(ReadOnly, EditMemoCase, testing::ValuesIn(ReadOnlyCases()), CaseName);

// Every special key the decoder knows is its command or nothing: none of them is typed as a
// character or taken for a control key (Alt-Left is no Esc, Ctrl-Up no Enter, Shift-F12 no
// Backspace).
TEST_F(EditorTest, EverySpecialKeyIsItsCommandOrDoesNothing) {
  std::vector<Key> bound;
  for (Key k = console::FirstSpecialKey; k <= console::LastSpecialKey;
       k = console::KeyAfter(k, 1)) {
    SCOPED_TRACE(console::KeyName(k));
    const Key one[] = {k};
    // A key that is a whole binding by itself is just noted, because its command may move the
    // cursor or change the text, which the checks below rule out.
    if (editor::MatchKeys(one).match == editor::KeyMatch::Full) {
      bound.push_back(k);
      continue;
    }
    Open({.text = "ab\r\ncd"});
    Edit({Key::Down, k, "x"});
    EXPECT_EQ(Text(), "ab\r\nxcd");
    EXPECT_EQ(ed.curLine, 2);
    EXPECT_EQ(ed.curCol, 2);
    EXPECT_EQ(warnings, 0);
    EXPECT_EQ(ScriptKeysLeft(), 0u);
    // The single Esc is the one handed out once the script has run dry; a key that ended the
    // editor would leave the x unread instead.
    EXPECT_EQ(ScriptEscapesAfterEnd(), 1) << "the key did not end the editor";
    ScriptReset();
  }
  // These stand in the order in which the loop meets them, since the vectors are compared element
  // by element; a newly bound special key needs its place here.
  const std::vector<Key> commands = {
      Key::F1,        Key::Up,       Key::Down,    Key::Left,     Key::Right,    Key::Home,
      Key::End,       Key::PgUp,     Key::PgDn,    Key::Ins,      Key::Del,      Key::CtrlLeft,
      Key::CtrlRight, Key::CtrlHome, Key::CtrlEnd, Key::CtrlPgUp, Key::CtrlPgDn, Key::AltR};
  EXPECT_EQ(bound, commands);
}

}  // namespace
