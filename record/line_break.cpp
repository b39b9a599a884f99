/*
 * Finds where an overlong line breaks by searching backwards from the margin.
 */
#include "record/line_break.h"

#include <cassert>

namespace record {

std::size_t FirstRowLength(std::string_view line, std::size_t margin, std::size_t longest) {
  assert(margin >= 1 && margin <= longest);
  if (line.size() <= longest) return line.size();
  const std::size_t blank = line.substr(0, margin).rfind(' ');
  // A blank at index 0 gives 1, so each break takes something.
  return blank == std::string_view::npos ? margin : blank + 1;
}

}  // namespace record
