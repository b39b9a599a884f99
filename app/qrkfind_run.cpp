// qrkfind: the shared start-up and shut-down around a menu that offers only the find.
// It links only the read side of the record functions.
#include "app/qrkfind_run.h"

#include "console/screen_kit.h"
#include "record/current_record.h"
#include "functions/user_functions.h"
#include "app/data_files.h"
#include "ui/app_state.h"
#include "ui/edition.h"
#include "app/menu.h"
#include "ui/screen_helpers.h"
#include "app/start_up.h"

int RunQrkFind(storage::FileSystem& files) {
  CurrentRecord.Number = 1;
  if (StartUp(QrkFindEdition, files)) {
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
  // Nothing stays open past the run: the files a failed start-up opened, or a table whose
  // header could not be written back at the close.
  DropDataFiles();
  KitStop();
  return 0;
}
