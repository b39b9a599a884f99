// The one-line input field of every typed answer, and its screen position arithmetic.
#pragma once
#include <cstdint>

#include "console/short_text.h"

// Edits text in place in a field that starts at the cursor; blocks until Enter or ESC.
// The text is first cut of its trailing blanks and shown; the caret starts at its end,
// in overtype mode. Keys come through PollKey into CurrentKey: ESC and Enter end the
// field (the cursor goes to column 1 of the row below the caret's row), Backspace, Left,
// Right, Del and Ins edit, every other code is typed (a control character, 0 or an
// extended key's code included). Typing into a field of maximum characters or more
// beeps and changes nothing, in both modes. InputAborted is false at the start and true
// after ESC; the text keeps the edits made so far either way. A text longer than its row
// continues at column 1 of the next row. The field must fit the screen (callers start it
// so that it does).
void LineField(ShortText& text, uint8_t maximum);

// text without its trailing blanks (character 32 only).
ShortText TrimRight(const ShortText& text);

// (row - 1) * width + column, in 16-bit signed arithmetic.
int16_t LinearPosition(int16_t column, int16_t row, int16_t width);
// ((position - 1) mod width) + 1.
int16_t ColumnOf(int16_t position, int16_t width);
// ((position - 1) div width) + 1.
int16_t RowOf(int16_t position, int16_t width);
