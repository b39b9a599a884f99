// Records stored as the enter and edit functions store them, each failure with its panel.
#pragma once
#include <string_view>

#include "functions/session.h"
#include "record/record.h"
#include "record/record_store.h"
#include "storage/record_no.h"

namespace functions {

// Appends the record of model with the memo text in the memo buffer. The new record's
// number, or the failure, whose panel ("Values Not Put into DBF !") was shown.
storage::Result<storage::RecordNo> StoreNewRecord(Session& session, std::string_view model);

// Saves the edit of shown (the record as read and shown) with model and the memo text in
// the memo buffer, showing the panel of what kept it from being saved: a re-read that
// failed (" - Can`t Re-Get Record! "), the record changed by another station since it was
// read (rows 11 to 18 blanked, "Values Not Put into DBF !" and "Someone changed your
// Record !" for 3500 ms), a store that failed ("Values Not Put into DBF!").
record::SaveResult SaveShownEdit(Session& session, const record::Record& shown,
                                 std::string_view model);

}  // namespace functions
