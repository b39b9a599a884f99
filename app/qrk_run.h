// The qrk program as a function, so that tests run it in-process on the scripted console.
#pragma once
#include "storage/file_system.h"

// Start-up, the main menu loop (ShowTitle; SelectFunction; the user function of the key;
// until ESC, 'X' or 'x'), shut-down, and the terminal given back. A low-memory stop or a
// failed open returns at once (after giving the terminal back). Always 0, the exit code.
// Every file goes through files.
int RunQrk(storage::FileSystem& files);
