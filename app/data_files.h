// Opening and closing the two data files with their panels.
#pragma once
#include "functions/session.h"
#include "storage/status.h"

namespace app {

// The title and " Please Wait - Opening Files " at column 25 of row 5, pushed to the
// terminal (a start-up may wait for another station's pack right after it).
void ShowOpeningFiles(const functions::Session& session);

// ShowOpeningFiles; joins the stations (StationStartUp); opens the table, then (only
// when that succeeded) the memo file, both shared (for reading only, with shared locks,
// when the edition only reads); then the record layout check. On the
// first failure shows the fatal panel (message " Program terminating."; the file that
// failed in its first line) and at column 30 of row 18 what its status means and what to
// do, or, for a pack the recovery could not finish, the files it left over three rows;
// then returns false: the program must end at once, with no pause and the screen left as
// it is (what the start-up opened is let go by DropDataFiles). true when both are open.
bool OpenDataFiles(functions::Session& session);

// The title and " Please Wait - Closing Files " at column 25 of row 5; closes the table,
// then the memo file, both always; on a failure the two-line panel of the first failed
// close (naming its file) and a 2000 ms pause. The station leaves.
void CloseDataFiles(functions::Session& session);

// Lets go of whatever is still open, without a word: the end of every run (after a failed
// start-up, or a table close that failed).
void DropDataFiles(functions::Session& session);

// The start-up of both programs, before the table is opened: the session's station joins
// on "QRK.DBF" (waiting while another station packs). PackUnfinished when a pack that was
// cut off after its commit is still to be finished.
storage::Status StationStartUp(functions::Session& session);

}  // namespace app
