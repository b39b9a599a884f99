// What every function screen shares: its frame, the panel of a failed step, and the
// record count taken again when the function starts.
#pragma once
#include <string_view>

#include "functions/session.h"
#include "storage/status.h"
#include "ui/error_panel.h"

// The frame of every function screen: the title, heading at column 1 of row 3 and the
// edition's footer at column 1 of row 25.
void ShowFunctionScreen(const Session& session, std::string_view heading);

// The record count as the file holds it now: another station may have appended or
// removed records since this one last looked. A count that cannot be read again leaves
// the one held.
void RecountRecords(Session& session);

// The error panel of a failed step on the data files (the table's name in its first
// line), then its pause.
void ShowFailure(storage::Status status, std::string_view message, int topRow = PanelTopRow,
                 std::string_view heading = HeadingFileError);
