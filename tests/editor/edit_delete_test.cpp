// EditMemo cases: joining and deleting (the fields: edit_case.h).
#include <string>
#include <vector>

#include "tests/editor/edit_case.h"

namespace {

using enum MemoError;

// Joining and deleting.
std::vector<EditCase> DeletingCases() {
  // Eleven groups of five plus four letters make 59 characters. Among the cases below, Del beyond
  // the end of a line first fills the gap with blanks: at column 10 after "abcde" it adds four,
  // then joins. Ctrl-Y on the last line empties it but keeps the break before it, while on an
  // inner line the break goes too. Ctrl-T takes a word with the blanks after it, or only the
  // blanks when it starts on them.
  const std::string a59 = Repeat("aaaa ", 11) + "aaaa";
  // These 29 characters bring the joined line to 88, past 80. Three more words after the first end
  // at column 78 and the next would end at 83, so the break falls after 78. The blank moves to the
  // new line, so no character is lost, and the cursor stays at the joint, column 60.
  const std::string b29 = Repeat("bbbb ", 5) + "bbbb";
  return {
      {.name = "BackspaceJoinsUp",
       .setup = {.text = "abc\r\ndef"},
       .keys = {KeyDown, KeyBackspace},
       .want = "abcdef",
       .col = 4},
      {.name = "BackspaceJoinPast80Rebreaks",
       .setup = {.text = a59 + "\r\n" + b29},
       .keys = {KeyDown, KeyBackspace},
       .want = a59 + "bbbb bbbb bbbb bbbb\r\n bbbb bbbb",
       .col = 60,
       .codes = {LineBroken}},
      {.name = "BackspaceInsideLine",
       .setup = {.text = "abc"},
       .keys = {KeyEnd, KeyBackspace, KeyLeft, KeyBackspace},
       .want = "b",
       .col = 1},
      {.name = "DelPadsAndJoins",
       .setup = {.text = "abcde\r\nxyz"},
       .keys = {Times(KeyRight, 9), KeyDel},
       .want = "abcde    xyz",
       .col = 10},
      {.name = "DelAtEndOfLastLine",
       .setup = {.text = "ab"},
       .keys = {KeyEnd, KeyDel},
       .want = "ab",
       .col = 3},
      {.name = "CtrlYEmptiesLastLine",
       .setup = {.text = "ab\r\ncd"},
       .keys = {KeyDown, KeyEnd, Ctrl('Y')},
       .want = "ab\r\n",
       .line = 2},
      {.name = "CtrlYOnOneLineText", .setup = {.text = "abc"}, .keys = {Ctrl('Y')}, .want = ""},
      {.name = "CtrlYRemovesInnerLine",
       .setup = {.text = "ab\r\ncd\r\nef"},
       .keys = {KeyDown, KeyEnd, Ctrl('Y')},
       .want = "ab\r\nef",
       .line = 2},
      {.name = "DeleteToEnd",
       .setup = {.text = "abcdef"},
       .keys = {KeyRight, KeyRight, Ctrl('Q'), Ctrl('Y')},
       .want = "ab",
       .col = 3},
      {.name = "DeleteWord",
       .setup = {.text = "abc def ghi"},
       .keys = {Ctrl('T')},
       .want = "def ghi"},
      {.name = "DeleteWordFromBlanks",
       .setup = {.text = "abc   def"},
       .keys = {Times(KeyRight, 3), Ctrl('T')},
       .want = "abcdef",
       .col = 4},
      {.name = "DeleteWordAtEndJoins",
       .setup = {.text = "ab\r\ncd"},
       .keys = {KeyEnd, Ctrl('T')},
       .want = "abcd",
       .col = 3},
  };
}
INSTANTIATE_TEST_SUITE_P(Deleting, EditMemoCase, testing::ValuesIn(DeletingCases()), CaseName);

}  // namespace
