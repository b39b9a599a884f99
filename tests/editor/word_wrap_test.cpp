// WordWrapSplit: where a line is cut for word wrap and reformatting.
#include <string>

#include "tests/editor/editor_test.h"

namespace {

struct SplitCase {
  // Becomes the last part of the test's name through the lambda below, so it must be unique and
  // hold letters, digits or underscores only.
  const char* name;
  std::string text;
  // Longest first part in characters: "abc defgh" has 9, so it stays whole at margin 9, while at 8
  // "defgh" moves to the rest.
  int margin;
  // When true, the first part is padded with blanks up to the margin, even if nothing is left for
  // the rest.
  bool fill;
  // Empty when only blanks stand before a word that crosses the margin; without the indent that
  // word is cut at the margin.
  std::string first;
  // Starts at a word, since the blanks around the cut belong to neither part.
  std::string rest;
};

class WordWrapSplitCase : public testing::TestWithParam<SplitCase> {};

TEST_P(WordWrapSplitCase, FirstPartAndRest) {
  const SplitCase& c = GetParam();
  console::ShortText s;
  console::TextAssign(s, c.text);
  editor::WrapParts parts = editor::WordWrapSplit(s, c.margin, c.fill);
  EXPECT_EQ(std::string(console::TextView(parts.first)), c.first);
  EXPECT_EQ(std::string(console::TextView(parts.rest)), c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Editor, WordWrapSplitCase,
    testing::Values(
        SplitCase{"WordCrossingMarginMoves", "abc defgh ijklm nop", 10, false, "abc defgh",
                  "ijklm nop"},
        SplitCase{"WordEndingAtMarginStays", "abc defgh ijklm nop", 9, false, "abc defgh",
                  "ijklm nop"},
        SplitCase{"MarginInsideSecondWord", "abc defgh ijklm nop", 8, false, "abc",
                  "defgh ijklm nop"},
        SplitCase{"LongWordCutAtMargin", "abcdefghijklmnopqrst", 10, false, "abcdefghij",
                  "klmnopqrst"},
        SplitCase{"IndentedLongWord", "  abcdefghijklmnopqrst", 10, false, "",
                  "abcdefghijklmnopqrst"},
        SplitCase{"ShortLineWhole", "abc def", 10, false, "abc def", ""},
        SplitCase{"BlanksBetweenPartsDropped", "abcd    efgh", 6, false, "abcd", "efgh"},
        SplitCase{"BlankAtMargin", "abcde fghij", 6, false, "abcde", "fghij"},
        SplitCase{"FillPadsFirstPart", "abc defgh ijklm", 12, true, "abc defgh   ", "ijklm"},
        SplitCase{"FillShortLine", "abc", 5, true, "abc  ", ""}),
    [](const testing::TestParamInfo<SplitCase>& param) { return std::string(param.param.name); });

}  // namespace
