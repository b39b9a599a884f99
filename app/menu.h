// The main menu: one table per program of what it offers, a row per entry with its keys,
// its line and key label and their row, and the user function it calls. A new user function
// is a file of functions/ (declared in functions/user_functions.h) and a row of the table.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "console/keys.h"
#include "functions/session.h"

namespace app {

using UserFunction = void (*)(functions::Session& session);

struct MenuEntry {
  std::string_view keys;   // the keys that choose it, as received (both letter cases)
  std::string_view line;   // written at MenuLineColumn of row
  std::string_view label;  // written over the line at KeyLabelColumn, in the highlight
  uint8_t row;
  UserFunction function;  // nullptr: the entry that leaves the program
};

// The menu's place on the screen (its rows are the entries').
constexpr int MenuLineColumn = 25;
constexpr int KeyLabelColumn = 26;
constexpr int MenuPromptRow = 5;
constexpr int MenuCursorColumn = 43;

// The entries both programs offer.
constexpr std::string_view FindLine = "( 1 ) to FIND it";
constexpr std::string_view FindLabel = " 1 ";
constexpr std::string_view FindKeys = "1Ff";
constexpr std::string_view ExitLine = "(ESC) to EXIT the program";
constexpr std::string_view ExitLabel = "ESC";
constexpr std::string_view ExitKeys = "\x1bXx";

// The entry key chooses in menu; nothing for a key no entry takes.
std::optional<MenuEntry> MenuEntryOf(std::span<const MenuEntry> menu, console::Key key);

// Draws "Select Function :", the menu's lines (normal attribute) and key labels (highlight
// attribute) at their places, then waits behind the prompt until a key an entry takes
// arrives; other keys beep and are not shown. The key is echoed and followed by a line end
// and a 500 ms pause; its entry is returned. The caller has drawn the title.
MenuEntry SelectFunction(functions::Session& session, std::span<const MenuEntry> menu);

// The menu loop: the title, SelectFunction, the entry's user function, until the entry
// that leaves.
void RunMenu(functions::Session& session, std::span<const MenuEntry> menu);

}  // namespace app
