// The edit function's pieces (EditFunction itself is in functions/user_functions.h).
#pragma once
#include <cstdint>

#include "functions/session.h"
#include "storage/record_no.h"

namespace functions {

// What one edit attempt came to.
enum class EditOutcome : uint8_t {
  Aborted,   // ESC in the " New:" field or at a question, or an empty new model
  Saved,     // the record (and its memo) were written
  NotSaved,  // another station changed the record since it was read: nothing written
  Failed,    // a storage step failed (its panel was shown): nothing more is written
  Refused,   // the record carries the deletion mark (or a mark that is neither ' ' nor
             // '*'): it is about to leave the table, so it is neither shown nor written
};

// One edit attempt on record n: reads it and its memo (a failed read ends the attempt as
// Failed after its panel), shows " Old:" with the stored model and up to 11 memo lines
// (then "More of memo", the number, " detected, first 11 lines shown." when more
// follows), asks for the new model (prefilled), whether to edit the memo (the memo editor
// on the stored text) and for the confirmation; after 'N' there it asks again from the
// " New:" field, keeping the typed model and the edited memo. Then the save
// (functions/stored_record.h).
EditOutcome EditScreen(Session& session, storage::RecordNo n);

// Blanks the rows below " Old:" (the record shown, the questions), so that the memo
// editor or the edit screen shown again starts on an empty area; the cursor ends at
// column 1 of row 25.
void ClearEditArea();

}  // namespace functions
