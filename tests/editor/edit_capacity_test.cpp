// EditMemo cases: a full buffer, and what counts against the capacity (the fields:
// edit_case.h).
#include <string>
#include <vector>

#include "tests/editor/edit_case.h"

using console::Key;

namespace {

using enum editor::MemoError;

// A full buffer: the text, its end mark and two bytes fill it.
std::vector<EditCase> FullBufferCases() {
  // Room for text is bufferSize - 3, so 12 bytes hold 9 characters and a tenth is refused with
  // NoRoom and one bell. Overwriting inside the text adds no byte and passes; past the end it
  // would grow the text, so the character is refused, yet the cursor still steps from column 10 to
  // 11. A text loaded over the limit stays whole but may only shrink: 11 characters less three
  // backspaces leave 8, and then "y" fits as the ninth.
  return {
      {.name = "FullBufferRefusesChar",
       .setup = {.text = "abcdefghi", .bufferSize = 12},
       .keys = {Key::End, "x"},
       .want = "abcdefghi",
       .col = 10,
       .codes = {NoRoom},
       .bells = 1},
      {.name = "FullBufferRefusesInsert",
       .setup = {.text = "abcdefghi", .bufferSize = 12},
       .keys = {"x"},
       .want = "abcdefghi",
       .codes = {NoRoom},
       .bells = 1},
      {.name = "FullBufferOverwritePastEndMoves",
       .setup = {.text = "abcdefghi", .bufferSize = 12, .insert = false},
       .keys = {Key::End, "x"},
       .want = "abcdefghi",
       .col = 11,
       .codes = {NoRoom},
       .bells = 1},
      {.name = "FullBufferOverwriteInside",
       .setup = {.text = "abcdefghi", .bufferSize = 12, .insert = false},
       .keys = {"X"},
       .want = "Xbcdefghi",
       .col = 2},
      {.name = "FullBufferRefusesEnter",
       .setup = {.text = "abcdefghi", .bufferSize = 12},
       .keys = {Key::Right, Key::Enter},
       .want = "abcdefghi",
       .col = 2,
       .codes = {NoRoom},
       .bells = 1},

      {.name = "OverlongTextOnlyShrinks",
       .setup = {.text = "abcdefghijk", .bufferSize = 12},
       .keys = {Key::End, "x", Times(Key::Backspace, 3), "y"},
       .want = "abcdefghy",
       .col = 10,
       .codes = {NoRoom},
       .bells = 1},
  };
}
// GoogleTest builds each test's name from CaseName, so a case name must be unique within its suite
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(FullBuffer, EditMemoCase, testing::ValuesIn(FullBufferCases()), CaseName);

// The indentation of Enter and of a wrap counts against the capacity.
std::vector<EditCase> IndentRoomCases() {
  // Lost indentation is reported as NoRoom without a bell, because the break itself or the typed
  // character still goes through. Enter: 14 - 3 leaves 11 bytes; the broken text takes 10, and
  // four blanks of indent would make 14. Wrap: the limit is 14, the result takes 13, and two
  // blanks would make 15. In the last case 11 characters plus CR LF need 13 of 12 bytes, so the
  // line stays unbroken past the margin.
  return {
      {.name = "EnterDropsIndentWithoutRoom",
       .setup = {.text = "    ab cd", .bufferSize = 14},
       .keys = {Key::CtrlRight, Key::CtrlRight, Key::Enter},
       .want = "    ab\r\ncd",
       .line = 2,
       .codes = {NoRoom}},
      {.name = "WrapDropsIndentWithoutRoom",
       .setup = {.text = "  abcd efg", .bufferSize = 17, .margin = 10},
       .keys = {Key::End, " h"},
       .want = "  abcd efg\r\nh",
       .line = 2,
       .col = 2,
       .codes = {NoRoom}},
      {.name = "WrapCountsTheMovedRest",
       .setup = {.bufferSize = 15, .margin = 10, .indent = false},
       .keys = {"abcdefghijk"},
       .want = "abcdefghijk",
       .col = 12,
       .codes = {NoRoom}},
  };
}
INSTANTIATE_TEST_SUITE_P(IndentRoom, EditMemoCase, testing::ValuesIn(IndentRoomCases()), CaseName);

// A line longer than typing makes: a break refused before typing keeps every character
// and the typed one is refused; a line past 255 bytes keeps its tail through the changes
// made to its head.
std::vector<EditCase> RefusedLoadBreakCases() {
  // The buffers of 103, 303 and 302 bytes are exactly full with their texts, so a break, which
  // adds two bytes, cannot fit. Deleting needs no room and reports nothing. Where there is room,
  // typing breaks the line after 79 characters: "AB" overwrites two, 77 more follow, and the rest
  // from index 79 starts the next line.
  const std::string Digits300 = Repeat("0123456789", 30);
  return {
      {.name = "RefusedBreakKeepsLongLine",
       .setup = {.text = Repeat("z", 100), .bufferSize = 103},
       .keys = {Key::End, "a"},
       .want = Repeat("z", 100),
       .col = 101,
       .offset = 23,
       .codes = {NoRoom, LineBroken},
       .bells = 1},
      {.name = "BreakRefusedByLineLimit",
       .setup = {.text = Repeat("z", 100) + "\r\nb\r\nc", .maxLines = 2},
       .keys = {"a"},
       .want = Repeat("z", 100) + "\r\nb\r\nc",
       .codes = {TooManyLines, LineLimit, LineBroken},
       .bells = 1},
      {.name = "CutLineDeleteKeepsTail",
       .setup = {.text = Digits300, .bufferSize = 303},
       .keys = {Key::Del},
       .want = Digits300.substr(1)},
      {.name = "TypingIntoCutLineBreaksItFirst",
       .setup = {.text = Digits300 + "\r\nend", .insert = false},
       .keys = {"AB", Key::Down, Key::Up},
       .want = "AB" + Digits300.substr(2, 77) + "\r\n" + Digits300.substr(79) + "\r\nend",
       .col = 3,
       .codes = {LineBroken}},
      {.name = "CutLineDeleteToEndCutsWholeLine",
       .setup = {.text = Digits300, .bufferSize = 303},
       .keys = {Times(Key::Right, 5), Ctrl('Q'), Ctrl('Y')},
       .want = "01234",
       .col = 6},
      {.name = "CutLastLineCtrlYEmptiesIt",
       .setup = {.text = Digits300, .bufferSize = 303},
       .keys = {Ctrl('Y')},
       .want = ""},
      {.name = "CutLineIsNotReformatted",
       .setup = {.text = Repeat("abcdefghi ", 29) + "abcdefghi", .bufferSize = 302},
       .keys = {Ctrl('B')},
       .want = Repeat("abcdefghi ", 29) + "abcdefghi",
       .col = 255,
       .offset = 177,
       .codes = {NoRoom, LineBroken}},
  };
}
// A single case runs under a filter such as
// RefusedLoadBreak/EditMemoCase.TextCursorAndWindow/CutLineDeleteKeepsTail.
INSTANTIATE_TEST_SUITE_P(RefusedLoadBreak, EditMemoCase, testing::ValuesIn(RefusedLoadBreakCases()),
                         CaseName);

}  // namespace
