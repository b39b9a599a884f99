// A path in a message, kept to what is left of its row.
#pragma once
#include <cstddef>
#include <string_view>

namespace ui {

// What of path a message shows in room columns: all of it when it fits, else its end
// behind "...", so that the file's own name stays.
struct ShownPath {
  std::string_view cut;   // "..." or nothing
  std::string_view tail;  // the part of the path shown
  std::size_t Size() const { return cut.size() + tail.size(); }
};
ShownPath PathInRoom(std::string_view path, std::size_t room);

}  // namespace ui
