// A removal cut by a power loss at every moment (the model of tests/support/power_cut.h):
// the mark, the pack's new files, its commit, the copy over the table and the swap of
// the memo files. After the start-up recovery (the pack finished or undone, the table's
// tail mended) every state the disk may hold is a data set that passes the check and
// holds the records as before, as before with the chosen record marked, or packed; once
// the removal said "Success!", only packed, and without a file of the pack left for the
// recovery (the pack's renames and unlinks were on the disk before it said so). Once on
// a table inside its first sector, once on one whose records cross sector boundaries
// (the copy over the table may be torn there: the recovery makes it again). Everything
// runs on an in-memory disk: the data set in /, each cut's state in /cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data_files.h"
#include "functions/user_functions.h"
#include "pack/pack.h"
#include "storage/table.h"
#include "tests/remove/pack_test_support.h"
#include "tests/support/data_set_names.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/power_cut.h"
#include "tests/support/test_screen.h"

namespace {

using storage::Status;

// What qrk's start-up does to the files before it works with them.
void RecoverAsAtStartUp(storage::FileSystem& files) {
  EXPECT_EQ(pack::RecoverCutOffPack(files).status, Status::Ok);
  storage::Result<storage::Table> table =
      storage::Table::Open(files, Dbf, storage::Sharing::Shared);
  ASSERT_TRUE(table.ok()) << StatusCode(table.status());
  EXPECT_EQ(table->CutUncountedTail(), Status::Ok);
  EXPECT_EQ(table->Close(), Status::Ok);
}

// The disk, listed before ScreenTest so that it is made first and goes last.
struct OnAMemoryDisk {
  storage::MemoryDisk disk;
  storage::MemoryFileSystem memory{disk};
};

class PackPowerCut : protected OnAMemoryDisk, public ScreenTest {
 protected:
  PackPowerCut() : ScreenTest(memory) {}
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
    MakeDataSet(memory, records);
    CutTheRemovalAnywhere();
  }
}

void PackPowerCut::CutTheRemovalAnywhere() {
  const std::vector<StoredRecord> before = StoredRecords(memory);
  std::vector<StoredRecord> marked = before;
  marked[1].flag = '*';
  std::vector<StoredRecord> after = before;
  after.erase(after.begin() + 1);

  ASSERT_NO_FATAL_FAILURE(StartShell());
  const DirectorySnapshot snapshot = TakeSnapshot(disk, "/");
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
  ASSERT_EQ(StoredRecords(memory), after);

  if (disk.IdentityOf("/cut") == storage::FileId{}) {
    ASSERT_EQ(disk.MakeDirectory("/cut"), Status::Ok);
  }
  storage::MemoryFileSystem checks(disk);
  ASSERT_EQ(checks.SetDataDirectory("/cut"), Status::Ok);
  std::size_t packed = 0, unpacked = 0;
  const ReplayResult replay = ForEachCutState(snapshot, ops, [&](const CutState& state) {
    SCOPED_TRACE(state.how);
    if (state.cut >= acknowledged) {
      for (const std::string& name : {TempDbf, TempDbt, TempDbx}) {
        EXPECT_EQ(state.files.count(name), 0u)
            << name << " is back after the pack said it was done (cut " << state.cut << ")";
      }
    }
    WriteCutState(state, disk, "/cut");
    RecoverAsAtStartUp(checks);
    EXPECT_EQ(CheckProblems(checks), std::vector<std::string>{});
    EXPECT_FALSE(PackFilesLeft(checks));
    const std::vector<StoredRecord> records = StoredRecords(checks);
    const bool done = records == after;
    EXPECT_TRUE(done || (state.cut < acknowledged && (records == before || records == marked)))
        << "cut " << state.cut << " of " << ops.size();
    ++(done ? packed : unpacked);
    return !HasFailure();
  });
  EXPECT_EQ(replay.error, "");
  EXPECT_GT(packed, 0u);
  EXPECT_GT(unpacked, 0u);
}

}  // namespace
