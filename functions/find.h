// The find function (FindFunction, functions/user_functions.h) and the per-record
// examination it is made of. Both programs run it; each shows its own footer (the
// edition's).
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/keys.h"
#include "functions/session.h"
#include "storage/record_no.h"

namespace functions {

// Longest search texts that can be typed.
constexpr uint8_t ModelSearchMaximum = 53;
constexpr uint8_t DescriptionSearchMaximum = 43;

// Which text is searched: the model (72 characters as stored) or the memo's first line.
enum class SearchMode : uint8_t { Model, Description };

// Examines record n and shows it when it matches; the last key read, if any.
// A key waiting first: it is read with the press-a-key read and the record is not
// examined. Otherwise the record is read afresh (which shows its number at the top
// right); a record that cannot be read (its panel was shown), a record marked deleted and
// one whose deletion flag is neither ' ' nor '*' are skipped. A model search reads the
// memo only for a match; a description search reads the memo and tests its first line. A
// memo that cannot be read (panel shown) skips the record. A hit is written at the cursor:
// " Rec #" and the number in the highlight attribute, the model, the whole memo with its
// page breaks, then "press a key to look for more..."; the keys read there are read whole
// (the last one counts).
std::optional<console::Key> CheckRecordForMatch(Session& session, storage::RecordNo n,
                                                std::string_view search, SearchMode mode);

}  // namespace functions
