// Packs of a 2,000-record table cut off at many points: a forked child runs the remove
// function on the scripted console and ends at once (as if killed) before its nth call of
// a kind; then the program starts again (its recovery runs before the menu). Afterwards
// `qrkdb check` is clean, every record left has its own model and memo, and the removed
// record is either gone or still in the table unchanged but for its mark (or, cut off
// before the mark, the table is exactly as it was).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/qrk_run.h"
#include "app/start_up.h"
#include "functions/user_functions.h"
#include "storage/file_system.h"
#include "tests/remove/pack_test_support.h"
#include "tests/support/data_set_names.h"
#include "tests/support/test_screen.h"
#include "tools/data_set.h"

using tools::FillDataSet;
using tools::GeneratedMemo;
using tools::GeneratedModel;
using tools::InitDataSet;

namespace {

using storage::FileOp;
using storage::Status;

constexpr int32_t Records = 2000;
constexpr int32_t MemoBytes = 100;
constexpr int32_t Removed = 500;  // the number field takes three digits
constexpr int CutOff = 77;        // the child's exit code when it was cut off

constexpr FileOp Ops[] = {FileOp::Open,   FileOp::Create,   FileOp::Close, FileOp::Read,
                          FileOp::Write,  FileOp::Truncate, FileOp::Size,  FileOp::Sync,
                          FileOp::Rename, FileOp::Unlink,   FileOp::Lock};
constexpr const char* OpNames[] = {"open", "create", "close",  "read",   "write", "truncate",
                                   "size", "sync",   "rename", "unlink", "lock"};

// The remove function on the files in dir, in this process, as the program runs it.
void RunRemoval(functions::Session& session, storage::FaultyFileSystem& files,
                const std::string& dir, FileOp op, int nth) {
  std::filesystem::current_path(dir);
  ScriptReset();
  if (!app::StartUp(session, ui::QrkEdition)) _exit(3);
  ScriptText(std::to_string(Removed) + "\rY");
  files.ClearFaults();
  if (nth > 0) files.ArmExit(op, nth, CutOff);
  functions::RemoveFunction(session);
}

// Points spread over the calls of a kind, with the first and the last ones.
std::vector<int> PointsOf(int calls) {
  std::vector<int> points;
  if (calls <= 12) {
    for (int n = 1; n <= calls; ++n) points.push_back(n);
    return points;
  }
  for (int n : {1, 2, 3, calls / 10, calls / 3, calls / 2, 2 * calls / 3, 9 * calls / 10, calls - 4,
                calls - 3, calls - 2, calls - 1, calls}) {
    if (std::find(points.begin(), points.end(), n) == points.end()) points.push_back(n);
  }
  return points;
}

class PackKill : public ScreenTest {};

TEST_F(PackKill, CutOffAtManyPointsAndStartedAgain) {
  const std::string model = (dir / "model").string();
  std::filesystem::create_directory(model);
  std::string message;
  ASSERT_EQ(InitDataSet(files, model, message), Status::Ok) << message;
  ASSERT_EQ(FillDataSet(files, model, 1, Records, MemoBytes), Status::Ok);
  const std::string modelTable = FileBytes(model + "/QRK.DBF");
  std::string markedTable = modelTable;
  markedTable[97 + static_cast<size_t>(Removed - 1) * 83] = '*';

  std::vector<StoredRecord> before, after;
  for (int32_t i = 1; i <= Records; ++i) {
    std::string memo = GeneratedMemo(i, MemoBytes);
    before.push_back({' ', GeneratedModel(i), memo});
    if (i != Removed) after.push_back({' ', GeneratedModel(i), memo});
  }

  // How many calls of each kind a whole removal makes.
  auto fresh = [&](const std::string& name) {
    const std::filesystem::path d = dir / name;
    std::filesystem::create_directory(d);
    for (const std::string& f : {Dbf, Dbt}) {
      std::filesystem::copy_file(model + "/" + f, d / f);
    }
    return d.string();
  };
  int calls[std::size(Ops)] = {};
  {
    const std::string d = fresh("whole");
    RunRemoval(session, files, d, FileOp::Open, 0);
    for (size_t i = 0; i < std::size(Ops); ++i) calls[i] = files.Calls(Ops[i]);
    ASSERT_TRUE(ScreenHas("Success!"));
    app::CloseDataFiles(session);
    std::filesystem::current_path(dir);
  }

  int cutOff = 0, gone = 0;
  for (size_t i = 0; i < std::size(Ops); ++i) {
    for (int n : PointsOf(calls[i])) {
      SCOPED_TRACE(std::string(OpNames[i]) + " call " + std::to_string(n) + " of " +
                   std::to_string(calls[i]));
      const std::string d = fresh(std::string(OpNames[i]) + "-" + std::to_string(n));
      pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        RunRemoval(session, files, d, Ops[i], n);
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      ASSERT_TRUE(WEXITSTATUS(status) == CutOff || WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
      cutOff += WEXITSTATUS(status) == CutOff;

      // The start after it: recovery, the menu, and out again.
      std::filesystem::current_path(d);
      ScriptReset();
      ScriptText("x");
      app::RunQrk(session);
      EXPECT_EQ(CheckProblems(), std::vector<std::string>{});
      EXPECT_FALSE(PackFilesLeft());
      const std::string table = FileBytes(Dbf);
      if (table == modelTable || table == markedTable) {
        EXPECT_EQ(FileBytes(Dbt), FileBytes(model + "/QRK.DBT"));
      } else {
        EXPECT_EQ(StoredRecords(), after);
        EXPECT_EQ(FileBytes(Bak), FileBytes(model + "/QRK.DBT"));
        ++gone;
      }
      std::filesystem::current_path(dir);
      std::filesystem::remove_all(d);
    }
  }
  EXPECT_GE(cutOff, 50);
  // Cut-offs after the commit were finished by the start.
  EXPECT_GT(gone, 5);
  EXPECT_LT(gone, cutOff);
}

}  // namespace
