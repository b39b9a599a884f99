// The two text attributes every screen writes in, chosen by the video mode at start-up.
#pragma once
#include <cstdint>

#include "console/screen.h"

namespace ui {

struct ScreenAttributes {
  uint8_t normal;     // ordinary text
  uint8_t highlight;  // the title, the menu's key labels, find hits, record headers
};

constexpr ScreenAttributes ColourAttributes{.normal = 0x17, .highlight = 0x71};
constexpr ScreenAttributes MonoAttributes{.normal = 0x07, .highlight = 0x70};

// Colour in the 80-column colour text mode, monochrome in every other one.
constexpr ScreenAttributes AttributesFor(uint8_t videoMode) {
  return videoMode == console::VideoModeColour ? ColourAttributes : MonoAttributes;
}

}  // namespace ui
