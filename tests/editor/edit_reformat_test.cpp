// EditMemo cases: reformatting, and lines longer than typing makes, kept as they are until
// a character is typed into them (the fields: edit_case.h).
#include <string>
#include <vector>

#include "tests/editor/edit_case.h"

using console::Key;

namespace {

using enum editor::MemoError;

// Reformatting.
std::vector<EditCase> ReformattingCases() {
  // Lengths are chosen against the default margin of 76. This line of 16 words has 79 characters
  // and must give up its last word; w74, with 15 words, is what fits. s39 holds 5 words of 7
  // letters.
  const std::string w79 = Repeat("abcd ", 15) + "abcd";
  const std::string w74 = Repeat("abcd ", 14) + "abcd";
  const std::string s39 = Repeat("abcdefg ", 4) + "abcdefg";
  std::string xs97;
  // These are 97 lines with no break after the last, so that two lines of w79, an empty line and
  // these make exactly 100, the default line limit.
  for (int i = 0; i < 97; ++i) xs97 += i ? "\r\nx" : "x";
  const std::string Word20 = "abcde fghij klmno pq";  // 20 characters
  // After a reformat the cursor goes to the line below the paragraph, or to the end of the text if
  // there is none: three times 20 characters and 2 blanks are 62, hence column 63. In the case at
  // the line limit, two lines become three, so the text grows to 101 lines; the error is reported
  // and the rewrapped text stays. "abc", a blank and 253 letters would make 257 characters, so
  // they are not joined, and the 253 are cut into three times 76 and 25.
  return {
      {.name = "ReformatThreeLines",
       .setup = {.text = Word20 + "\r\n" + Word20 + "\r\n" + Word20 + "\r\n\r\nzz"},
       .keys = {Ctrl('B')},
       .want = Word20 + " " + Word20 + " " + Word20 + "\r\n\r\nzz",
       .line = 2},
      {.name = "ReformatParagraphEndingText",
       .setup = {.text = Word20 + "\r\n" + Word20 + "\r\n" + Word20},
       .keys = {Ctrl('B')},
       .want = Word20 + " " + Word20 + " " + Word20,
       .col = 63},
      {.name = "ReformatOnEmptyLineMovesDown",
       .setup = {.text = "\r\nabc"},
       .keys = {Ctrl('B')},
       .want = "\r\nabc",
       .line = 2},
      {.name = "ReformatDropsLeadingBlanksOfJoinedLine",
       .setup = {.text = "abc\r\n   def"},
       .keys = {Ctrl('B')},
       .want = "abc def",
       .col = 8},
      {.name = "ReformatRewrapsLongParagraph",
       .setup = {.text = s39 + "\r\n" + s39 + "\r\n" + s39},
       .keys = {Ctrl('B')},
       .want = Repeat("abcdefg ", 8) + "abcdefg\r\n" + Repeat("abcdefg ", 5) + "abcdefg",
       .line = 2,
       .col = 48},
      {.name = "ReformatPastLineLimitReports4",
       .setup = {.text = w79 + "\r\n" + w79 + "\r\n\r\n" + xs97},
       .keys = {Ctrl('B')},
       .want = w74 + "\r\n" + w74 + "\r\nabcd abcd\r\n\r\n" + xs97,
       .line = 4,
       .codes = {TooManyLines}},
      {.name = "ReformatDoesNotJoinPast255",
       .setup = {.text = "abc\r\n" + Repeat("t", 253)},
       .keys = {Ctrl('B')},
       .want = "abc\r\n" + Repeat(Repeat("t", 76) + "\r\n", 3) + Repeat("t", 25),
       .line = 5,
       .col = 26},
      {.name = "ReformatAll",
       .setup = {.text = "a\r\nb\r\n\r\nc\r\nd"},
       .keys = {console::AltKey('R')},
       .want = "a b\r\n\r\nc d",
       .line = 3,
       .col = 4},
      {.name = "ReformatAllEmptyText", .setup = {}, .keys = {console::AltKey('R')}, .want = ""},
  };
}
INSTANTIATE_TEST_SUITE_P(Reformatting, EditMemoCase, testing::ValuesIn(ReformattingCases()),
                         CaseName);

// A line longer than typing makes (handed in so) stays as it is while the cursor passes
// over it, trailing blanks and all; a character typed into it breaks it first, at its
// last blank in reach (the next line begins with that blank) or after 79 characters, and
// the cursor follows its character.
std::vector<EditCase> LongLineCases() {
  // The line has 100 characters, 20 over the default limit, with its one blank in column 61,
  // within reach of a break.
  const std::string x60y39 = Repeat("x", 60) + " " + Repeat("y", 39);
  return {
      {.name = "LongLineIsKeptWhenLeft", .setup = {.text = x60y39}, .keys = {}, .want = x60y39},
      {.name = "LongLineIsKeptWhenWalkedAlong",
       .setup = {.text = x60y39 + "\r\nshort   \r\nend"},
       .keys = {Key::End, Key::Down, Key::Down, Ctrl('Q'), Ctrl('C'), Ctrl('Q'), Ctrl('R')},
       .want = x60y39 + "\r\nshort   \r\nend"},
      {.name = "CursorReachesTheEndOfALongLine",
       .setup = {.text = Repeat("z", 200) + "\r\nab"},
       .keys = {Key::End},
       .want = Repeat("z", 200) + "\r\nab",
       .col = 201,
       .offset = 123},
      {.name = "TypingBreaksALongLineAtItsLastBlank",
       .setup = {.text = x60y39},
       .keys = {"a"},
       .want = "a" + Repeat("x", 60) + "\r\n " + Repeat("y", 39),
       .col = 2,
       .codes = {LineBroken}},
      {.name = "TypingBreakDropsTheBlanksBeforeIt",
       .setup = {.text = Repeat("x", 58) + "   " + Repeat("y", 39)},
       .keys = {"a"},
       .want = "a" + Repeat("x", 58) + "\r\n " + Repeat("y", 39),
       .col = 2,
       .codes = {LineBroken}},
      {.name = "TypingPastTheBreakFollowsTheCursor",
       .setup = {.text = Repeat("z", 200)},
       .keys = {Key::End, "a"},
       .want = Repeat("z", 79) + "\r\n" + Repeat("z", 79) + "\r\n" + Repeat("z", 42) + "a",
       .line = 3,
       .col = 44,
       .offset = 43,
       .codes = {LineBroken, LineBroken}},
      {.name = "OverwriteBreaksALongLineToo",
       .setup = {.text = Repeat("z", 100), .maxLines = 0, .insert = false},
       .keys = {Times(Key::Right, 89), "a"},
       .want = Repeat("z", 79) + "\r\n" + Repeat("z", 10) + "a" + Repeat("z", 10),
       .line = 2,
       .col = 12,
       .offset = 11,
       .codes = {LineBroken}},
      {.name = "DeletingInALongLineKeepsItWhole",
       .setup = {.text = x60y39},
       .keys = {Key::Del, Key::Del},
       .want = Repeat("x", 58) + " " + Repeat("y", 39)},
  };
}
INSTANTIATE_TEST_SUITE_P(LongLines, EditMemoCase, testing::ValuesIn(LongLineCases()), CaseName);

}  // namespace
