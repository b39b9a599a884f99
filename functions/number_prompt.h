// The record-number prompt that edit, remove and print share.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/screen.h"
#include "console/short_text.h"
#include "storage/record_no.h"

namespace functions {

enum class NumberAnswer : uint8_t {
  Accepted,  // the text names a record
  GaveUp,    // ESC, or Enter on an empty field
  Refused,   // not a whole number of a record: the range message has been shown
};

struct [[nodiscard]] RecordChoice {
  NumberAnswer answer;
  storage::RecordNo number = 0;  // Accepted: the record named
};

// One round: 27 blanks at column 1 of the row below promptRow (an earlier range message
// goes), prompt at column 1 of promptRow, a line field behind it holding number that takes
// as many characters as count has digits (at least 3, at most 10). A text that does not
// name a record of 1..count gets "Record Number out of range." at the cursor (column 1 of
// the row below, where the field leaves it) and the 700 ms pause; number keeps it, so the
// caller decides whether the field shows it again.
RecordChoice AskRecordNumber(console::Screen& screen, std::string_view prompt, int promptRow,
                             console::ShortText& number, storage::RecordNo count);

// AskRecordNumber round after round until the text names a record (which it gives) or
// the user gives up (nothing); the field shows the refused text again each time.
std::optional<storage::RecordNo> ChooseRecordNumber(console::Screen& screen,
                                                    std::string_view prompt, int promptRow,
                                                    console::ShortText& number,
                                                    storage::RecordNo count);

// The range message's pause.
constexpr int RangePause = 700;  // ms

}  // namespace functions
