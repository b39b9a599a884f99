// A signal that would end qrk while it stores a record (enter, edit) or removes one (the
// mark and the pack) waits until that step is done: the save finishes, then the signal
// ends the program. Each case runs the function in a child process (a death test) whose
// file system raises SIGTERM at one of its writes; the parent then looks at the files.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "console/ending_signals.h"
#include "console/keys.h"
#include "functions/user_functions.h"
#include "storage/file_system.h"
#include "tests/support/data_set_names.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_screen.h"
#include "tools/data_set.h"

using tools::CheckDataSet;

namespace {

class SignalDuringSave : public ScreenTest {};

TEST_F(SignalDuringSave, TheSaveFinishesThenTheSignalEndsTheProgram) {
  struct Case {
    const char* name;
    const char* keys;
    void (*function)(functions::Session&);
    int write;  // the write of the save at which SIGTERM comes
    std::function<void()> check;
  };
  const Case cases[] = {
      {"enter, at the memo's write", "new\rSnew memo\r\x1bY", functions::EnterFunction, 1,
       [] {
         EXPECT_EQ(StoredModel(3), "new");
         EXPECT_EQ(StoredMemo(3), "new memo\r\n");
       }},
      {"edit, at the memo's write", "1\rX\rY\x1bY", functions::EditFunction, 1,
       [] { EXPECT_EQ(StoredModel(1), "firstX"); }},
      {"removal, in the pack", "1\rY", functions::RemoveFunction, 3,
       [] {
         EXPECT_EQ(StoredModel(1), "second");
         EXPECT_TRUE(std::filesystem::exists(Bak));
         for (const std::string& temp : {TempDbf, TempDbt, TempDbx}) {
           EXPECT_FALSE(std::filesystem::exists(temp)) << temp;
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDataSet({{"first", MemoOf({"one"})}, {"second", MemoOf({"two"})}});
    StartShell();
    EXPECT_EXIT(
        {
          console::InstallEndingSignals(nullptr);
          files.ArmCall(storage::FileOp::Write, c.write, [] { raise(SIGTERM); });
          ScriptReset();
          ScriptText(c.keys);
          c.function(session);
          // Ends here at the latest: the save held the signal until it was done.
        },
        testing::KilledBySignal(SIGTERM), "");
    storage::FaultyFileSystem check;
    std::vector<std::string> problems;
    EXPECT_TRUE(CheckDataSet(check, Dbf, Dbt, problems)) << testing::PrintToString(problems);
    c.check();
    app::DropDataFiles(session);
  }
}

}  // namespace
