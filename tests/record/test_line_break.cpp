// The rule by which qrk's import and qrkdb's add and import break long lines.
#include <gtest/gtest.h>

#include <string>

#include "record/line_break.h"

namespace {

TEST(LineBreak, FirstRow) {
  struct Case {
    std::string line;
    std::size_t first;
  };
  const std::string words =
      "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo "
      "pppp qqqq";
  const Case cases[] = {
      {"", 0},
      {std::string(80, 'x'), 80},  // the longest line kept whole
      {std::string(81, 'x'), 76},  // no blank: at the margin
      {words, 75},                 // after the last blank within the margin
      {std::string(75, 'x') + " " + std::string(10, 'x'), 76},  // a blank at the margin
      {std::string(76, 'x') + " " + std::string(10, 'x'), 76},  // one past it does not count
      {" " + std::string(90, 'x'), 1},                          // the only blank is the first byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(record::FirstRowLength(c.line), c.first) << c.line;
  }
  EXPECT_EQ(record::FirstRowLength("abc def", 4, 6), 4u);  // other limits, as a test asks
}

}  // namespace
