// The main menu of a program.
#include "app/menu.h"

#include "console/screen.h"
#include "ui/keyboard.h"
#include "ui/title.h"

namespace app {

namespace {

constexpr std::string_view MenuPrompt = "Select Function :";
constexpr int MenuKeyPause = 500;  // ms, after the accepted key

}  // namespace

// Rows are tried in table order, so if two rows list the same key the first one wins.
std::optional<MenuEntry> MenuEntryOf(std::span<const MenuEntry> menu, console::Key key) {
  for (const MenuEntry& entry : menu) {
    if (ui::IsOneOf(key, entry.keys)) return entry;
  }
  return std::nullopt;
}

MenuEntry SelectFunction(functions::Session& session, std::span<const MenuEntry> menu) {
  console::Screen& screen = session.screen;
  screen.GotoXY(MenuLineColumn, MenuPromptRow);
  screen.Write(MenuPrompt);
  for (const MenuEntry& entry : menu) {
    screen.GotoXY(MenuLineColumn, entry.row);
    screen.Write(entry.line);
  }
  screen.SetAttr(session.attributes.highlight);
  // The labels need this second pass because they overwrite part of the lines: "( 1 ) to FIND it"
  // starts at column 25, so " 1 " at column 26 covers just the three characters between the
  // parentheses.
  for (const MenuEntry& entry : menu) {
    screen.GotoXY(KeyLabelColumn, entry.row);
    screen.Write(entry.label);
  }
  screen.SetAttr(session.attributes.normal);

  for (;;) {
    // The prompt's 17 characters fill columns 25 to 41, which leaves one blank before the cursor
    // at 43.
    screen.GotoXY(MenuCursorColumn, MenuPromptRow);
    const console::Key key = ui::WaitForKey(screen);
    if (const std::optional<MenuEntry> chosen = MenuEntryOf(menu, key)) {
      ui::EchoKey(screen, key);
      screen.WriteLn();
      screen.Delay(MenuKeyPause);
      return *chosen;
    }
    ui::Beep(screen);
  }
}

void RunMenu(functions::Session& session, std::span<const MenuEntry> menu) {
  for (;;) {
    ui::ShowTitle(session.screen, *session.edition, session.attributes);
    const MenuEntry chosen = SelectFunction(session, menu);
    // Tested before the call, since the leaving entry has no function; a table without such an
    // entry would never end this loop.
    if (chosen.function == nullptr) return;
    chosen.function(session);
  }
}

}  // namespace app
