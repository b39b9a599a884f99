// The main menu of the active edition.
#pragma once

// Draws "Select Function :" at column 25 of row 5, the edition's menu lines at column 25
// (NormalAttr) and its key labels at column 26 (HighlightAttr), then waits at column 43
// of row 5 until an accepted key arrives; refused keys beep and are not shown. The key
// is left in MenuChoice, echoed at the cursor and followed by a line end and a 500 ms
// pause. The caller has drawn the title.
void SelectFunction();
