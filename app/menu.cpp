// The main menu of the active edition.
#include "app/menu.h"

#include "console/screen_kit.h"
#include "ui/app_state.h"
#include "ui/edition.h"
#include "ui/keyboard.h"

namespace {
constexpr int MenuKeyPause = 500;  // ms, after the accepted key
}

void SelectFunction() {
  const Edition& ed = *ActiveEdition;
  KitGotoXY(MenuLineColumn, MenuPromptRow);
  KitWrite("Select Function :");
  for (int i = 0; i < ed.menuLineCount; ++i) {
    KitGotoXY(MenuLineColumn, ed.menuLines[i].row);
    KitWrite(ed.menuLines[i].text);
  }
  KitSetAttr(HighlightAttr);
  for (int i = 0; i < ed.keyLabelCount; ++i) {
    KitGotoXY(KeyLabelColumn, ed.keyLabels[i].row);
    KitWrite(ed.keyLabels[i].text);
  }
  KitSetAttr(NormalAttr);

  KeyCode key = 0;
  for (;;) {
    KitGotoXY(MenuCursorColumn, MenuPromptRow);
    WaitForKey(key);
    if (MenuActionOf(ed, key) != MenuAction::None) break;
    Beep();
  }
  MenuChoice = key;
  KitWriteChar(key);
  KitWriteLn();
  KitDelay(MenuKeyPause);
}
