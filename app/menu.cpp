// The main menu of the session's edition.
#include "app/menu.h"

#include "console/screen_kit.h"
#include "ui/edition.h"
#include "ui/keyboard.h"

namespace {

constexpr std::string_view MenuPrompt = "Select Function :";
constexpr int MenuKeyPause = 500;  // ms, after the accepted key

}  // namespace

Key SelectFunction(const Session& session) {
  const Edition& ed = *session.edition;
  KitGotoXY(MenuLineColumn, MenuPromptRow);
  KitWrite(MenuPrompt);
  for (int i = 0; i < ed.menuLineCount; ++i) {
    KitGotoXY(MenuLineColumn, ed.menuLines[i].row);
    KitWrite(ed.menuLines[i].text);
  }
  KitSetAttr(session.attributes.highlight);
  for (int i = 0; i < ed.keyLabelCount; ++i) {
    KitGotoXY(KeyLabelColumn, ed.keyLabels[i].row);
    KitWrite(ed.keyLabels[i].text);
  }
  KitSetAttr(session.attributes.normal);

  for (;;) {
    KitGotoXY(MenuCursorColumn, MenuPromptRow);
    const Key key = WaitForKey();
    if (MenuActionOf(ed, key) != MenuAction::None) {
      EchoKey(key);
      KitWriteLn();
      KitDelay(MenuKeyPause);
      return key;
    }
    Beep();
  }
}
