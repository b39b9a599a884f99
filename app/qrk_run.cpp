// The qrk program: the shared start-up and shut-down around the full menu.
#include "app/qrk_run.h"

#include "app/data_files.h"
#include "console/screen.h"
#include "pack/pack.h"
#include "storage/journal.h"
#include "ui/edition.h"

namespace app {

int RunQrk(functions::Session& session, const StartOptions& options) {
  console::Screen& screen = session.screen;
  bool opened = false;
  if (StartUpScreen(session, ui::QrkEdition, options)) {
    // A pack another qrk left cut off is finished (or undone) before anything reads the
    // files; the wait for a pack still running happens with the opening notice shown.
    ShowOpeningFiles(session);
    // What the recovery could not finish is shown by the open after it.
    session.packRecovery = pack::RecoverCutOffPack(session.files);
    // So is a save a power cut left unfinished: the journal's entry is made whole again
    // (storage/journal.h) before this program or any other reads the files it names.
    const storage::Result<storage::JournalState> journal =
        storage::RecoverJournalAtStart(session.files);
    session.journalRecovery = journal.status();
    opened = OpenDataFiles(session);
  }
  if (opened) {
    // A record whose append was cut off before it was counted is not read by this program
    // but by other dBASE readers: it goes now, under the header lock. Should the cut fail,
    // the next append cuts it before it writes.
    static_cast<void>(session.Table().CutUncountedTail());
  }
  if (opened) {
    RunMenu(session, QrkMenu);
    ShutDown(session);
  }
  // Nothing stays open past the run: the files a failed start-up opened, or a table whose
  // header could not be written back at the close.
  DropDataFiles(session);
  screen.Stop();
  return opened ? RunExit::Done : RunExit::NotStarted;
}

}  // namespace app
