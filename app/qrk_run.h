// The qrk program as a function, so that tests run it in-process on the scripted console.
#pragma once
#include "app/start_up.h"
#include "functions/session.h"

// Start-up, the main menu loop (the title; SelectFunction; the user function of the key;
// until ESC, 'X' or 'x'), shut-down, and the terminal given back. A low-memory stop or a
// failed open returns at once (after giving the terminal back). Always 0, the exit code.
int RunQrk(Session& session, const StartOptions& options = {});
