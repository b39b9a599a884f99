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

#include "console/script.h"
#include "record/current_record.h"
#include "storage/station.h"
#include "functions/print.h"
#include "record/record_save.h"
#include "functions/user_functions.h"
#include "app/data_files.h"
#include "app/qrk_run.h"
#include "storage/dos_file.h"
#include "storage/locks.h"
#include "tests/remove/pack_test_support.h"

namespace {

constexpr FileOp Ops[] = {FileOp::Open,  FileOp::Create, FileOp::Close, FileOp::Read,
                          FileOp::Write, FileOp::Truncate, FileOp::Size, FileOp::Sync,
                          FileOp::Rename, FileOp::Unlink, FileOp::Lock};
constexpr const char* OpNames[] = {"open",     "create", "close", "read",   "write", "truncate",
                                   "size",     "sync",   "rename", "unlink", "lock"};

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
  std::ofstream("QRK.BAK") << "older backup";
}

// Every record's memo, read through this session's handles as the functions read it.
std::vector<std::string> MemosThroughTheHandles() {
  // A record unlock that failed leaves the lock recorded in the handle; give it back.
  if (Table->lockedRecord > 0) LockRecord(*Table, Table->lockedRecord, 1, LockRelease);
  std::vector<std::string> memos;
  for (int32_t n = 1; n <= Table->recordCount; ++n) {
    CurrentRecord.Number = n;
    ReadRecordAsStored();
    const char* text = reinterpret_cast<const char*>(MemoBuffer);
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
  FileFaultClear();
  ScriptText(Keys);
  RemoveFunction();
  for (size_t i = 0; i < std::size(Ops); ++i) calls[i] = FileCallCount(Ops[i]);
  ASSERT_TRUE(ScreenHas("Success!"));
  CloseDataFiles();

  std::vector<StoredRecord> before = AsStored(Records());
  std::vector<StoredRecord> beforeMarked = before;
  beforeMarked[1].flag = '*';
  const std::vector<StoredRecord> after = AsStored(Kept());
  int failedPacks = 0;
  for (size_t i = 0; i < std::size(Ops); ++i) {
    for (int n = 1; n <= calls[i]; ++n) {
      SCOPED_TRACE(std::string(OpNames[i]) + " call " + std::to_string(n));
      MakeFiles();
      const std::string oldMemo = FileBytes("QRK.DBT");
      ASSERT_NO_FATAL_FAILURE(StartShell());
      ScriptText(Keys);
      FileFaultArm(Ops[i], n, FaultAction::Fail, 5);
      RemoveFunction();
      FileFaultClear();

      std::vector<StoredRecord> stored = StoredRecords();
      const bool packed = stored == after;
      EXPECT_TRUE(packed || stored == before || stored == beforeMarked) << ScreenDump();
      EXPECT_EQ(ScreenHas("Success! Record marked, removed, repacked."), packed);
      failedPacks += !packed;
      EXPECT_EQ(CheckProblems(), std::vector<std::string>{});
      EXPECT_EQ(FileBytes("QRK.BAK"), packed ? oldMemo : "older backup");
      if (packed) {
        EXPECT_TRUE(MemosWithoutGaps());
      } else {
        EXPECT_EQ(FileBytes("QRK.DBT"), oldMemo);
      }
      EXPECT_FALSE(PackFilesLeft());
      EXPECT_TRUE(PackLocksFree());
      ExpectHandlesInStep();
      std::vector<std::string> memos;
      for (const StoredRecord& r : stored) memos.push_back(r.memo);
      EXPECT_EQ(MemosThroughTheHandles(), memos);
      CloseDataFiles();
    }
  }
  // Most calls of a pack matter: their failure stops it.
  EXPECT_GT(failedPacks, 20);
}

// How a pack left unfinished in a session is finished: by the next start, or by the
// next removal of the same session before it marks anything.
enum class FinishedBy { NextStart, NextRemoval };

void FinishLeftPack(FinishedBy by) {
  if (by == FinishedBy::NextStart) {
    CloseDataFiles();
    ScriptReset();
    ScriptText("x");
    RunQrk();
    return;
  }
  ScriptReset();
  ScriptText(Keys);
  RemoveFunction();
}

TEST_F(PackFaults, CopyThatCannotBeFinishedKeepsOthersOutUntilItIsFinished) {
  for (FinishedBy by : {FinishedBy::NextStart, FinishedBy::NextRemoval}) {
    SCOPED_TRACE(by == FinishedBy::NextStart ? "next start" : "next removal");
    MakeFiles();
    const std::string oldMemo = FileBytes("QRK.DBT");
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ScriptText(Keys);
    // Cutting "QRK.DBF" to the packed table's length is the copy's last step.
    FileFaultArm(FileOp::Truncate, 1, FaultAction::FailFromThenOn, 5);
    RemoveFunction();
    FileFaultClear();
    EXPECT_FALSE(ScreenHas("Success!"));
    EXPECT_TRUE(ThisStation.mutexHeld);
    EXPECT_FALSE(PackLocksFree()) << "another station could start on a table half copied";

    // The removal after it finishes that pack and stops: the record numbers the user
    // chose from may name other records now.
    FinishLeftPack(by);
    EXPECT_FALSE(ScreenHas("Success!"));
    EXPECT_EQ(StoredRecords(), AsStored(Kept()));
    EXPECT_EQ(CheckProblems(), std::vector<std::string>{});
    EXPECT_EQ(FileBytes("QRK.BAK"), oldMemo);
    EXPECT_FALSE(PackFilesLeft());
    EXPECT_TRUE(PackLocksFree());
    if (by == FinishedBy::NextRemoval) {
      ExpectHandlesInStep();
      CloseDataFiles();
    }
  }
}

TEST_F(PackFaults, SwapThatCannotBeMadeLeavesAWorkingSessionUntilItIsFinished) {
  for (FinishedBy by : {FinishedBy::NextStart, FinishedBy::NextRemoval}) {
    SCOPED_TRACE(by == FinishedBy::NextStart ? "next start" : "next removal");
    MakeFiles();
    const std::string oldMemo = FileBytes("QRK.DBT");
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ScriptText(Keys);
    // The first rename commits; the ones of the memo swap fail from then on.
    FileFaultArm(FileOp::Rename, 2, FaultAction::FailFromThenOn, 5);
    RemoveFunction();
    FileFaultClear();
    EXPECT_FALSE(ScreenHas("Success!"));
    EXPECT_TRUE(PackLocksFree());
    // The session works on with the table it packed and the new memo file, and a record
    // entered now must survive what finishes the pack: the table is never copied again.
    std::string memo = MemoOf({"entered after the pack"});
    std::memcpy(MemoBuffer, memo.c_str(), memo.size() + 1);
    TextAssign(CurrentRecord.ModelValue, "Six");
    TextAssign(CurrentRecord.MemoFieldValue, "");
    PutFields();
    AppendRecordAndMemo();
    EXPECT_EQ(CurrentRecord.LastStatus, 0);
    const std::string firstPackMemo = FileBytes("Temp.DBT");

    // Finished by the next start, or by the next removal, which then removes record 2
    // ("Three") of the packed table as well.
    FinishLeftPack(by);
    std::vector<TestRecord> expected = Kept();
    expected.push_back({"Six", memo});
    if (by == FinishedBy::NextRemoval) {
      EXPECT_TRUE(ScreenHas("Success!"));
      expected.erase(expected.begin() + 1);
    }
    EXPECT_EQ(StoredRecords(), AsStored(expected));
    EXPECT_EQ(CheckProblems(), std::vector<std::string>{});
    EXPECT_EQ(FileBytes("QRK.BAK"), by == FinishedBy::NextStart ? oldMemo : firstPackMemo);
    EXPECT_FALSE(PackFilesLeft());
    if (by == FinishedBy::NextRemoval) {
      ExpectHandlesInStep();
      CloseDataFiles();
    }
  }
}

}  // namespace
