// qrkfind: the shared start-up and shut-down around a menu that offers only the find.
// It links only the read side of the record functions.
#include "find_only/qrkfind_run.h"

#include "console/screen_kit.h"
#include "records/current_record.h"
#include "records/user_functions.h"
#include "shell/app_state.h"
#include "shell/edition.h"
#include "shell/menu.h"
#include "shell/screen_helpers.h"
#include "shell/start_up.h"

int RunQrkFind() {
  CurrentRecord.Number = 1;
  if (StartUp(QrkFindEdition)) {
    SetUpCurrentRecord();
    for (;;) {
      ShowTitle();
      SelectFunction();
      MenuAction action = MenuActionOf(QrkFindEdition, MenuChoice);
      if (action == MenuAction::Exit) break;
      if (action == MenuAction::Find) FindFunction();
    }
    ShutDown();
  }
  KitStop();
  return 0;
}
