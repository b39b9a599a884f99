// Every file call a pack makes, made to fail in turn: the table and the memo file agree
// afterwards (`qrkdb check` clean), the records and memos are as before or as after the
// pack, a failure is never reported as success, the memo handle is open on "QRK.DBT" and
// reads every record's memo, and no pack lock is left. Then failures that last: a copy
// that cannot be finished keeps other stations out until the next start finishes it, a
// swap that cannot be made leaves a session that works on and a start that completes it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/qrk_run.h"
#include "functions/shown_record.h"
#include "functions/stored_record.h"
#include "functions/user_functions.h"
#include "storage/file_system.h"
#include "storage/locks.h"
#include "storage/station.h"
#include "tests/remove/pack_test_support.h"
#include "tests/support/data_set_names.h"
#include "tests/support/test_screen.h"

namespace {

using storage::FileOp;
using storage::Status;

constexpr FileOp Ops[] = {FileOp::Open,   FileOp::Create,   FileOp::Close, FileOp::Read,
                          FileOp::Write,  FileOp::Truncate, FileOp::Size,  FileOp::Sync,
                          FileOp::Rename, FileOp::Unlink,   FileOp::Lock,  FileOp::SyncDirectory};
constexpr const char* OpNames[] = {"open", "create", "close",  "read",   "write", "truncate",
                                   "size", "sync",   "rename", "unlink", "lock",  "directory sync"};

// Record 4 already carries the mark; record 2 is chosen. An older backup exists.
std::vector<TestRecord> Records() {
  return {{"One", MemoOf({"memo one"})},
          {"Two", MemoOf({"memo two", "of two lines"})},
          {"Three", std::string(600, 'c') + "\r\n"},
          {"Four", MemoOf({"memo four"}), true},
          {"Five", MemoOf({""})}};
}
const char* const Keys = "2\rY";

std::vector<TestRecord> Kept() {
  std::vector<TestRecord> r = Records();
  return {r[0], r[2], r[4]};
}

void MakeFiles() {
  MakeDataSet(Records());
  std::ofstream(Bak) << "older backup";
}

// Every record's memo, read through this session's files as the functions read it.
std::vector<std::string> MemosThroughTheHandles(functions::Session& session) {
  storage::Table& table = session.Table();
  // A record unlock that failed leaves the lock recorded in the table; give it back.
  if (table.LockedRecord() > 0) {
    EXPECT_EQ(table.LockRecord(table.LockedRecord(), 1, storage::LockMode::Release), Status::Ok);
  }
  std::vector<std::string> memos;
  for (storage::RecordNo n = 1; n <= table.Count(); ++n) {
    static_cast<void>(
        functions::ReadRecordAsStored(session, n));  // an unreadable memo reads as none
    const char* text = reinterpret_cast<const char*>(session.MemoBytes().data());
    memos.emplace_back(text, strnlen(text, MemoBufferSize));
    memos.back() = memos.back().substr(0, memos.back().find('\x1a'));
  }
  return memos;
}

class PackFaults : public ScreenTest {};

TEST_F(PackFaults, EveryStepMadeToFailLeavesFilesThatAgree) {
  int calls[std::size(Ops)] = {};
  MakeFiles();
  ASSERT_NO_FATAL_FAILURE(StartShell());
  files.ClearFaults();
  ScriptText(Keys);
  functions::RemoveFunction(session);
  for (size_t i = 0; i < std::size(Ops); ++i) calls[i] = files.Calls(Ops[i]);
  ASSERT_TRUE(ScreenHas("Success!"));
  app::CloseDataFiles(session);

  const std::vector<StoredRecord> before = AsStored(Records());
  const std::vector<StoredRecord> after = AsStored(Kept());
  int failedPacks = 0;
  for (size_t i = 0; i < std::size(Ops); ++i) {
    for (int n = 1; n <= calls[i]; ++n) {
      SCOPED_TRACE(std::string(OpNames[i]) + " call " + std::to_string(n));
      MakeFiles();
      const std::string oldMemo = FileBytes(Dbt);
      ASSERT_NO_FATAL_FAILURE(StartShell());
      ScriptText(Keys);
      files.ArmFault(Ops[i], n, storage::FaultAction::Fail, Status::AccessDenied);
      functions::RemoveFunction(session);
      files.ClearFaults();

      std::vector<StoredRecord> stored = StoredRecords();
      const bool packed = stored == after;
      // A pack that did not finish leaves the chosen record unmarked, and says so.
      EXPECT_TRUE(packed || stored == before) << ScreenDump();
      EXPECT_EQ(ScreenHas("Success! Record marked, removed, repacked."), packed);
      EXPECT_TRUE(packed || ScreenHas(" ERROR WITH ")) << ScreenDump();
      failedPacks += !packed;
      EXPECT_EQ(CheckProblems(), std::vector<std::string>{});
      EXPECT_EQ(FileBytes(Bak), packed ? oldMemo : "older backup");
      if (packed) {
        // One, Three (602 bytes: two blocks) and Five, then the next free block.
        EXPECT_EQ(MemoBlocks(), (std::vector<int64_t>{1, 2, 4, 5}));
      } else {
        EXPECT_EQ(FileBytes(Dbt), oldMemo);
      }
      EXPECT_FALSE(PackFilesLeft());
      EXPECT_TRUE(PackLocksFree());
      ExpectHandlesInStep(session);
      std::vector<std::string> memos;
      for (const StoredRecord& r : stored) memos.push_back(r.memo);
      EXPECT_EQ(MemosThroughTheHandles(session), memos);
      app::CloseDataFiles(session);
    }
  }
  // Most calls of a pack matter: their failure stops it.
  EXPECT_GT(failedPacks, 20);
}

// A close of a file the pack wrote that fails is the pack's failure: what it wrote may
// not be on the disk. The pack's first two closes are those of "Temp.DBT" and "Temp.DBX"
// once written.
TEST_F(PackFaults, FailedCloseOfANewFileStopsThePack) {
  const char* const names[] = {"Temp.DBT", "Temp.DBX"};
  for (int nth = 1; nth <= 2; ++nth) {
    SCOPED_TRACE(names[nth - 1]);
    MakeFiles();
    const std::string oldMemo = FileBytes(Dbt);
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ScriptText(Keys);
    files.ArmFault(FileOp::Close, nth, storage::FaultAction::Fail, Status::GeneralFailure);
    functions::RemoveFunction(session);
    files.ClearFaults();
    EXPECT_FALSE(ScreenHas("Success!")) << ScreenDump();
    EXPECT_TRUE(ScreenHas(" ERROR WITH ")) << ScreenDump();
    app::CloseDataFiles(session);
    EXPECT_EQ(StoredRecords(), AsStored(Records()));
    EXPECT_EQ(FileBytes(Dbt), oldMemo);
    EXPECT_FALSE(PackFilesLeft());
  }
}

// How a pack left unfinished in a session is finished: by the next start, or by the
// next removal of the same session before it marks anything.
enum class FinishedBy { NextStart, NextRemoval };

void FinishLeftPack(functions::Session& session, FinishedBy by) {
  if (by == FinishedBy::NextStart) {
    app::CloseDataFiles(session);
    ScriptReset();
    ScriptText("x");
    app::RunQrk(session);
    return;
  }
  ScriptReset();
  ScriptText(Keys);
  functions::RemoveFunction(session);
}

TEST_F(PackFaults, CopyThatCannotBeFinishedKeepsOthersOutUntilItIsFinished) {
  for (FinishedBy by : {FinishedBy::NextStart, FinishedBy::NextRemoval}) {
    SCOPED_TRACE(by == FinishedBy::NextStart ? "next start" : "next removal");
    MakeFiles();
    const std::string oldMemo = FileBytes(Dbt);
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ScriptText(Keys);
    // Cutting "QRK.DBF" to the packed table's length is the copy's last step.
    files.ArmFault(storage::FileOp::Truncate, 1, storage::FaultAction::FailFromThenOn,
                   Status::AccessDenied);
    functions::RemoveFunction(session);
    files.ClearFaults();
    EXPECT_FALSE(ScreenHas("Success!"));
    // Said, not left for the user to guess from a menu that comes back.
    EXPECT_TRUE(ScreenHas(" ERROR WITH FILE QRK.DBF")) << ScreenDump();
    EXPECT_TRUE(ScreenHas("Values Not Put into DBF!"));
    EXPECT_TRUE(session.station.MutexHeld());
    EXPECT_FALSE(PackLocksFree()) << "another station could start on a table half copied";

    // The removal after it finishes that pack and stops: the record numbers the user
    // chose from may name other records now.
    FinishLeftPack(session, by);
    EXPECT_FALSE(ScreenHas("Success!"));
    EXPECT_EQ(StoredRecords(), AsStored(Kept()));
    EXPECT_EQ(CheckProblems(), std::vector<std::string>{});
    EXPECT_EQ(FileBytes(Bak), oldMemo);
    EXPECT_FALSE(PackFilesLeft());
    EXPECT_TRUE(PackLocksFree());
    if (by == FinishedBy::NextRemoval) {
      ExpectHandlesInStep(session);
      app::CloseDataFiles(session);
    }
  }
}

TEST_F(PackFaults, SwapThatCannotBeMadeLeavesAWorkingSessionUntilItIsFinished) {
  for (FinishedBy by : {FinishedBy::NextStart, FinishedBy::NextRemoval}) {
    SCOPED_TRACE(by == FinishedBy::NextStart ? "next start" : "next removal");
    MakeFiles();
    const std::string oldMemo = FileBytes(Dbt);
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ScriptText(Keys);
    // The first rename commits; the ones of the memo swap fail from then on.
    files.ArmFault(storage::FileOp::Rename, 2, storage::FaultAction::FailFromThenOn,
                   Status::AccessDenied);
    functions::RemoveFunction(session);
    files.ClearFaults();
    EXPECT_FALSE(ScreenHas("Success!"));
    EXPECT_TRUE(ScreenHas(" ERROR WITH FILE QRK.DBT")) << ScreenDump();
    EXPECT_TRUE(ScreenHas("Values Not Put into DBT !"));
    EXPECT_TRUE(PackLocksFree());
    // The session works on with the table it packed and the new memo file, and a record
    // entered now must survive what finishes the pack: the table is never copied again.
    std::string memo = MemoOf({"entered after the pack"});
    std::memcpy(session.MemoBytes().data(), memo.c_str(), memo.size() + 1);
    EXPECT_TRUE(functions::StoreNewRecord(session, "Six").ok());
    const std::string firstPackMemo = FileBytes(TempDbt);

    // Finished by the next start, or by the next removal, which then removes record 2
    // ("Three") of the packed table as well.
    FinishLeftPack(session, by);
    std::vector<TestRecord> expected = Kept();
    expected.push_back({"Six", memo});
    if (by == FinishedBy::NextRemoval) {
      EXPECT_TRUE(ScreenHas("Success!"));
      expected.erase(expected.begin() + 1);
    }
    EXPECT_EQ(StoredRecords(), AsStored(expected));
    EXPECT_EQ(CheckProblems(), std::vector<std::string>{});
    EXPECT_EQ(FileBytes(Bak), by == FinishedBy::NextStart ? oldMemo : firstPackMemo);
    EXPECT_FALSE(PackFilesLeft());
    if (by == FinishedBy::NextRemoval) {
      ExpectHandlesInStep(session);
      app::CloseDataFiles(session);
    }
  }
}

}  // namespace
