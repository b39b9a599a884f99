// The title line every screen starts with.
#pragma once
#include "console/screen.h"
#include "ui/edition.h"
#include "ui/screen_attributes.h"

namespace ui {

// Clears the whole screen in the current attribute, writes the edition's title at its
// column of row 1 in the highlight attribute, ends the line (cursor at column 1 of row 2)
// and sets the current attribute to the normal one.
void ShowTitle(console::Screen& screen, const Edition& edition, const ScreenAttributes& attributes);

}  // namespace ui
