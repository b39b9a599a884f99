// The qrk program: the shared start-up and shut-down around the full menu.
#include "app/qrk_run.h"

#include "console/screen_kit.h"
#include "record/current_record.h"
#include "pack/pack.h"
#include "functions/user_functions.h"
#include "ui/app_state.h"
#include "app/data_files.h"
#include "ui/edition.h"
#include "app/menu.h"
#include "ui/screen_helpers.h"
#include "app/start_up.h"

int RunQrk(storage::FileSystem& files) {
  CurrentRecord.Number = 1;
  bool opened = false;
  if (StartUpScreen(QrkEdition)) {
    // A pack another qrk left cut off is finished (or undone) before anything reads the
    // files; the wait for a pack still running happens with the opening notice shown.
    ShowOpeningFiles();
    // What the recovery could not finish is shown by the open after it, through
    // PackRecoveryStatus.
    static_cast<void>(RecoverCutOffPack(files));
    opened = OpenDataFiles(files);
  }
  if (opened) {
    SetUpCurrentRecord();
    for (;;) {
      ShowTitle();
      SelectFunction();
      MenuAction action = MenuActionOf(QrkEdition, MenuChoice);
      if (action == MenuAction::Exit) break;
      switch (action) {
        case MenuAction::Find: FindFunction(); break;
        case MenuAction::Enter: EnterFunction(files); break;
        case MenuAction::Edit: EditFunction(); break;
        case MenuAction::Remove: RemoveFunction(files); break;
        case MenuAction::Print: PrintFunction(); break;
        case MenuAction::None:
        case MenuAction::Exit: break;
      }
    }
    ShutDown();
  }
  // Nothing stays open past the run: the files a failed start-up opened, or a table whose
  // header could not be written back at the close.
  DropDataFiles();
  KitStop();
  return 0;
}
