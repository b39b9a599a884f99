/*
 * Supplies the steps the functions are built from: drawing the frame, asking for a key, refreshing
 * the record count and reporting a failed step. It keeps no state of its own, so the cursor
 * position one routine leaves is what the caller's next write starts from.
 */
#include "functions/function_screen.h"

#include "console/screen.h"
#include "storage/data_set_files.h"
#include "ui/keyboard.h"
#include "ui/title.h"

namespace functions {

namespace {

constexpr int HeadingRow = 3;

}  // namespace

void ShowFunctionScreen(const Session& session, std::string_view heading) {
  console::Screen& screen = session.screen;
  ui::ShowTitle(screen, *session.edition, session.attributes);
  screen.GotoXY(1, HeadingRow);
  screen.Write(heading);
  screen.WriteLn();
  // The footer comes last and leaves the cursor on the bottom row, so a caller must position it
  // before writing; AskKey does so itself.
  screen.GotoXY(1, console::ScreenHeight);
  screen.Write(session.edition->footer);
}

console::Key AskKey(console::Screen& screen, int row, std::string_view prompt,
                    std::string_view accepted) {
  for (;;) {
    screen.GotoXY(1, row);
    screen.Write(prompt);
    const console::Key key = ui::WaitForKey(screen);
    ui::EchoKey(screen, key);
    // A one-row prompt at row 8 leaves the cursor at column 1 of row 10, where PrintFunction's
    // file name prompt goes without a GotoXY.
    screen.WriteLn();
    screen.WriteLn();
    // The key is returned as typed, so callers list and test both cases.
    if (ui::IsOneOf(key, accepted)) return key;
  }
}

void RecountRecords(Session& session) {
  // The one held stays when the file's cannot be read: the functions work on with it.
  static_cast<void>(session.Table().RefreshRecordCount());
}

void ShowFailure(console::Screen& screen, storage::Status status, std::string_view message,
                 int topRow, std::string_view heading, std::string_view fileName) {
  ui::ShowErrorPanel(screen, {.fileName = fileName,
                              .status = status,
                              .message = message,
                              .topRow = topRow,
                              .heading = heading});
  // Nothing is redrawn after the pause; the caller decides what replaces the panel.
  screen.Delay(ui::ErrorPanelPause);
}

void ShowMemoFailure(console::Screen& screen, storage::Status status, std::string_view message) {
  ShowFailure(screen, status, message, ui::PanelTopRow, ui::HeadingFileError,
              storage::DataMemoName);
}

}  // namespace functions
