// The qrk program: the shared start-up and shut-down around the full menu.
#include "app/qrk_run.h"

#include "console/screen_kit.h"
#include "editor/memo_editor.h"
#include "record/current_record.h"
#include "pack/pack.h"
#include "functions/user_functions.h"
#include "ui/app_state.h"
#include "app/data_files.h"
#include "ui/edition.h"
#include "app/menu.h"
#include "ui/screen_helpers.h"
#include "app/start_up.h"

int RunQrk() {
  // The memo editor takes its keys from the kit's full-keystroke read; the find-only
  // program has no editor, so this is set here and not in the shared start-up.
  MemoKeyReader = KitReadKeyWord;
  CurrentRecord.Number = 1;
  bool opened = false;
  if (StartUpScreen(QrkEdition)) {
    // A pack another qrk left cut off is finished (or undone) before anything reads the
    // files; the wait for a pack still running happens with the opening notice shown.
    ShowOpeningFiles();
    RecoverCutOffPack();
    opened = OpenDataFiles();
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
        case MenuAction::Enter: EnterFunction(); break;
        case MenuAction::Edit: EditFunction(); break;
        case MenuAction::Remove: RemoveFunction(); break;
        case MenuAction::Print: PrintFunction(); break;
        case MenuAction::None:
        case MenuAction::Exit: break;
      }
    }
    ShutDown();
  }
  KitStop();
  return 0;
}
