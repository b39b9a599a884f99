// The title line and the fixed error panel.
#include "ui/screen_helpers.h"

#include "console/screen_kit.h"
#include "ui/app_state.h"
#include "ui/edition.h"

void ShowTitle() {
  KitClearScreen();
  // Set only after the clear, so the highlight marks the title and not the whole blanked screen.
  KitSetAttr(HighlightAttr);
  KitGotoXY(ActiveEdition->titleColumn, 1);
  KitWrite(ActiveEdition->title);
  KitWriteLn();
  KitSetAttr(NormalAttr);
}

void ErrorPanelHeading(int topRow, std::string_view heading) {
  KitGotoXY(25, topRow);
  KitWriteChar(7);
  KitWrite(heading);
  KitWrite(TextView(TableFileName));
  KitWrite(".");
}

void ErrorPanel(int statusCode, std::string_view message, std::string_view fieldName,
                int topRow, int messageColumn, std::string_view heading) {
  ErrorPanelHeading(topRow, heading);
  // Rows step by two: topRow 12 gives 12, 14, 16 and 18, while topRow 18 ends at 24.
  KitGotoXY(34, topRow + 2);
  KitWrite(" Error #");
  KitWriteNumber(statusCode, 3);
  KitWrite(".");
  // An empty message leaves its row unwritten, so older text there stays, and the field name does
  // not move up.
  if (!message.empty()) {
    KitGotoXY(messageColumn, topRow + 4);
    KitWrite(message);
  }
  if (!fieldName.empty()) {
    KitGotoXY(28, topRow + 6);
    KitWrite("Field Name: ");
    KitWrite(fieldName);
    KitWrite(".");
  }
}
