/*
 * Fits a path into a width by cutting its front.
 */
#include "ui/path_text.h"

namespace ui {

ShownPath PathInRoom(std::string_view path, std::size_t room) {
  constexpr std::string_view Cut = "...";
  if (path.size() <= room) return {{}, path};
  if (room <= Cut.size()) return {{}, path.substr(path.size() - room)};
  // Room 10 gives the dots and the last 7 characters.
  return {Cut, path.substr(path.size() - (room - Cut.size()))};
}

}  // namespace ui
