/*
 * Writes the error panel from top to bottom, placing the cursor before each line; the heading line
 * is a function of its own, so it can also be shown alone.
 */
#include "ui/error_panel.h"

#include "console/screen.h"

namespace ui {

namespace {

constexpr int HeadingColumn = 25;
constexpr int StatusColumn = 34;
constexpr int StatusWidth = 3;
constexpr std::string_view StatusLabel = " Error #";

}  // namespace

void ShowPanelHeading(console::Screen& screen, std::string_view fileName, int topRow,
                      std::string_view heading) {
  screen.GotoXY(HeadingColumn, topRow);
  screen.WriteChar(BellCharacter);
  screen.Write(heading);
  screen.Write(fileName);
  screen.Write(".");
}

void ShowErrorPanel(console::Screen& screen, const ErrorPanel& panel) {
  ShowPanelHeading(screen, panel.fileName, panel.topRow, panel.heading);
  screen.GotoXY(StatusColumn, panel.topRow + 2);
  screen.Write(StatusLabel);
  screen.WriteNumber(storage::StatusCode(panel.status), StatusWidth);
  screen.Write(".");
  // With topRow 12 the status is on row 14 and the message on row 16.
  if (!panel.message.empty()) {
    screen.GotoXY(panel.messageColumn, panel.topRow + 4);
    screen.Write(panel.message);
  }
}

}  // namespace ui
