// qrkfind: the shared start-up and shut-down around a menu that offers only the find.
// It links only the read side of the record functions.
#include "app/qrkfind_run.h"

#include "app/data_files.h"
#include "console/screen.h"
#include "ui/edition.h"

namespace app {

int RunQrkFind(functions::Session& session, const StartOptions& options) {
  console::Screen& screen = session.screen;
  const bool started = StartUp(session, ui::QrkFindEdition, options);
  if (started) {
    RunMenu(session, QrkFindMenu);
    ShutDown(session);
  }
  // Nothing stays open past the run: the files a failed start-up opened, or a table whose
  // header could not be written back at the close.
  DropDataFiles(session);
  screen.Stop();
  return started ? RunExit::Done : RunExit::NotStarted;
}

}  // namespace app
