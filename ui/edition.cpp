/*
 * Turns a key into a menu action by searching the edition's key lists in a fixed order.
 */
#include "ui/edition.h"

#include "ui/keyboard.h"

#include <utility>

MenuAction MenuActionOf(const Edition& edition, Key key) {
  // clang-format off
  const std::array<std::pair<std::string_view, MenuAction>, 6> actions{{
      {edition.findKeys,   MenuAction::Find},
      {edition.enterKeys,  MenuAction::Enter},
      {edition.editKeys,   MenuAction::Edit},
      {edition.removeKeys, MenuAction::Remove},
      {edition.printKeys,  MenuAction::Print},
      {edition.exitKeys,   MenuAction::Exit},
  }};
  // clang-format on
  for (const auto& [keys, action] : actions) {
    // The first list holding the key wins; a key without a character matches none and gives None.
    if (IsOneOf(key, keys)) return action;
  }
  return MenuAction::None;
}
