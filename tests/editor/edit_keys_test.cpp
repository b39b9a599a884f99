// EditMemo cases: key sequences, unbound keys, Ctrl-P and read-only mode (the fields:
// edit_case.h).
#include <string>
#include <vector>

#include "tests/editor/edit_case.h"

namespace {

using enum MemoError;

// Multi-key sequences and unbound keys.
std::vector<EditCase> KeySequencesCases() {
  // The second key of a Ctrl-Q sequence counts the same as a small letter, a capital or a control
  // key. An unbound second key is used up with the prefix, so only the "a" after F2 is typed.
  // Ctrl-Break ends the edit before its "a" can reach the text.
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
       .keys = {Ctrl('Q'), KeyF2, "a"},
       .want = "a",
       .col = 2},
      {.name = "F2DoesNothing", .setup = {}, .keys = {KeyF2, "a"}, .want = "a", .col = 2},
      {.name = "CtrlBreakExits", .setup = {}, .keys = {KeyCtrlBreak, "a"}, .want = ""},
  };
}
INSTANTIATE_TEST_SUITE_P(KeySequences, EditMemoCase, testing::ValuesIn(KeySequencesCases()),
                         CaseName);

// Ctrl-P.
std::vector<EditCase> LiteralCases() {
  // A literal Enter is stored as a lone CR that takes one column and does not split the line.
  // Ctrl-J, Ctrl-Z and keys without a character are refused with a bell, and a refused KeyLeft
  // does not move the cursor either. With equal text and control attributes Ctrl-P has no effect,
  // so the following Ctrl-A acts as a command and moves from column 6 back to the word at column
  // 4.
  return {
      {.name = "CtrlPCtrlA", .setup = {}, .keys = {Ctrl('P'), Ctrl('A')}, .want = "\x01", .col = 2},
      {.name = "CtrlPEnter", .setup = {}, .keys = {Ctrl('P'), KeyEnter}, .want = "\r", .col = 2},
      {.name = "CtrlPCtrlJ", .setup = {}, .keys = {Ctrl('P'), Ctrl('J')}, .want = "", .bells = 1},
      {.name = "CtrlPCtrlZ", .setup = {}, .keys = {Ctrl('P'), Ctrl('Z')}, .want = "", .bells = 1},
      {.name = "CtrlPExtendedKeyPutsNothing",
       .setup = {.text = "ab"},
       .keys = {KeyEnd, Ctrl('P'), KeyLeft},
       .want = "ab",
       .col = 3,
       .bells = 1},
      {.name = "CtrlPWithEqualAttributes",
       .setup = {.text = "ab cd", .textAttr = 0x07, .controlAttr = 0x07},
       .keys = {KeyEnd, Ctrl('P'), Ctrl('A')},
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
       .keys = {"x",       KeyEnter,    KeyBackspace, KeyDel,    Ctrl('Y'), Ctrl('T'),
                KeyTab,    KeyIns,      Ctrl('O'),    Ctrl('I'), Ctrl('O'), Ctrl('W'),
                Ctrl('B'), AltKey('R'), Ctrl('Q'),    Ctrl('L'), Ctrl('Q'), Ctrl('Y'),
                Ctrl('P'), Ctrl('A'),   "y",          KeyDown,   KeyEnd},
       .want = "abc\r\ndef",
       .line = 2,
       .col = 4,
       .readOnly = true},
  };
}
INSTANTIATE_TEST_SUITE_P(ReadOnly, EditMemoCase, testing::ValuesIn(ReadOnlyCases()), CaseName);

}  // namespace
