/*
 * Writes the error panel through the kit at fixed columns, heading first and then the status and
 * message at rows counted from the same top row.
 */
#include "ui/error_panel.h"

#include "console/screen_kit.h"

namespace {

constexpr int HeadingColumn = 25;
constexpr int StatusColumn = 34;
constexpr int StatusWidth = 3;
constexpr std::string_view StatusLabel = " Error #";

}  // namespace

void ShowPanelHeading(std::string_view fileName, int topRow, std::string_view heading) {
  KitGotoXY(HeadingColumn, topRow);
  KitWriteChar(BellCharacter);
  KitWrite(heading);
  KitWrite(fileName);
  KitWrite(".");
}

void ShowErrorPanel(const ErrorPanel& panel) {
  ShowPanelHeading(panel.fileName, panel.topRow, panel.heading);
  KitGotoXY(StatusColumn, panel.topRow + 2);
  KitWrite(StatusLabel);
  KitWriteNumber(storage::StatusCode(panel.status), StatusWidth);
  KitWrite(".");
  // Without a message the cursor stays just after the status line's period.
  if (!panel.message.empty()) {
    KitGotoXY(panel.messageColumn, panel.topRow + 4);
    KitWrite(panel.message);
  }
}
