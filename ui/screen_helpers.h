// Screen pieces every function shares: the title line and the fixed error panel.
#pragma once
#include <string_view>

constexpr std::string_view HeadingFileError = " ERROR WITH FILE ";
constexpr std::string_view HeadingMemoFileError = " ERROR WITH MEMO FILE ";
constexpr int PanelTopRow = 12;          // the usual first row; the pack also uses 18
constexpr int PanelMessageColumn = 26;   // the fatal open panel uses 30
constexpr int ErrorPanelPause = 2000;    // ms, made by the caller

// Clears the whole screen in the current attribute, writes the edition's title at its
// column of row 1 in HighlightAttr, ends the line (cursor at column 1 of row 2) and
// sets the current attribute to NormalAttr.
void ShowTitle();

// Line 1 of every error panel, at column 25 of topRow: the bell (7), heading,
// TableFileName, ".". Written at the cursor in the current attribute.
void ErrorPanelHeading(int topRow = PanelTopRow, std::string_view heading = HeadingFileError);

// The fixed error panel, written over whatever is on the screen in the current attribute:
//   column 25, topRow:     bell, heading, TableFileName, "."
//   column 34, topRow + 2: " Error #", statusCode right-aligned in 3 (wider when needed), "."
//   messageColumn, topRow + 4: message (left out when empty)
//   column 28, topRow + 6: "Field Name: ", fieldName, "." (only when fieldName is given)
// The caller makes the pause (ErrorPanelPause unless its step names another).
void ErrorPanel(int statusCode, std::string_view message, std::string_view fieldName = {},
                int topRow = PanelTopRow, int messageColumn = PanelMessageColumn,
                std::string_view heading = HeadingFileError);
