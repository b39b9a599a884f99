// EditMemo cases: cursor movement, paging and scrolling (the fields: edit_case.h).
#include <string>
#include <vector>

#include "tests/editor/edit_case.h"

namespace {

using enum MemoError;

// Cursor movement and paging (20 lines in 14 rows).
std::vector<EditCase> MovingCases() {
  return {
      {.name = "PageDown", .setup = {.text = NumberedLines(20)},
       .keys = {KeyDown, KeyDown, KeyPgDn}, .want = NumberedLines(20), .line = 16, .top = 14},
      {.name = "PageDownPageUp", .setup = {.text = NumberedLines(20)},
       .keys = {KeyDown, KeyDown, KeyPgDn, KeyPgUp}, .want = NumberedLines(20), .line = 3},
      {.name = "PageUpNearTopGoesToLine1", .setup = {.text = NumberedLines(20)},
       .keys = {Times(Ctrl('Z'), 4), Times(KeyDown, 5), KeyPgUp}, .want = NumberedLines(20)},
      {.name = "PageDownShortText", .setup = {.text = NumberedLines(5)}, .keys = {KeyPgDn},
       .want = NumberedLines(5), .line = 5, .top = 5},
      {.name = "PageDownShortTextReadOnly", .setup = {.text = NumberedLines(5)},
       .keys = {KeyPgDn}, .want = NumberedLines(5), .readOnly = true},
      {.name = "TextBottom", .setup = {.text = NumberedLines(20)}, .keys = {KeyCtrlPgDn},
       .want = NumberedLines(20), .line = 20, .col = 8, .top = 7},
      {.name = "TextBottomThenTop", .setup = {.text = NumberedLines(20)},
       .keys = {KeyCtrlPgDn, KeyCtrlPgUp}, .want = NumberedLines(20)},
      {.name = "WindowBottomAndTop", .setup = {.text = NumberedLines(20)},
       .keys = {KeyCtrlEnd, KeyEnd, KeyCtrlHome}, .want = NumberedLines(20), .col = 8},
      {.name = "ScrollUpDragsCursor", .setup = {.text = NumberedLines(20)},
       .keys = {Ctrl('Z')}, .want = NumberedLines(20), .line = 2, .top = 2},
      {.name = "ScrollUpStoresTheLeavingLine", .setup = {.text = NumberedLines(20)},
       .keys = {"abc", Ctrl('Z'), "X"},
       .want = "abcline 1\r\nlinXe 2" + NumberedLines(20).substr(NumberedLines(2).size()),
       .line = 2, .col = 5, .top = 2},
      {.name = "ScrollDownDragsCursor", .setup = {.text = NumberedLines(20)},
       .keys = {Times(KeyDown, 14), Ctrl('W')}, .want = NumberedLines(20), .line = 14},
      {.name = "DownKeepsColumnPastEnd", .setup = {.text = "abcdef\r\nab"},
       .keys = {KeyEnd, KeyDown, "x"}, .want = "abcdef\r\nab    x", .line = 2, .col = 8},
      {.name = "RightStopsAfterColumn81", .setup = {.text = "ab"},
       .keys = {Times(KeyRight, 90)}, .want = "ab", .col = 81, .offset = 3},
      {.name = "WordLeft", .setup = {.text = "abc def"}, .keys = {KeyEnd, KeyCtrlLeft},
       .want = "abc def", .col = 5},
      {.name = "WordLeftToLineAbove", .setup = {.text = "abc\r\ndef"},
       .keys = {KeyDown, KeyCtrlLeft}, .want = "abc\r\ndef", .col = 4},
      {.name = "WordRightFromBlankBeforeWord", .setup = {.text = "ab cd ef"},
       .keys = {KeyRight, KeyRight, KeyCtrlRight}, .want = "ab cd ef", .col = 7},
      {.name = "WordRightToLineBelow", .setup = {.text = "abc def\r\nx"},
       .keys = {Times(KeyCtrlRight, 3)}, .want = "abc def\r\nx", .line = 2},
      {.name = "InsToggles", .setup = {.text = "abc"}, .keys = {KeyIns, "X"},
       .want = "Xbc", .col = 2},
      {.name = "RestoreLine", .setup = {.text = "abc"},
       .keys = {KeyEnd, "def", Ctrl('Q'), Ctrl('L')}, .want = "abc"},
  };
}
// The vector is copied by ValuesIn, so the temporary returned by MovingCases may go away. A
// failing case can be run alone by filtering on the Moving prefix and the name that CaseName gives
// it.
INSTANTIATE_TEST_SUITE_P(Moving, EditMemoCase, testing::ValuesIn(MovingCases()),
                         CaseName);

}  // namespace
