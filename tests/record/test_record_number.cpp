// Typed record numbers: the whole-number parse and the rule of the user functions.
#include <gtest/gtest.h>

#include <optional>

#include "record/record_number.h"

namespace {

using record::AcceptRecordNumber;
using record::ParseRecordNumber;

// Each text is tried twice: directly through ParseRecordNumber, then copied into a ShortText and
// passed to AcceptRecordNumber with a count of 3. The parse alone knows no table, so "0" and "4"
// yield numbers that only the acceptance refuses. Leading blanks pass but a trailing one does not,
// and a value too large for a RecordNo yields nothing instead of wrapping.
TEST(RecordNumber, ParseAndAcceptance) {
  struct Case {
    const char* text;
    std::optional<storage::RecordNo> parsed;  // what the text names, if anything
    bool accepted;                            // in a table of 3 records
  } cases[] = {
      {"2", 2, true},
      {"  3", 3, true},
      {"+1", 1, true},
      {"003", 3, true},
      {"0", 0, false},
      {"4", 4, false},
      {"-1", std::nullopt, false},
      {"-0", std::nullopt, false},
      {"2.5", std::nullopt, false},
      {"2.0", std::nullopt, false},
      {"1e0", std::nullopt, false},
      {"1E+0", std::nullopt, false},
      {"5 ", std::nullopt, false},
      {"1x", std::nullopt, false},
      {"", std::nullopt, false},
      {"   ", std::nullopt, false},
      {".5", std::nullopt, false},
      {"2.", std::nullopt, false},
      {"1e", std::nullopt, false},
      {"+", std::nullopt, false},
      {"+-1", std::nullopt, false},
      {" +2", 2, true},
      {"1e999", std::nullopt, false},
      {"4294967295", 4294967295u, false},
      {"99999999999999999999", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseRecordNumber(c.text), c.parsed);
    console::ShortText t;
    console::TextAssign(t, c.text);
    const std::optional<storage::RecordNo> n = AcceptRecordNumber(t, 3);
    EXPECT_EQ(n.has_value(), c.accepted);
    // A refused text may still have parsed: "4" gives parsed 4 but an empty n, so the two are
    // compared for accepted cases only.
    if (c.accepted) {
      EXPECT_EQ(n, c.parsed);
    }
  }
}

// "1" is the lowest number a filled table accepts, so the refusal here comes from the count of 0.
TEST(RecordNumber, EmptyTableAcceptsNothing) {
  console::ShortText t;
  console::TextAssign(t, "1");
  EXPECT_FALSE(AcceptRecordNumber(t, 0).has_value());
}

}  // namespace
