// EditMemo cases: typing, line breaks and tabs (the fields: edit_case.h).
#include <string>
#include <vector>

#include "tests/editor/edit_case.h"

namespace {

using enum MemoError;

// Typing and line breaks.
std::vector<EditCase> TypingCases() {
  // With 69 characters, seven columns are left before the margin of 76. Typing " wrapped" after
  // End puts the blank in column 70 and the "d" in column 77, so that last letter pushes the whole
  // word down. With four blanks of indentation in front, it is the "a" in column 77 that does so.
  const std::string Words69 = Repeat("abcd ", 13) + "abcd";  // 69 characters
  return {
      {.name = "TypeEnterType", .setup = {}, .keys = {"abc", KeyEnter, "def"},
       .want = "abc\r\ndef", .line = 2, .col = 4},
      {.name = "BlankPastEndOnlyMoves", .setup = {.text = "ab"}, .keys = {KeyEnd, " "},
       .want = "ab", .col = 4},
      {.name = "LetterAfterBlankPastEnd", .setup = {.text = "ab"}, .keys = {KeyEnd, " c"},
       .want = "ab c", .col = 5},
      {.name = "FullLineTakesNothingAtEnd", .setup = {.text = Repeat("x", 80)},
       .keys = {KeyEnd, "y"}, .want = Repeat("x", 80), .col = 81, .offset = 3, .bells = 1},
      {.name = "FullLineTakesNothingInside", .setup = {.text = Repeat("x", 80)},
       .keys = {Times(KeyRight, 4), "y"}, .want = Repeat("x", 80), .col = 5, .bells = 1},
      {.name = "OverwriteFullLineInside", .setup = {.text = Repeat("x", 80), .insert = false},
       .keys = {Times(KeyRight, 4), "y"}, .want = "xxxxy" + Repeat("x", 75), .col = 6},
      {.name = "WordCrossingMarginWraps", .setup = {.text = Words69, .indent = false},
       .keys = {KeyEnd, " wrapped"}, .want = Words69 + "\r\nwrapped", .line = 2, .col = 8},
      {.name = "WrapKeepsIndentation", .setup = {.text = "    " + Words69},
       .keys = {KeyEnd, " wrapped"}, .want = "    " + Words69 + "\r\n    wrapped", .line = 2,
       .col = 12},
      {.name = "WrapOffTypesToTheLimit", .setup = {.text = Words69, .wrap = false},
       .keys = {KeyEnd, " wrapped"}, .want = Words69 + " wrapped", .col = 78},
      {.name = "EnterIndentsTheBrokenLine", .setup = {.text = "    one two"},
       .keys = {KeyCtrlRight, KeyCtrlRight, KeyEnter}, .want = "    one\r\n    two",
       .line = 2, .col = 5},
      {.name = "EnterAtEndKeepsIndentColumn", .setup = {.text = "    one"},
       .keys = {KeyEnd, KeyEnter, "x"}, .want = "    one\r\n    x", .line = 2, .col = 6},
      {.name = "EnterWithoutIndent", .setup = {.text = "    one two", .indent = false},
       .keys = {KeyCtrlRight, KeyCtrlRight, KeyEnter}, .want = "    one\r\ntwo", .line = 2},
      {.name = "EnterOverwriteMovesDown", .setup = {.text = "ab\r\ncd", .insert = false},
       .keys = {KeyEnd, KeyEnter}, .want = "ab\r\ncd", .line = 2},
      {.name = "EnterOverwriteLastLine", .setup = {.text = "ab\r\ncd", .insert = false},
       .keys = {KeyDown, KeyEnd, KeyEnter}, .want = "ab\r\ncd", .line = 2},
      {.name = "EnterAtLineLimit", .setup = {.text = NumberedLines(100)},
       .keys = {KeyCtrlPgDn, KeyEnter}, .want = NumberedLines(100), .line = 100, .col = 9,
       .top = 87, .codes = {LineLimit}, .bells = 1},
      {.name = "EnterAtLineLimitPastLineEnd", .setup = {.text = NumberedLines(100)},
       .keys = {KeyCtrlPgDn, Times(KeyRight, 3), KeyEnter}, .want = NumberedLines(100),
       .line = 100, .col = 12, .top = 87, .codes = {LineLimit}, .bells = 1},
      {.name = "EnterAtLineLimitKeepsIndentBlanks",
       .setup = {.text = NumberedLines(99) + "\r\n    one two"},
       .keys = {KeyCtrlPgDn, KeyCtrlLeft, KeyEnter},
       .want = NumberedLines(99) + "\r\n    one     two", .line = 100, .col = 9, .top = 87,
       .codes = {LineLimit}, .bells = 1},
  };
}
// Typing is the prefix that keeps these cases apart from the other instantiation of the same
// fixture. GoogleTest needs the names from CaseName to be unique within an instantiation.
INSTANTIATE_TEST_SUITE_P(Typing, EditMemoCase, testing::ValuesIn(TypingCases()),
                         CaseName);

// Tabs.
std::vector<EditCase> TabsCases() {
  // Tab stops are eight columns apart: 1, 9, 17. From column 3 a tab inserts six blanks to bring
  // "cdef" to column 9; in overwrite mode, or past the line's end, only the cursor goes to the
  // next stop. The 78-character line is already past margin 76, and eight more blanks would exceed
  // its limit of 80.
  return {
      {.name = "TabInsertsBlanks", .setup = {.text = "abcdef"},
       .keys = {KeyRight, KeyRight, KeyTab}, .want = "ab      cdef", .col = 9},
      {.name = "TabOverwriteOnlyMoves", .setup = {.text = "abcdef", .insert = false},
       .keys = {KeyTab, KeyTab}, .want = "abcdef", .col = 17},
      {.name = "TabPastEndOnlyMoves", .setup = {.text = "abc"}, .keys = {KeyEnd, KeyTab},
       .want = "abc", .col = 9},
      {.name = "TabOnLinePastMarginDoesNothing", .setup = {.text = Repeat("x", 78)},
       .keys = {KeyTab}, .want = Repeat("x", 78)},
  };
}
// The prefix has to differ from Typing, since both lists feed EditMemoCase.
INSTANTIATE_TEST_SUITE_P(Tabs, EditMemoCase, testing::ValuesIn(TabsCases()),
                         CaseName);

}  // namespace
