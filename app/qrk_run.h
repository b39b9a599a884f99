// The qrk program as a function, so that tests run it in-process on the scripted console,
// and its menu.
#pragma once
#include "app/menu.h"
#include "app/start_up.h"
#include "functions/session.h"
#include "functions/user_functions.h"

namespace app {

// qrk's menu, a row per entry as the screen shows them.
// clang-format off
constexpr MenuEntry QrkMenu[] = {
    {FindKeys, FindLine,             FindLabel, 7,  functions::FindFunction},
    {"2Ee",    "( 2 ) to ENTER it",  " 2 ",     9,  functions::EnterFunction},
    {"3Dd",    "( 3 ) to EDIT it",   " 3 ",     11, functions::EditFunction},
    {"4Rr",    "( 4 ) to REMOVE it", " 4 ",     13, functions::RemoveFunction},
    {"5Pp",    "( 5 ) to PRINT it",  " 5 ",     15, functions::PrintFunction},
    {ExitKeys, ExitLine,             ExitLabel, 17, nullptr},
};
// clang-format on

// Start-up (with the uncounted tail of a cut-off append cut), the menu loop (RunMenu with
// QrkMenu, until ESC, 'X' or 'x'), shut-down, and the terminal given back. A low-memory stop
// or a failed open returns at once (after giving the terminal back). The exit status: Done
// when the user left the program, NotStarted when it could not start.
int RunQrk(functions::Session& session, const StartOptions& options = {});

}  // namespace app
