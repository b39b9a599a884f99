// What every function screen shares: its frame, the panel of a failed step, and the
// record count taken again when the function starts.
#pragma once
#include <string_view>

#include "functions/session.h"
#include "storage/data_set_files.h"
#include "storage/status.h"
#include "ui/error_panel.h"

namespace functions {

// The frame of every function screen: the title, heading at column 1 of row 3 and the
// edition's footer at column 1 of row 25.
void ShowFunctionScreen(const Session& session, std::string_view heading);

// Asks at column 1 of row until a key of accepted arrives: the prompt, the key echoed,
// two line ends. The key.
console::Key AskKey(console::Screen& screen, int row, std::string_view prompt,
                    std::string_view accepted);

// The record count as the file holds it now: another station may have appended or
// removed records since this one last looked. A count that cannot be read again leaves
// the one held.
void RecountRecords(Session& session);

// The error panel of a failed step on the data files, then its pause. Its first line names
// the file that failed: the table unless another is given.
void ShowFailure(console::Screen& screen, storage::Status status, std::string_view message,
                 int topRow = ui::PanelTopRow, std::string_view heading = ui::HeadingFileError,
                 std::string_view fileName = storage::DataTableName);
// The same for a failed step on the memo file (QRK.DBT), at the usual place.
void ShowMemoFailure(console::Screen& screen, storage::Status status, std::string_view message);

}  // namespace functions
