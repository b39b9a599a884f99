// Another station at every step: another station's whole save, append or removal is
// started at each write and at each sync of a save, an append and a pack in turn (the
// 1st, the 2nd, ... until the operation makes no more), through the product's own
// routines. Afterwards no acknowledged save is lost: of two saves of one shown record
// only one is acknowledged, and the other is refused with "Someone changed your
// Record !"; every appended record is there with its own memo; a removal while the other
// station has the files open is refused; the data set checks clean and no lock is held.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "functions/user_functions.h"
#include "pack/pack.h"
#include "record/record_store.h"
#include "storage/station.h"
#include "tests/record/stations_support.h"
#include "tests/support/data_set_names.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_screen.h"
#include "tools/data_set.h"

using tools::CheckDataSet;
using tools::DumpDataSet;
using tools::DumpEntry;
using tools::ReadMemoOfRecord;

namespace {

using storage::FileOp;
using storage::Status;

enum class Operation { Save, Append, Pack };  // this station's, stepped through
enum class Work { Save, Append, Remove };     // the other station's, at one step

const char* Name(Operation op) {
  switch (op) {
    case Operation::Save: return "save";
    case Operation::Append: return "append";
    case Operation::Pack: return "pack";
  }
  return "";
}
const char* Name(Work work) {
  switch (work) {
    case Work::Save: return "save";
    case Work::Append: return "append";
    case Work::Remove: return "remove";
  }
  return "";
}

// Every record's model (trailing blanks dropped) with its memo, read afresh.
std::map<std::string, std::string> StoredRecords() {
  storage::FaultyFileSystem files;
  std::vector<DumpEntry> entries;
  EXPECT_EQ(DumpDataSet(files, Dbf, Dbt, entries), Status::Ok);
  std::map<std::string, std::string> records;
  for (const DumpEntry& e : entries) {
    std::string memo;
    EXPECT_EQ(ReadMemoOfRecord(files, Dbf, Dbt, e.number, memo), Status::Ok);
    EXPECT_EQ(e.flag, ' ') << e.model;
    EXPECT_TRUE(records.emplace(e.model, memo).second) << "two records " << e.model;
  }
  return records;
}

class StationsAtEveryStep : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    TestScreen().Start();
  }

  // A joined station with both files open, as the start-up leaves it.
  static void Start(functions::Session& s) {
    ASSERT_EQ(app::StationStartUp(s), Status::Ok);
    OpenStation(s);
  }
  static void Stop(functions::Session& s) {
    CloseStation(s);
    s.station.Leave();
  }

  // One run: this station's op, the other station's work started at the nth call of
  // fileOp. false when op makes fewer such calls (the work was never started).
  bool Run(Operation op, Work work, FileOp fileOp, int nth) {
    MakeDataSet({{"first", MemoOf({"memo one"})},
                 {"second", MemoOf({"memo two"})},
                 {"third", MemoOf({"memo three"})}});
    ScriptReset();
    functions::Session a{files, TestScreen()};
    storage::FaultyFileSystem otherFiles;
    bScreen.script.Reset();
    bScreen.screen.Start();  // blank: what it shows is this run's
    functions::Session b{otherFiles, bScreen.screen};
    Start(a);
    // A pack needs the files to itself: the other station starts during it and waits.
    const bool joinedBefore = op != Operation::Pack;
    if (joinedBefore) Start(b);
    std::optional<record::Record> mine, theirs;
    if (op == Operation::Save) mine = ShowRecord(a, 1);
    if (work == Work::Save && joinedBefore) theirs = ShowRecord(b, 1);
    if (work == Work::Remove) bScreen.script.AddText("1\rY");

    std::optional<record::SaveOutcome> theirSave;
    bool theyAppended = false;
    const auto otherWork = [&] {
      if (!joinedBefore) {
        Start(b);
        if (work == Work::Save) theirs = ShowRecord(b, 1);
      }
      switch (work) {
        case Work::Save:
          if (theirs) theirSave = EditAndSave(b, *theirs, "saved by b", "b's memo\r\n").outcome;
          break;
        case Work::Append: theyAppended = Append(b, "appended by b").ok(); break;
        case Work::Remove: functions::RemoveFunction(b); break;
      }
    };
    std::optional<OtherStation> other;
    files.ClearFaults();
    files.ArmCall(fileOp, nth, [&] {
      other.emplace(otherWork);
      other->Settle();
    });

    std::optional<record::SaveOutcome> mySave;
    bool iAppended = false, packed = false;
    switch (op) {
      case Operation::Save: {
        const std::string memo = "a's memo\r\n";
        std::memcpy(a.MemoBytes().data(), memo.data(), memo.size());
        a.MemoBytes()[memo.size()] = storage::EndByte;
        mySave = record::SaveEditedRecord(a.Table(), a.Memo(), *mine, "saved by a", a.MemoBytes())
                     .outcome;
        break;
      }
      case Operation::Append: {
        const std::string memo = "memo of appended by a\r\n";
        std::memcpy(a.MemoBytes().data(), memo.data(), memo.size());
        a.MemoBytes()[memo.size()] = storage::EndByte;
        iAppended = record::AppendNewRecord(a.Table(), a.Memo(), "appended by a", a.MemoBytes())
                        .number.ok();
        break;
      }
      case Operation::Pack: {
        storage::PackAccess access(a.station);
        EXPECT_TRUE(access);
        if (!access) break;
        EXPECT_EQ(a.Table().RefreshRecordCount(), Status::Ok);
        packed = pack::PackDataFiles(files, a.Table(), a.Memo(), a.MemoBytes(), 2).finished;
        break;
      }
    }
    files.ClearFaults();
    const bool started = other.has_value();
    other.reset();  // the other station's work has ended

    EXPECT_FALSE(a.Table().HoldsAnyLock() || a.Memo().HoldsLock());
    EXPECT_FALSE(b.table && (b.Table().HoldsAnyLock() || b.Memo().HoldsLock()));
    if (started) {
      Check(op, work, mySave, theirSave, iAppended, theyAppended, packed);
    }
    Stop(b);
    Stop(a);
    return started;
  }

  void Check(Operation op, Work work, std::optional<record::SaveOutcome> mySave,
             std::optional<record::SaveOutcome> theirSave, bool iAppended, bool theyAppended,
             bool packed) {
    using record::SaveOutcome;
    std::map<std::string, std::string> expected = {
        {"first", "memo one\r\n"}, {"second", "memo two\r\n"}, {"third", "memo three\r\n"}};
    switch (op) {
      case Operation::Save:
        // The other station's save started after this one compared: it must wait for it
        // and find the record changed.
        EXPECT_EQ(mySave, SaveOutcome::Saved);
        expected.erase("first");
        expected["saved by a"] = "a's memo\r\n";
        break;
      case Operation::Append:
        EXPECT_TRUE(iAppended);
        expected["appended by a"] = "memo of appended by a\r\n";
        break;
      case Operation::Pack:
        EXPECT_TRUE(packed);
        expected.erase("second");
        break;
    }
    switch (work) {
      case Work::Save:
        ASSERT_TRUE(theirSave.has_value());
        if (op == Operation::Save) {
          // Both saves began from the same record: only one may be acknowledged.
          EXPECT_EQ(*theirSave, SaveOutcome::ChangedByAnotherStation)
              << "both saves were acknowledged: one of them is lost";
          // The refusal is the other station's, on its own screen.
          EXPECT_TRUE(ScreenHas(bScreen.screen, "Someone changed your Record !"));
          EXPECT_FALSE(ScreenHas("Someone changed your Record !"));
        } else {
          EXPECT_EQ(*theirSave, SaveOutcome::Saved);
          expected.erase("first");
          expected["saved by b"] = "b's memo\r\n";
        }
        break;
      case Work::Append:
        EXPECT_TRUE(theyAppended);
        expected["appended by b"] = "memo of appended by b\r\n";
        break;
      case Work::Remove:
        EXPECT_TRUE(ScreenHas(bScreen.screen, "Not removed: files open at another station !"))
            << ScreenDump();
        break;
    }
    EXPECT_EQ(StoredRecords(), expected);
    storage::FaultyFileSystem checks;
    std::vector<std::string> problems;
    EXPECT_TRUE(CheckDataSet(checks, Dbf, Dbt, problems)) << testing::PrintToString(problems);
  }

  StationScreen bScreen;  // the other station draws on a screen of its own
};

TEST_F(StationsAtEveryStep, AnotherStationAtEveryWriteAndSync) {
  for (const Operation op : {Operation::Save, Operation::Append, Operation::Pack}) {
    for (const Work work : {Work::Save, Work::Append, Work::Remove}) {
      for (const FileOp fileOp : {FileOp::Write, FileOp::Sync}) {
        int steps = 0;
        for (int nth = 1;; ++nth) {
          SCOPED_TRACE(testing::Message() << "my " << Name(op) << ", their " << Name(work) << " at "
                                          << (fileOp == FileOp::Write ? "write " : "sync ") << nth);
          ASSERT_LT(nth, 200) << "the operation never ended";
          if (!Run(op, work, fileOp, nth)) break;
          steps = nth;
          if (HasFatalFailure()) return;
        }
        // Every operation writes and syncs at least twice (a memo, then its record).
        EXPECT_GE(steps, 2) << Name(op) << " " << Name(work);
      }
    }
  }
}

}  // namespace
