// Typed record numbers (edit, remove, print): a whole number as the user typed it.
#pragma once
#include <optional>
#include <string_view>

#include "console/short_text.h"
#include "storage/record_no.h"

namespace record {

// The whole number text is written as: leading blanks are skipped, then an optional sign
// and at least one digit, and nothing else (a fraction, an exponent, a trailing blank or
// an empty text are refused). A number with a minus sign, or one too large for a record
// number, gives no value either: neither names a record.
std::optional<storage::RecordNo> ParseRecordNumber(std::string_view text);

// The rule of every typed record number: the text parses and names a record 1..count.
std::optional<storage::RecordNo> AcceptRecordNumber(const console::ShortText& text,
                                                    storage::RecordNo count);

}  // namespace record
