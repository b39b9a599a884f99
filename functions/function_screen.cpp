/*
 * Draws the frame function screens start from and reports failed steps; memo failures go through
 * ShowFailure, so both get the same pause.
 */
#include "functions/function_screen.h"

#include "console/screen_kit.h"
#include "storage/data_set_files.h"
#include "ui/title.h"

namespace {

constexpr int HeadingRow = 3;

}  // namespace

void ShowFunctionScreen(const Session& session, std::string_view heading) {
  ShowTitle(*session.edition, session.attributes);
  KitGotoXY(1, HeadingRow);
  KitWrite(heading);
  KitWriteLn();
  // The cursor stays behind the footer, so callers position it before their first prompt.
  KitGotoXY(1, ScreenHeight);
  KitWrite(session.edition->footer);
}

void RecountRecords(Session& session) {
  // The one held stays when the file's cannot be read: the functions work on with it.
  static_cast<void>(session.Table().RefreshRecordCount());
}

void ShowFailure(storage::Status status, std::string_view message, int topRow,
                 std::string_view heading, std::string_view fileName) {
  ShowErrorPanel({.fileName = fileName,
                  .status = status,
                  .message = message,
                  .topRow = topRow,
                  .heading = heading});
  // Without this wait, a second failure reported right after could replace the panel unread.
  KitDelay(ErrorPanelPause);
}

void ShowMemoFailure(storage::Status status, std::string_view message) {
  // Row and heading repeat ShowFailure's defaults because the file name comes after them.
  ShowFailure(status, message, PanelTopRow, HeadingFileError, storage::DataMemoName);
}
