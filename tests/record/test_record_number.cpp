// Typed record numbers: the decimal-real conversion and the rule of the user functions.
#include <gtest/gtest.h>

#include "record/record_number.h"

namespace {

TEST(RecordNumber, ConversionAndAcceptance) {
  struct Case {
    const char* text;
    bool converts;
    double value;
    bool accepted;  // in a table of 3 records
  } cases[] = {
      {"2", true, 2, true},
      {"  3", true, 3, true},
      {"+1", true, 1, true},
      {"003", true, 3, true},
      {"0", true, 0, false},
      {"4", true, 4, false},
      {"-1", true, -1, false},
      {"2.5", true, 2.5, false},
      {"2.0", true, 2, false},
      {"1e0", true, 1, false},
      {"1E+0", true, 1, false},
      {"5 ", false, 0, false},
      {"1x", false, 0, false},
      {"", false, 0, false},
      {"   ", false, 0, false},
      {".5", false, 0, false},
      {"2.", false, 0, false},
      {"1e", false, 0, false},
      {"+", false, 0, false},
      {"1e999", false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ShortText t;
    TextAssign(t, c.text);
    double value = -7;
    EXPECT_EQ(ConvertRecordNumber(t, value), c.converts);
    EXPECT_EQ(value, c.value);
    RecordNumber n = 99;
    EXPECT_EQ(AcceptRecordNumber(t, 3, n), c.accepted);
    EXPECT_EQ(n, c.accepted ? c.value : 99);
  }
}

TEST(RecordNumber, EmptyTableAcceptsNothing) {
  ShortText t;
  TextAssign(t, "1");
  RecordNumber n = 0;
  EXPECT_FALSE(AcceptRecordNumber(t, 0, n));
}

}  // namespace
