// Start-up and shut-down of both programs; each program's run function calls them around
// its own main loop:
//   if (StartUp(edition, files)) { record set-up; loop { ShowTitle; SelectFunction; ... };
//   ShutDown(); }  DropDataFiles(); KitStop();
#pragma once
#include "storage/file_system.h"
#include "ui/edition.h"

// Starts the kit, allocates the memo buffer (low-memory stop when it cannot), chooses the
// attributes by video mode, sets the fat cursor, InputAborted and the current attribute,
// and opens the data files. false when the program must end now (low-memory stop shown
// and its key read, or the fatal open panel shown); the caller then only lets go of what
// was opened and gives the terminal back.
bool StartUp(const Edition& edition, storage::FileSystem& files);
// The same without the opening of the data files: true when the screen is ready and the
// files may be opened (OpenDataFiles). Lets the full program finish a cut-off pack in
// between, with " Please Wait - Opening Files " on the screen while it waits for one.
bool StartUpScreen(const Edition& edition);

// CloseDataFiles, a cleared screen, the normal cursor shape.
void ShutDown();

// The low-memory stop: at the cursor in the kit's start-up attribute, the bell, "Not
// enough memory to run program.", a line end, the bell, "Press any key.", a line end;
// then waits for a key.
void LowMemoryStop();
