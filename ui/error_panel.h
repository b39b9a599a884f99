// The fixed error panel of every failed step, written over whatever is on the screen in
// the current attribute:
//   column 25, topRow:         bell, heading, the file's name, "."
//   column 34, topRow + 2:     " Error #", the status number right-aligned in 3, "."
//   messageColumn, topRow + 4: the message (left out when empty)
// The caller makes the pause (ErrorPanelPause unless its step names another).
#pragma once
#include <cstdint>
#include <string_view>

#include "console/screen.h"
#include "storage/status.h"
#include "ui/messages.h"

namespace ui {

constexpr int PanelTopRow = 12;         // the usual first row; the removal uses 18
constexpr int PanelMessageColumn = 26;  // the fatal open panel uses 30
constexpr int ErrorPanelPause = 2000;   // ms

// Written at the cursor, it rings the terminal's bell.
constexpr uint8_t BellCharacter = 7;

struct ErrorPanel {
  std::string_view fileName;  // the file the step worked on
  storage::Status status;
  std::string_view message;
  int topRow = PanelTopRow;
  int messageColumn = PanelMessageColumn;
  std::string_view heading = HeadingFileError;
};

void ShowErrorPanel(console::Screen& screen, const ErrorPanel& panel);

// The panel's first line alone, at column 25 of topRow.
void ShowPanelHeading(console::Screen& screen, std::string_view fileName, int topRow = PanelTopRow,
                      std::string_view heading = HeadingFileError);

}  // namespace ui
