// The qrk program as a function, so that tests run it in-process on the scripted console.
#pragma once
#include "app/start_up.h"
#include "functions/session.h"

// Start-up (with the uncounted tail of a cut-off append cut), the main menu loop (the title;
// SelectFunction; the user function of the key; until ESC, 'X' or 'x'), shut-down, and the terminal
// given back. A low-memory stop or a failed open returns at once (after giving the terminal back).
// The exit status: Done when the user left the program, NotStarted when it could not start.
int RunQrk(Session& session, const StartOptions& options = {});
