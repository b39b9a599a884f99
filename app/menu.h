// The main menu of the session's edition.
#pragma once
#include "functions/session.h"
#include "ui/key_code.h"

// Draws "Select Function :" at column 25 of row 5, the edition's menu lines at column 25
// (normal attribute) and its key labels at column 26 (highlight attribute), then waits at
// column 43 of row 5 until an accepted key arrives; refused keys beep and are not shown.
// The key is echoed at the cursor and followed by a line end and a 500 ms pause, then
// returned. The caller has drawn the title.
KeyCode SelectFunction(const Session& session);
