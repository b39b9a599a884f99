// How a line longer than the memo editor keeps whole is broken into rows: as the editor's
// word wrap breaks a line while it is typed, after the last blank that still stands
// within the margin, or at the margin when there is none. The blank stays at the end of
// its row, so no byte of the line is lost at a break. Every way text comes into a
// description from outside (qrk's import of a text file, qrkdb's add and import) breaks
// its lines by this rule, so that the editor never has to change a line nobody touched.
#pragma once
#include <cstddef>
#include <string_view>

namespace record {

// The editor's right margin, and the longest line it keeps whole (the screens' settings
// of the memo editor take both from here).
constexpr std::size_t EditorMargin = 76;
constexpr std::size_t EditorLineLength = 80;

// How many bytes of line stay on its first row: all of them when line has at most
// longest; else those up to and including the last blank within the first margin bytes,
// or margin bytes when there is none. line is the rest of a line from where its row
// starts, or at least its first longest + 1 bytes; 1 <= margin <= longest.
std::size_t FirstRowLength(std::string_view line, std::size_t margin = EditorMargin,
                           std::size_t longest = EditorLineLength);

}  // namespace record
