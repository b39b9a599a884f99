// EditMemo as a user drives it: a text, a key script, and the text, cursor line and
// column, top line, horizontal offset and reported error codes afterwards. The editor
// asserts its text and window invariants after every command in this build.
#include <string>
#include <vector>

#include "tests/editor/editor_test.h"

namespace {

struct EditCase {
  // Becomes part of the googletest name, so it may hold only letters, digits and underscores and
  // must be unique in the table. The pointer is not owned; the cases use string literals, which
  // outlive the tests.
  const char* name;
  // Only the settings a case depends on are given. Designated initializers must follow the order
  // in which the members are declared, here and in the nested setup.
  EditorSetup setup;
  // Strings and named keys mix freely in one script, and a string stands for its characters typed
  // one by one. An empty script still is a test, since loading a text can already break a line.
  Keys keys;
  // Lines are separated by CR LF, and a last line without a break after it is expected without
  // one.
  std::string want;  // the text afterwards, without its end mark
  // Line, column and top line count from 1, the offset from 0. Offset 3 means that three columns
  // are scrolled out on the left, so column 81 then is the 78th visible one.
  int line = 1, col = 1, top = 1, offset = 0;
  // In the cases below 1 comes with a change the buffer has no room for, 2 with an over-long line
  // met on loading, 3 with a break refused at the line limit, and 4 with a text that has more
  // lines than the limit. The whole list is compared, so a repeated or an additional report fails
  // the case too.
  std::vector<uint16_t> codes{};  // error hook codes, in order
  bool readOnly = false;
};

// googletest finds this by argument-dependent lookup and uses it to show the parameter. Without it
// a failure would print the raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

// Three of these joined by blanks make 62 characters, which fit on one line, so the reformatted
// paragraph stays whole and the cursor ends at column 63.
const std::string Word20 = "abcde fghij klmno pq";        // 20 characters
// Adding " wrapped" gives 77 characters, one more than the 76 that the reformat cases put on a
// line, so the word moves down. With wrapping off the same keys stay on the line and leave the
// cursor at column 78.
const std::string Words69 = Repeat("abcd ", 13) + "abcd";  // 69 characters
// Each digit tells its own position modulo ten, so a piece lost or doubled where a line is cut
// shows up in the comparison, unless its length is a multiple of ten.
const std::string Digits300 = Repeat("0123456789", 30);

// The table is built anew by each call, with the longer texts composed from Repeat and
// NumberedLines so that their lengths can be checked by counting. The default limits show in the
// results: a line takes 80 characters, the window has 14 rows, and Enter is refused in a text of
// 100 lines.
std::vector<EditCase> Cases() {
  // 59 characters here and 29 in b29 make 88 when joined, more than the 80 a line may hold. The
  // break comes at the blank in column 79: 78 characters stay, and the blank opens the next line
  // with the last two words. The cursor stays at the joint, column 60.
  const std::string a59 = Repeat("aaaa ", 11) + "aaaa";
  const std::string b29 = Repeat("bbbb ", 5) + "bbbb";
  // Two lines of 16 words each. On reformatting only 15 words fit, since 15 * 5 - 1 = 74 while 16
  // words need 79, so the 32 words become lines of 15, 15 and 2. The paragraph grows from two
  // lines to three.
  const std::string w79 = Repeat("abcd ", 15) + "abcd";
  const std::string w74 = Repeat("abcd ", 14) + "abcd";
  // Five words of seven letters. Three such lines hold 15 words; nine take 71 characters and a
  // tenth would make 79, so the result is nine words and then six. The second line has 47
  // characters, hence column 48.
  const std::string s39 = Repeat("abcdefg ", 4) + "abcdefg";
  // With the two w79 lines and an empty one this fills the text to exactly 100 lines. The line
  // gained by reformatting makes 101, which is what brings up code 4.
  std::string xs97;
  // The break goes in front of each x but the first, so 97 lines have 96 breaks and no empty line
  // follows them.
  for (int i = 0; i < 97; ++i) xs97 += i ? "\r\nx" : "x";
  // The buffer sizes are chosen to the character, since a text may grow to bufferSize - 3. Size 14
  // allows 11: "    ab cd" broken in two takes 10, but four blanks of indentation would make 14,
  // so they are dropped with code 1. Size 15 allows 12: eleven typed letters fit, but wrapping
  // them would need 13, so the line stays past its margin. Digits300 with size 303 leaves no room
  // at all, so its load break is refused and the cut line must keep its tail through later edits.
  return {
      // Typing and line breaks.
      {.name = "TypeEnterType", .setup = {}, .keys = {"abc", KeyEnter, "def"},
       .want = "abc\r\ndef", .line = 2, .col = 4},
      {.name = "BlankPastEndOnlyMoves", .setup = {.text = "ab"}, .keys = {KeyEnd, " "},
       .want = "ab", .col = 4},
      {.name = "LetterAfterBlankPastEnd", .setup = {.text = "ab"}, .keys = {KeyEnd, " c"},
       .want = "ab c", .col = 5},
      {.name = "FullLineTakesNothingAtEnd", .setup = {.text = Repeat("x", 80)},
       .keys = {KeyEnd, "y"}, .want = Repeat("x", 80), .col = 81, .offset = 3},
      {.name = "FullLineTakesNothingInside", .setup = {.text = Repeat("x", 80)},
       .keys = {Times(KeyRight, 4), "y"}, .want = Repeat("x", 80), .col = 5},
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
       .top = 87, .codes = {3}},
      {.name = "EnterAtLineLimitPastLineEnd", .setup = {.text = NumberedLines(100)},
       .keys = {KeyCtrlPgDn, Times(KeyRight, 3), KeyEnter}, .want = NumberedLines(100),
       .line = 100, .col = 12, .top = 87, .codes = {3}},
      {.name = "EnterAtLineLimitKeepsIndentBlanks",
       .setup = {.text = NumberedLines(99) + "\r\n    one two"},
       .keys = {KeyCtrlPgDn, KeyCtrlLeft, KeyEnter},
       .want = NumberedLines(99) + "\r\n    one     two", .line = 100, .col = 9, .top = 87,
       .codes = {3}},

      // Joining and deleting.
      {.name = "BackspaceJoinsUp", .setup = {.text = "abc\r\ndef"},
       .keys = {KeyDown, KeyBackspace}, .want = "abcdef", .col = 4},
      {.name = "BackspaceJoinPast80Rebreaks", .setup = {.text = a59 + "\r\n" + b29},
       .keys = {KeyDown, KeyBackspace},
       .want = a59 + "bbbb bbbb bbbb bbbb\r\n bbbb bbbb", .col = 60, .codes = {2}},
      {.name = "BackspaceInsideLine", .setup = {.text = "abc"},
       .keys = {KeyEnd, KeyBackspace, KeyLeft, KeyBackspace}, .want = "b", .col = 1},
      {.name = "DelPadsAndJoins", .setup = {.text = "abcde\r\nxyz"},
       .keys = {Times(KeyRight, 9), KeyDel}, .want = "abcde    xyz", .col = 10},
      {.name = "DelAtEndOfLastLine", .setup = {.text = "ab"}, .keys = {KeyEnd, KeyDel},
       .want = "ab", .col = 3},
      {.name = "CtrlYEmptiesLastLine", .setup = {.text = "ab\r\ncd"},
       .keys = {KeyDown, KeyEnd, Ctrl('Y')}, .want = "ab\r\n", .line = 2},
      {.name = "CtrlYOnOneLineText", .setup = {.text = "abc"}, .keys = {Ctrl('Y')},
       .want = ""},
      {.name = "CtrlYRemovesInnerLine", .setup = {.text = "ab\r\ncd\r\nef"},
       .keys = {KeyDown, KeyEnd, Ctrl('Y')}, .want = "ab\r\nef", .line = 2},
      {.name = "DeleteToEnd", .setup = {.text = "abcdef"},
       .keys = {KeyRight, KeyRight, Ctrl('Q'), Ctrl('Y')}, .want = "ab", .col = 3},
      {.name = "DeleteWord", .setup = {.text = "abc def ghi"}, .keys = {Ctrl('T')},
       .want = "def ghi"},
      {.name = "DeleteWordFromBlanks", .setup = {.text = "abc   def"},
       .keys = {Times(KeyRight, 3), Ctrl('T')}, .want = "abcdef", .col = 4},
      {.name = "DeleteWordAtEndJoins", .setup = {.text = "ab\r\ncd"},
       .keys = {KeyEnd, Ctrl('T')}, .want = "abcd", .col = 3},

      // Tabs.
      {.name = "TabInsertsBlanks", .setup = {.text = "abcdef"},
       .keys = {KeyRight, KeyRight, KeyTab}, .want = "ab      cdef", .col = 9},
      {.name = "TabOverwriteOnlyMoves", .setup = {.text = "abcdef", .insert = false},
       .keys = {KeyTab, KeyTab}, .want = "abcdef", .col = 17},
      {.name = "TabPastEndOnlyMoves", .setup = {.text = "abc"}, .keys = {KeyEnd, KeyTab},
       .want = "abc", .col = 9},
      {.name = "TabOnLinePastMarginDoesNothing", .setup = {.text = Repeat("x", 78)},
       .keys = {KeyTab}, .want = Repeat("x", 78)},

      // Cursor movement and paging (20 lines in 14 rows).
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

      // Multi-key sequences and unbound keys.
      {.name = "CtrlQLetterx", .setup = {.text = NumberedLines(20)}, .keys = {Ctrl('Q'), "x"},
       .want = NumberedLines(20), .line = 14},
      {.name = "CtrlQShiftX", .setup = {.text = NumberedLines(20)}, .keys = {Ctrl('Q'), "X"},
       .want = NumberedLines(20), .line = 14},
      {.name = "CtrlQCtrlX", .setup = {.text = NumberedLines(20)},
       .keys = {Ctrl('Q'), Ctrl('X')}, .want = NumberedLines(20), .line = 14},
      {.name = "CtrlQF2UsesBothKeys", .setup = {}, .keys = {Ctrl('Q'), KeyF2, "a"},
       .want = "a", .col = 2},
      {.name = "F2DoesNothing", .setup = {}, .keys = {KeyF2, "a"}, .want = "a", .col = 2},
      {.name = "CtrlBreakExits", .setup = {}, .keys = {KeyCtrlBreak, "a"}, .want = ""},

      // Ctrl-P.
      {.name = "CtrlPCtrlA", .setup = {}, .keys = {Ctrl('P'), Ctrl('A')}, .want = "\x01",
       .col = 2},
      {.name = "CtrlPEnter", .setup = {}, .keys = {Ctrl('P'), KeyEnter}, .want = "\r", .col = 2},
      {.name = "CtrlPCtrlJ", .setup = {}, .keys = {Ctrl('P'), Ctrl('J')}, .want = ""},
      {.name = "CtrlPCtrlZ", .setup = {}, .keys = {Ctrl('P'), Ctrl('Z')}, .want = ""},
      {.name = "CtrlPExtendedKeyPutsNothing", .setup = {.text = "ab"},
       .keys = {KeyEnd, Ctrl('P'), KeyLeft}, .want = "ab", .col = 3},
      {.name = "CtrlPWithEqualAttributes",
       .setup = {.text = "ab cd", .textAttr = 0x07, .controlAttr = 0x07},
       .keys = {KeyEnd, Ctrl('P'), Ctrl('A')}, .want = "ab cd", .col = 4},

      // Read-only mode.
      {.name = "ReadOnlyBlocksChanges", .setup = {.text = "abc\r\ndef"},
       .keys = {"x", KeyEnter, KeyBackspace, KeyDel, Ctrl('Y'), Ctrl('T'), KeyTab, KeyIns,
                Ctrl('O'), Ctrl('I'), Ctrl('O'), Ctrl('W'), Ctrl('B'), AltKey('R'), Ctrl('Q'),
                Ctrl('L'), Ctrl('Q'), Ctrl('Y'), Ctrl('P'), Ctrl('A'), "y", KeyDown, KeyEnd},
       .want = "abc\r\ndef", .line = 2, .col = 4, .readOnly = true},

      // Reformatting.
      {.name = "ReformatThreeLines",
       .setup = {.text = Word20 + "\r\n" + Word20 + "\r\n" + Word20 + "\r\n\r\nzz"},
       .keys = {Ctrl('B')}, .want = Word20 + " " + Word20 + " " + Word20 + "\r\n\r\nzz",
       .line = 2},
      {.name = "ReformatParagraphEndingText",
       .setup = {.text = Word20 + "\r\n" + Word20 + "\r\n" + Word20}, .keys = {Ctrl('B')},
       .want = Word20 + " " + Word20 + " " + Word20, .col = 63},
      {.name = "ReformatOnEmptyLineMovesDown", .setup = {.text = "\r\nabc"},
       .keys = {Ctrl('B')}, .want = "\r\nabc", .line = 2},
      {.name = "ReformatDropsLeadingBlanksOfJoinedLine", .setup = {.text = "abc\r\n   def"},
       .keys = {Ctrl('B')}, .want = "abc def", .col = 8},
      {.name = "ReformatRewrapsLongParagraph",
       .setup = {.text = s39 + "\r\n" + s39 + "\r\n" + s39}, .keys = {Ctrl('B')},
       .want = Repeat("abcdefg ", 8) + "abcdefg\r\n" + Repeat("abcdefg ", 5) + "abcdefg",
       .line = 2, .col = 48},
      {.name = "ReformatPastLineLimitReports4",
       .setup = {.text = w79 + "\r\n" + w79 + "\r\n\r\n" + xs97},
       .keys = {Ctrl('B')}, .want = w74 + "\r\n" + w74 + "\r\nabcd abcd\r\n\r\n" + xs97,
       .line = 4, .codes = {4}},
      {.name = "ReformatDoesNotJoinPast255", .setup = {.text = "abc\r\n" + Repeat("t", 253)},
       .keys = {Ctrl('B')},
       .want = "abc\r\n" + Repeat(Repeat("t", 76) + "\r\n", 3) + Repeat("t", 25), .line = 5,
       .col = 26},
      {.name = "ReformatAll", .setup = {.text = "a\r\nb\r\n\r\nc\r\nd"}, .keys = {AltKey('R')},
       .want = "a b\r\n\r\nc d", .line = 3, .col = 4},
      {.name = "ReformatAllEmptyText", .setup = {}, .keys = {AltKey('R')}, .want = ""},

      // Over-long lines are broken when loaded.
      {.name = "LoadBreaksAtLastBlank", .setup = {.text = Repeat("x", 60) + " " + Repeat("y", 39)},
       .keys = {}, .want = Repeat("x", 60) + "\r\n " + Repeat("y", 39), .codes = {2}},
      {.name = "LoadBreakDropsBlanksBefore",
       .setup = {.text = Repeat("x", 58) + "   " + Repeat("y", 39)}, .keys = {},
       .want = Repeat("x", 58) + "\r\n " + Repeat("y", 39), .codes = {2}},
      {.name = "LoadBreakWithoutBlanks", .setup = {.text = Repeat("z", 100)}, .keys = {},
       .want = Repeat("z", 79) + "\r\n" + Repeat("z", 21), .codes = {2}},
      {.name = "LoadBreaksRestWhenReached", .setup = {.text = Repeat("z", 200)},
       .keys = {KeyDown}, .want = Repeat("z", 79) + "\r\n" + Repeat("z", 79) + "\r\n" +
                                  Repeat("z", 42),
       .line = 2, .codes = {2, 2}},
      {.name = "LoadBreakWithoutLineLimit", .setup = {.text = Repeat("z", 100), .maxLines = 0},
       .keys = {}, .want = Repeat("z", 79) + "\r\n" + Repeat("z", 21), .codes = {2}},

      // A full buffer (TextEnd + 2 = BufferSize).
      {.name = "FullBufferRefusesChar", .setup = {.text = "abcdefghi", .bufferSize = 12},
       .keys = {KeyEnd, "x"}, .want = "abcdefghi", .col = 10, .codes = {1}},
      {.name = "FullBufferRefusesInsert", .setup = {.text = "abcdefghi", .bufferSize = 12},
       .keys = {"x"}, .want = "abcdefghi", .codes = {1}},
      {.name = "FullBufferOverwritePastEndMoves",
       .setup = {.text = "abcdefghi", .bufferSize = 12, .insert = false},
       .keys = {KeyEnd, "x"}, .want = "abcdefghi", .col = 11, .codes = {1}},
      {.name = "FullBufferOverwriteInside",
       .setup = {.text = "abcdefghi", .bufferSize = 12, .insert = false}, .keys = {"X"},
       .want = "Xbcdefghi", .col = 2},
      {.name = "FullBufferRefusesEnter", .setup = {.text = "abcdefghi", .bufferSize = 12},
       .keys = {KeyRight, KeyEnter}, .want = "abcdefghi", .col = 2, .codes = {1}},

      {.name = "OverlongTextOnlyShrinks", .setup = {.text = "abcdefghijk", .bufferSize = 12},
       .keys = {KeyEnd, "x", Times(KeyBackspace, 3), "y"}, .want = "abcdefghy", .col = 10,
       .codes = {1}},

      // The indentation of Enter and of a wrap counts against the capacity.
      {.name = "EnterDropsIndentWithoutRoom", .setup = {.text = "    ab cd", .bufferSize = 14},
       .keys = {KeyCtrlRight, KeyCtrlRight, KeyEnter}, .want = "    ab\r\ncd", .line = 2,
       .codes = {1}},
      {.name = "WrapDropsIndentWithoutRoom",
       .setup = {.text = "  abcd efg", .bufferSize = 17, .margin = 10}, .keys = {KeyEnd, " h"},
       .want = "  abcd efg\r\nh", .line = 2, .col = 2, .codes = {1}},
      {.name = "WrapCountsTheMovedRest",
       .setup = {.bufferSize = 15, .margin = 10, .indent = false}, .keys = {"abcdefghijk"},
       .want = "abcdefghijk", .col = 12, .codes = {1}},

      // A break refused when loading keeps every character.
      {.name = "RefusedLoadBreakKeepsLongLine",
       .setup = {.text = Repeat("z", 100), .bufferSize = 103}, .keys = {KeyEnd},
       .want = Repeat("z", 100), .col = 81, .offset = 3, .codes = {1, 2}},
      {.name = "LoadBreakRefusedByLineLimit",
       .setup = {.text = Repeat("z", 100) + "\r\nb\r\nc", .maxLines = 2}, .keys = {},
       .want = Repeat("z", 100) + "\r\nb\r\nc", .codes = {3, 2, 4}},
      {.name = "CutLineDeleteKeepsTail", .setup = {.text = Digits300, .bufferSize = 303},
       .keys = {KeyDel}, .want = Digits300.substr(1), .codes = {1, 2}},
      {.name = "CutLineOverwriteKeepsTail",
       .setup = {.text = Digits300 + "\r\nend", .bufferSize = 308, .insert = false},
       .keys = {"AB", KeyDown, KeyUp}, .want = "AB" + Digits300.substr(2) + "\r\nend",
       .col = 3, .codes = {1, 2, 1, 2}},
      {.name = "CutLineDeleteToEndCutsWholeLine",
       .setup = {.text = Digits300, .bufferSize = 303},
       .keys = {Times(KeyRight, 5), Ctrl('Q'), Ctrl('Y')}, .want = "01234", .col = 6,
       .codes = {1, 2}},
      {.name = "CutLastLineCtrlYEmptiesIt", .setup = {.text = Digits300, .bufferSize = 303},
       .keys = {Ctrl('Y')}, .want = "", .codes = {1, 2}},
      {.name = "CutLineIsNotReformatted",
       .setup = {.text = Repeat("abcdefghi ", 29) + "abcdefghi", .bufferSize = 302},
       .keys = {Ctrl('B')}, .want = Repeat("abcdefghi ", 29) + "abcdefghi", .col = 81,
       .offset = 3, .codes = {1, 2, 1, 2}},

      // Small limits: a narrow and a low window, a short line.
      {.name = "NarrowWindowScrollsSideways",
       .setup = {.wrap = false, .winLeft = 5, .winTop = 1, .winRight = 14, .winBottom = 3},
       .keys = {"abcdefghijklmno"}, .want = "abcdefghijklmno", .col = 16, .offset = 6},
      {.name = "NarrowWindowHomeScrollsBack",
       .setup = {.wrap = false, .winLeft = 5, .winTop = 1, .winRight = 14, .winBottom = 3},
       .keys = {"abcdefghijklmno", KeyHome}, .want = "abcdefghijklmno"},
      {.name = "LowWindowScrollsDown",
       .setup = {.text = NumberedLines(5), .winTop = 20, .winBottom = 22},
       .keys = {Times(KeyDown, 3)}, .want = NumberedLines(5), .line = 4, .top = 2},
      {.name = "OneRowWindowScrollDown",
       .setup = {.text = NumberedLines(3), .winTop = 5, .winRight = 20, .winBottom = 5},
       .keys = {KeyDown, KeyDown, Ctrl('W')}, .want = NumberedLines(3), .line = 2, .top = 2},
      {.name = "ShortLineTakesNoMore", .setup = {.wrap = false, .maxLineLength = 12},
       .keys = {Repeat("x", 15)}, .want = Repeat("x", 12), .col = 13},
      {.name = "ShortLineLoadBreak", .setup = {.text = "abcdef ghijklmnop", .maxLineLength = 12},
       .keys = {}, .want = "abcdef\r\n ghijklmnop", .codes = {2}},
      {.name = "ShortLineWrap", .setup = {.margin = 10, .indent = false, .maxLineLength = 12},
       .keys = {"abc defg hij"}, .want = "abc defg\r\nhij", .line = 2, .col = 4},

      // Lone CR and LF bytes of a text handed in stay characters of their lines.
      {.name = "LoneLineFeedIsACharacter", .setup = {.text = "ab\ncd\r\nef"},
       .keys = {KeyDown, "X"}, .want = "ab\ncd\r\nXef", .line = 2, .col = 2},
      {.name = "CarriageReturnBeforeLoneLineFeedRefused", .setup = {.text = "a\nb"},
       .keys = {KeyRight, Ctrl('P'), KeyEnter}, .want = "a\nb", .col = 2},
      {.name = "JoinMakingLineBreakRefused", .setup = {.text = "a\r\r\n\nb"},
       .keys = {KeyDown, KeyBackspace}, .want = "a\r\r\n\nb", .line = 2},
      {.name = "JoinNextMakingLineBreakRefused", .setup = {.text = "a\r\r\n\nb"},
       .keys = {KeyEnd, KeyDel}, .want = "a\r\r\n\nb", .col = 3},
      {.name = "DeleteMakingLineBreakRefused", .setup = {.text = "a\rx\nb"},
       .keys = {KeyRight, KeyRight, KeyDel}, .want = "a\rx\nb", .col = 3},
  };
}

