// The main menu of the session's edition.
#include "app/menu.h"

#include "console/screen.h"
#include "ui/edition.h"
#include "ui/keyboard.h"

namespace {

constexpr std::string_view MenuPrompt = "Select Function :";
constexpr int MenuKeyPause = 500;  // ms, after the accepted key

}  // namespace

Key SelectFunction(const Session& session) {
  Screen& screen = session.screen;
  const Edition& ed = *session.edition;
  screen.GotoXY(MenuLineColumn, MenuPromptRow);
  screen.Write(MenuPrompt);
  for (int i = 0; i < ed.menuLineCount; ++i) {
    screen.GotoXY(MenuLineColumn, ed.menuLines[i].row);
    screen.Write(ed.menuLines[i].text);
  }
  screen.SetAttr(session.attributes.highlight);
  for (int i = 0; i < ed.keyLabelCount; ++i) {
    screen.GotoXY(KeyLabelColumn, ed.keyLabels[i].row);
    screen.Write(ed.keyLabels[i].text);
  }
  screen.SetAttr(session.attributes.normal);

  for (;;) {
    screen.GotoXY(MenuCursorColumn, MenuPromptRow);
    const Key key = WaitForKey(screen);
    if (MenuActionOf(ed, key) != MenuAction::None) {
      EchoKey(screen, key);
      screen.WriteLn();
      screen.Delay(MenuKeyPause);
      return key;
    }
    Beep(screen);
  }
}
