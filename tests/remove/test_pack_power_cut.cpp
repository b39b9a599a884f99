// A removal cut by a power loss at every moment (the model of tests/support/power_cut.h):
// the mark, the pack's new files, its commit, the copy over the table and the swap of
// the memo files. After the start-up recovery (the pack finished or undone, the table's
// tail mended) every state the disk may hold is a data set that passes the check and
// holds the records as before, as before with the chosen record marked, or packed; once
// the removal said "Success!", only packed, and without a file of the pack left for the
// recovery (the pack's renames and unlinks were on the disk before it said so). Once on
// a table inside its first sector, once on one whose records cross sector boundaries
// (the copy over the table may be torn there: the recovery makes it again).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "functions/user_functions.h"
#include "pack/pack.h"
#include "storage/table.h"
#include "tests/remove/pack_test_support.h"
#include "tests/support/data_set_names.h"
#include "tests/support/power_cut.h"
#include "tests/support/test_screen.h"

namespace {

using storage::Status;

// What qrk's start-up does to the files before it works with them.
void RecoverAsAtStartUp() {
  storage::FileSystem files;
  EXPECT_EQ(pack::RecoverCutOffPack(files).status, Status::Ok);
  storage::Result<storage::Table> table =
      storage::Table::Open(files, Dbf, storage::Sharing::Shared);
  ASSERT_TRUE(table.ok()) << StatusCode(table.status());
  EXPECT_EQ(table->CutUncountedTail(), Status::Ok);
  EXPECT_EQ(table->Close(), Status::Ok);
}

class PackPowerCut : public ScreenTest {
 protected:
  void CutTheRemovalAnywhere();
};

TEST_F(PackPowerCut, RemovalCutAnywhere) {
  // Four records end inside the table's first sector; fourteen cross 1024.
  for (const int count : {4, 14}) {
    SCOPED_TRACE(count);
    std::vector<TestRecord> records = {{"One", MemoOf({"memo one"})},
                                       {"Two", MemoOf({"memo two", "of two lines"})},
                                       {"Three", std::string(600, 'c') + "\r\n"}};
    for (int i = 4; i <= count; ++i) {
      records.push_back({"Record " + std::to_string(i), MemoOf({"memo " + std::to_string(i)})});
    }
    MakeDataSet(records);
    CutTheRemovalAnywhere();
  }
}

void PackPowerCut::CutTheRemovalAnywhere() {
  const std::vector<StoredRecord> before = StoredRecords();
  std::vector<StoredRecord> marked = before;
  marked[1].flag = '*';
  std::vector<StoredRecord> after = before;
  after.erase(after.begin() + 1);

  ASSERT_NO_FATAL_FAILURE(StartShell());
  const DirectorySnapshot snapshot = TakeSnapshot(dir.string());
  storage::FileRecorder recorder;
  files.Record(&recorder);
  ScriptText("2\rY");
  functions::RemoveFunction(session);
  std::vector<storage::RecordedOp> ops = recorder.Take();
  const std::size_t acknowledged = ops.size();
  ASSERT_TRUE(ScreenHas("Success! Record marked, removed, repacked.")) << ScreenDump();
  app::CloseDataFiles(session);
  files.Record(nullptr);
  for (storage::RecordedOp& op : recorder.Take()) ops.push_back(std::move(op));
  ASSERT_EQ(StoredRecords(), after);

  std::string pattern = (std::filesystem::temp_directory_path() / "qrk-cut-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path scratch = pattern;
  std::size_t packed = 0, unpacked = 0;
  const ReplayResult replay = ForEachCutState(snapshot, ops, [&](const CutState& state) {
    SCOPED_TRACE(state.how);
    if (state.cut >= acknowledged) {
      for (const std::string& name : {TempDbf, TempDbt, TempDbx}) {
        EXPECT_EQ(state.files.count(name), 0u)
            << name << " is back after the pack said it was done (cut " << state.cut << ")";
      }
    }
    WriteCutState(state, scratch.string());
    std::filesystem::current_path(scratch);
    RecoverAsAtStartUp();
    EXPECT_EQ(CheckProblems(), std::vector<std::string>{});
    EXPECT_FALSE(PackFilesLeft());
    const std::vector<StoredRecord> records = StoredRecords();
    const bool done = records == after;
    EXPECT_TRUE(done || (state.cut < acknowledged && (records == before || records == marked)))
        << "cut " << state.cut << " of " << ops.size();
    ++(done ? packed : unpacked);
    std::filesystem::current_path(dir);
    return !HasFailure();
  });
  std::filesystem::remove_all(scratch);
  EXPECT_EQ(replay.error, "");
  EXPECT_GT(packed, 0u);
  EXPECT_GT(unpacked, 0u);
}

}  // namespace
