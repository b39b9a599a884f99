// EditMemo cases: joining and deleting (the fields: edit_case.h).
#include <string>
#include <vector>

#include "tests/editor/edit_case.h"

using console::Key;

namespace {

using enum editor::MemoError;

// Joining and deleting.
std::vector<EditCase> DeletingCases() {
  // This is 59 characters (11 times 5, plus 4) and b29 is 29 (5 times 5, plus 4), so joined they
  // make 88, past the default line limit of 80. The expected break is at the blank in column 79:
  // 78 characters stay above and 10 go below, the blank first. The cursor stays at column 60,
  // where the lower line was attached.
  const std::string a59 = Repeat("aaaa ", 11) + "aaaa";
  const std::string b29 = Repeat("bbbb ", 5) + "bbbb";
  // DelPadsAndJoins walks to column 10, past the 5 characters of its line, so 4 blanks fill the
  // gap before xyz is attached. Ctrl-Y takes an inner line together with its line break but just
  // empties the last line, so the break before it stays. Ctrl-T on a word takes the blanks after
  // it too; on blanks it takes the blanks alone.
  return {
      {.name = "BackspaceJoinsUp",
       .setup = {.text = "abc\r\ndef"},
       .keys = {Key::Down, Key::Backspace},
       .want = "abcdef",
       .col = 4},
      {.name = "BackspaceJoinPast80Rebreaks",
       .setup = {.text = a59 + "\r\n" + b29},
       .keys = {Key::Down, Key::Backspace},
       .want = a59 + "bbbb bbbb bbbb bbbb\r\n bbbb bbbb",
       .col = 60,
       .codes = {LineBroken}},
      {.name = "BackspaceInsideLine",
       .setup = {.text = "abc"},
       .keys = {Key::End, Key::Backspace, Key::Left, Key::Backspace},
       .want = "b",
       .col = 1},
      {.name = "DelPadsAndJoins",
       .setup = {.text = "abcde\r\nxyz"},
       .keys = {Times(Key::Right, 9), Key::Del},
       .want = "abcde    xyz",
       .col = 10},
      {.name = "DelAtEndOfLastLine",
       .setup = {.text = "ab"},
       .keys = {Key::End, Key::Del},
       .want = "ab",
       .col = 3},
      {.name = "CtrlYEmptiesLastLine",
       .setup = {.text = "ab\r\ncd"},
       .keys = {Key::Down, Key::End, Ctrl('Y')},
       .want = "ab\r\n",
       .line = 2},
      {.name = "CtrlYOnOneLineText", .setup = {.text = "abc"}, .keys = {Ctrl('Y')}, .want = ""},
      {.name = "CtrlYRemovesInnerLine",
       .setup = {.text = "ab\r\ncd\r\nef"},
       .keys = {Key::Down, Key::End, Ctrl('Y')},
       .want = "ab\r\nef",
       .line = 2},
      {.name = "DeleteToEnd",
       .setup = {.text = "abcdef"},
       .keys = {Key::Right, Key::Right, Ctrl('Q'), Ctrl('Y')},
       .want = "ab",
       .col = 3},
      {.name = "DeleteWord",
       .setup = {.text = "abc def ghi"},
       .keys = {Ctrl('T')},
       .want = "def ghi"},
      {.name = "DeleteWordFromBlanks",
       .setup = {.text = "abc   def"},
       .keys = {Times(Key::Right, 3), Ctrl('T')},
       .want = "abcdef",
       .col = 4},
      {.name = "DeleteWordAtEndJoins",
       .setup = {.text = "ab\r\ncd"},
       .keys = {Key::End, Ctrl('T')},
       .want = "abcd",
       .col = 3},
  };
}
INSTANTIATE_TEST_SUITE_P(Deleting, EditMemoCase, testing::ValuesIn(DeletingCases()), CaseName);

}  // namespace
