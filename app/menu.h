// The main menu of the session's edition.
#pragma once
#include "console/keys.h"
#include "functions/session.h"

// Draws "Select Function :", the edition's menu lines (normal attribute) and its key
// labels (highlight attribute) at their places (ui/edition.h), then waits behind the
// prompt until an accepted key arrives; refused keys beep and are not shown. The key is
// echoed and followed by a line end and a 500 ms pause, then returned. The caller has
// drawn the title.
Key SelectFunction(const Session& session);
