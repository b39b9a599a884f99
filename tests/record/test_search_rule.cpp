// The find's rule: the substring search in either letter case, the memo's first line as the
// find reads it, and the records it looks at.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "record/search_rule.h"

using record::FindText;
using record::FirstMemoLine;
using record::HoldsText;
using record::LetterCase;
using record::SearchLooksAt;

namespace {

constexpr std::size_t None = std::string_view::npos;

TEST(SearchRule, FindsTheTextByteForByteOrInEitherCase) {
  struct Case {
    std::string_view text, search;
    std::size_t asTyped, either;
  } cases[] = {
      {"ABC-1", "abc", None, 0},
      {"ABC-1", "BC", 1, 1},
      {"ABC-1", "ABC-12", None, None},
      {"ABC-1", "", None, None},
      {"", "", None, None},
      {"aaab", "aab", 1, 1},
      {"abc  ", "c ", 2, 2},
      {std::string_view("x\0y", 3), std::string_view("\0y", 2), 1, 1},
      {"M\x81LLER", "\x9A", None, 1},  // ü and Ü
      {"Gr\x94\xE1"
       "e",
       "GR\x99", None, 0},          // ö and Ö
      {"\xE4-\xE5", "\xE5", 2, 0},  // Σ and σ
      {"\xE1", "SS", None, None},   // ß has no capital
      {"[\\]", "{|}", None, None},  // only letters have a case
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.text, c.search), c.asTyped) << c.text << " / " << c.search;
    EXPECT_EQ(FindText(c.text, c.search, LetterCase::Either), c.either)
        << c.text << " / " << c.search;
    EXPECT_EQ(HoldsText(c.text, c.search), c.asTyped != None);
  }
}

TEST(SearchRule, FirstMemoLineAsTheFindReadsIt) {
  const std::string longLine(300, 'x');
  struct Case {
    std::string memo;
    std::string line;
  } cases[] = {
      {"first\r\nsecond\r\n", "first"},
      {"no end", "no end"},
      {"", ""},
      {"\r\nsecond", ""},
      {std::string("zero\0after", 10), "zero"},
      {"ends\x1a"
       "after",
       "ends"},
      {"lone\nLF stays", "lone\nLF stays"},
      {longLine + "\r\n", std::string(255, 'x')},
      {std::string(255, 'y') + "\r\n", std::string(255, 'y')},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstMemoLine(c.memo), c.line) << c.memo.substr(0, 20);
}

TEST(SearchRule, OnlyLiveRecordsAreLookedAt) {
  EXPECT_TRUE(SearchLooksAt(' '));
  EXPECT_FALSE(SearchLooksAt('*'));
  EXPECT_FALSE(SearchLooksAt('?'));
  EXPECT_FALSE(SearchLooksAt(0));
}

}  // namespace
