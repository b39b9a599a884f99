// Start-up and shut-down of both programs; each program's run function calls them around
// its own main loop:
//   if (StartUp(session, edition)) { RunMenu(session, menu); ShutDown(session); }
//   DropDataFiles(session); session.screen.Stop();
#pragma once
#include "functions/session.h"
#include "ui/edition.h"

namespace app {

// The exit statuses of a run: a caller must be able to tell that the program did not run.
namespace RunExit {
constexpr int Done = 0;        // the user left the program
constexpr int NotStarted = 1;  // the low-memory stop or the fatal open panel
}  // namespace RunExit

// How a run starts. Only tests change it.
struct StartOptions {
  // The memo buffer's allocation fails as if the heap had no 4096-byte block left, so
  // that the low-memory stop can be shown.
  bool memoBufferFails = false;
};

// Starts the session's screen with edition, allocates the memo buffer (low-memory stop when it
// cannot), chooses the attributes by video mode, sets the fat cursor and the current
// attribute, and opens the data files. false when the program must end now (low-memory
// stop shown and its key read, or the fatal open panel shown); the caller then only lets
// go of what was opened and gives the terminal back.
bool StartUp(functions::Session& session, const ui::Edition& edition,
             const StartOptions& options = {});
// The same without the opening of the data files: true when the screen is ready and the
// files may be opened (OpenDataFiles). Lets the full program finish a cut-off pack in
// between, with " Please Wait - Opening Files " on the screen while it waits for one.
bool StartUpScreen(functions::Session& session, const ui::Edition& edition,
                   const StartOptions& options = {});

// CloseDataFiles, a cleared screen, the normal cursor shape.
void ShutDown(functions::Session& session);

// The low-memory stop: at the cursor in the screen's start-up attribute, the bell, "Not
// enough memory to run program.", a line end, the bell, "Press any key.", a line end;
// then waits for a key.
void LowMemoryStop(console::Screen& screen);

}  // namespace app
