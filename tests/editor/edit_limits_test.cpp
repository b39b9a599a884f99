// EditMemo cases: small windows and short lines, and lone CR and LF bytes (the fields:
// edit_case.h).
#include <string>
#include <vector>

#include "tests/editor/edit_case.h"

using console::Key;

namespace {

using enum editor::MemoError;

// Small limits: a narrow and a low window, a short line.
std::vector<EditCase> SmallLimitsCases() {
  return {
      {.name = "NarrowWindowScrollsSideways",
       .setup = {.wrap = false, .winLeft = 5, .winTop = 1, .winRight = 14, .winBottom = 3},
       .keys = {"abcdefghijklmno"},
       .want = "abcdefghijklmno",
       .col = 16,
       .offset = 6},
      {.name = "NarrowWindowHomeScrollsBack",
       .setup = {.wrap = false, .winLeft = 5, .winTop = 1, .winRight = 14, .winBottom = 3},
       .keys = {"abcdefghijklmno", Key::Home},
       .want = "abcdefghijklmno"},
      {.name = "LowWindowScrollsDown",
       .setup = {.text = NumberedLines(5), .winTop = 20, .winBottom = 22},
       .keys = {Times(Key::Down, 3)},
       .want = NumberedLines(5),
       .line = 4,
       .top = 2},
      {.name = "OneRowWindowScrollDown",
       .setup = {.text = NumberedLines(3), .winTop = 5, .winRight = 20, .winBottom = 5},
       .keys = {Key::Down, Key::Down, Ctrl('W')},
       .want = NumberedLines(3),
       .line = 2,
       .top = 2},
      {.name = "ShortLineTakesNoMore",
       .setup = {.wrap = false, .maxLineLength = 12},
       .keys = {Repeat("x", 15)},
       .want = Repeat("x", 12),
       .col = 13,
       .bells = 3},
      {.name = "ShortLineTypingBreak",
       .setup = {.text = "abcdef ghijklmnop", .maxLineLength = 12},
       .keys = {"x"},
       .want = "xabcdef\r\n ghijklmnop",
       .col = 2,
       .codes = {LineBroken}},
      {.name = "ShortLineWrap",
       .setup = {.margin = 10, .indent = false, .maxLineLength = 12},
       .keys = {"abc defg hij"},
       .want = "abc defg\r\nhij",
       .line = 2,
       .col = 4},
  };
}
INSTANTIATE_TEST_SUITE_P(SmallLimits, EditMemoCase, testing::ValuesIn(SmallLimitsCases()),
                         CaseName);

// Lone CR and LF bytes of a text handed in stay characters of their lines.
std::vector<EditCase> LoneBytesCases() {
  // Text inside a line must not come to hold CR directly before LF, because that pair would split
  // the line when the text is scanned again. In "a\r\r\n\nb" the lines are "a\r" and "\nb", and
  // joining them would make such a pair; so would deleting the x of "a\rx\nb" or putting a CR
  // before the LF of "a\nb". Each of these is refused, with text and cursor left as they were.
  return {
      {.name = "LoneLineFeedIsACharacter",
       .setup = {.text = "ab\ncd\r\nef"},
       .keys = {Key::Down, "X"},
       .want = "ab\ncd\r\nXef",
       .line = 2,
       .col = 2},
      {.name = "CarriageReturnBeforeLoneLineFeedRefused",
       .setup = {.text = "a\nb"},
       .keys = {Key::Right, Ctrl('P'), Key::Enter},
       .want = "a\nb",
       .col = 2,
       .bells = 1},
      {.name = "JoinMakingLineBreakRefused",
       .setup = {.text = "a\r\r\n\nb"},
       .keys = {Key::Down, Key::Backspace},
       .want = "a\r\r\n\nb",
       .line = 2},
      {.name = "JoinNextMakingLineBreakRefused",
       .setup = {.text = "a\r\r\n\nb"},
       .keys = {Key::End, Key::Del},
       .want = "a\r\r\n\nb",
       .col = 3},
      {.name = "DeleteMakingLineBreakRefused",
       .setup = {.text = "a\rx\nb"},
       .keys = {Key::Right, Key::Right, Key::Del},
       .want = "a\rx\nb",
       .col = 3},
  };
}
INSTANTIATE_TEST_SUITE_P(LoneBytes, EditMemoCase, testing::ValuesIn(LoneBytesCases()), CaseName);

}  // namespace
