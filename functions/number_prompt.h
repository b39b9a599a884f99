// The record-number prompt that edit, remove and print share.
#pragma once
#include <cstdint>
#include <string_view>

#include "console/short_text.h"

enum class NumberAnswer : uint8_t {
  Accepted,  // the text names a record; CurrentRecord.Number is set
  GaveUp,    // ESC, or Enter on an empty field
  Refused,   // not a whole number of a record: the range message has been shown
};

// One round: 27 blanks at column 1 of the row below promptRow (an earlier range message
// goes), prompt at column 1 of promptRow, LineField(number, 3) behind it. A text that
// AcceptRecordNumber refuses gets "Record Number out of range." at the cursor (column 1
// of the row below, where the field leaves it) and the 700 ms pause; number keeps it, so
// the caller decides whether the field shows it again.
NumberAnswer AskRecordNumber(std::string_view prompt, int promptRow, ShortText& number);