// WithParamInterface adds only GetParam, because the test base class already comes with
// EditorTest. TestWithParam would bring in a second one.
class EditMemoCase : public EditorTest, public testing::WithParamInterface<EditCase> {};

// The checks are EXPECT rather than ASSERT, so one run of a failing case shows text, cursor,
// window and codes together.
TEST_P(EditMemoCase, TextCursorAndWindow) {
  const EditCase& c = GetParam();
  Open(c.setup);
  // The expected result is the same for all scripts, including the empty ones. In CtrlBreakExits
  // the key after Ctrl-Break must no longer reach the text.
  EXPECT_EQ(Edit(c.keys, c.readOnly), CmdExit);
  // The line under the cursor has to be stored by the time Edit returns: in TypeEnterType "def" is
  // expected in the text although the cursor never left that line.
  EXPECT_EQ(Text(), c.want);
  EXPECT_EQ(ed.CurLine, c.line);
  // The column may lie beyond the end of the line. A blank typed after "ab" only moves the cursor
  // to column 4; the gap is filled when a letter follows, which gives "ab c". Column 81, one past
  // the longest line, is as far as KeyRight goes.
  EXPECT_EQ(ed.CurCol, c.col);
  EXPECT_EQ(ed.TopLine, c.top);
  // Stays 0 while the cursor fits into the window. The narrow window of ten columns needs 6 for
  // column 16.
  EXPECT_EQ(ed.ColOffset, c.offset);
  // A line that cannot be broken reports again whenever it is loaded. CutLineOverwriteKeepsTail
  // leaves its line and returns, so the pair 1, 2 is expected twice.
  EXPECT_EQ(errors, c.codes);
  // Guards the table itself: an expected text may not exceed the capacity, unless the text handed
  // in was already longer. With size 12 the capacity is 9, yet OverlongTextOnlyShrinks starts with
  // 11 characters; x is refused, three backspaces leave 8, and y makes exactly 9. The casts let
  // the unsigned sizes be compared as int, so that the subtraction cannot wrap around.
  EXPECT_LE(static_cast<int>(c.want.size()), std::max<int>(c.setup.bufferSize - 3,
                                                           static_cast<int>(c.setup.text.size())));
}

// Without the name function googletest would number the cases, and inserting one would rename all
// those after it.
INSTANTIATE_TEST_SUITE_P(Editor, EditMemoCase, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<EditCase>& param) {
                           // The generator has to give a std::string, so the literal is converted
                           // here.
                           return std::string(param.param.name);
                         });

}  // namespace
