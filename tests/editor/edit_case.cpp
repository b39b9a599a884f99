/*
 * Runs each EditMemoCase through one test body: set up the editor, play the keys, then compare
 * text, cursor, window, errors and bells.
 */
#include "tests/editor/edit_case.h"

#include <algorithm>

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

std::string CaseName(const testing::TestParamInfo<EditCase>& info) { return info.param.name; }

TEST_P(EditMemoCase, TextCursorAndWindow) {
  const EditCase& c = GetParam();
  Open(c.setup);
  Edit(c.keys, c.readOnly ? editor::MemoAccess::ReadOnly : editor::MemoAccess::ReadWrite);
  EXPECT_EQ(Text(), c.want);
  EXPECT_EQ(ed.curLine, c.line);
  EXPECT_EQ(ed.curCol, c.col);
  EXPECT_EQ(ed.topLine, c.top);
  EXPECT_EQ(ed.colOffset, c.offset);
  EXPECT_EQ(errors, c.codes);
  EXPECT_EQ(warnings, c.bells);
  // Checks the case itself: wanted text may exceed bufferSize - 3 only if the starting text did.
  EXPECT_LE(static_cast<int>(c.want.size()),
            std::max(c.setup.bufferSize - 3, static_cast<int>(c.setup.text.size())));
}
