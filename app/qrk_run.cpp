// The qrk program: the shared start-up and shut-down around the full menu.
#include "app/qrk_run.h"

#include "app/data_files.h"
#include "app/menu.h"
#include "console/screen.h"
#include "functions/user_functions.h"
#include "pack/pack.h"
#include "ui/edition.h"
#include "ui/title.h"

int RunQrk(Session& session, const StartOptions& options) {
  Screen& screen = session.screen;
  bool opened = false;
  if (StartUpScreen(session, QrkEdition, options)) {
    // A pack another qrk left cut off is finished (or undone) before anything reads the
    // files; the wait for a pack still running happens with the opening notice shown.
    ShowOpeningFiles(session);
    // What the recovery could not finish is shown by the open after it.
    session.packRecovery = pack::RecoverCutOffPack(session.files);
    opened = OpenDataFiles(session);
  }
  if (opened) {
    // A record whose append was cut off before it was counted is not read by this program
    // but by other dBASE readers: it goes now, under the header lock. Should the cut fail,
    // the next append cuts it before it writes.
    static_cast<void>(session.Table().CutUncountedTail());
  }
  if (opened) {
    for (;;) {
      ShowTitle(screen, *session.edition, session.attributes);
      const MenuAction action = MenuActionOf(QrkEdition, SelectFunction(session));
      if (action == MenuAction::Exit) break;
      switch (action) {
        case MenuAction::Find: FindFunction(session); break;
        case MenuAction::Enter: EnterFunction(session); break;
        case MenuAction::Edit: EditFunction(session); break;
        case MenuAction::Remove: RemoveFunction(session); break;
        case MenuAction::Print: PrintFunction(session); break;
        case MenuAction::None:
        case MenuAction::Exit: break;
      }
    }
    ShutDown(session);
  }
  // Nothing stays open past the run: the files a failed start-up opened, or a table whose
  // header could not be written back at the close.
  DropDataFiles(session);
  screen.Stop();
  return opened ? RunExit::Done : RunExit::NotStarted;
}
