// The one-line input field of every typed answer.
#pragma once
#include <cstdint>

#include "console/screen.h"
#include "console/short_text.h"

namespace ui {

enum class FieldEnd : uint8_t {
  Accepted,  // Enter
  Aborted,   // ESC
};

// Edits text in place in a field that starts at the cursor; blocks until Enter or ESC.
// The text is first cut of its trailing blanks and shown; the caret starts at its end,
// in overtype mode. ESC and Enter end the field (the cursor goes to column 1 of the row
// below the caret's row); Backspace, Left, Right, Home (to the start), End (to the end),
// Del and Ins edit; a character (32..126 and 128..255 of code page 437) is typed. Every
// other key, an extended one or a control character, is refused with the warning tone and
// changes nothing. Typing into a field of maximum characters or more beeps and changes
// nothing, in both modes. The text keeps the edits made so far however the field ends. A
// text longer than its row continues at column 1 of the next row. The field must fit the
// screen (callers start it so that it does).
[[nodiscard]] FieldEnd LineField(console::Screen& screen, console::ShortText& text,
                                 uint8_t maximum);

}  // namespace ui
