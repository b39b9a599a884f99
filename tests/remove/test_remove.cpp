// The remove function: its screen, the files after a pack (records, memos without gaps,
// the backup), leaving without a change, refused numbers, a pack refused while another
// station has the files open, records the pack cannot read, the panels of failed pack
// writes, a directory the user may not write, and a start-up that waits for another
// station's pack.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/qrk_run.h"
#include "functions/user_functions.h"
#include "record/record.h"
#include "record/record_store.h"
#include "storage/station.h"
#include "tests/remove/pack_test_support.h"
#include "tests/support/data_set_names.h"
#include "tests/support/second_user.h"
#include "tests/support/test_screen.h"
#include "tools/data_set.h"

using tools::FillDataSet;

namespace {

using storage::Status;

std::string Padded(std::string s, size_t width = 72) {
  s.resize(width, ' ');
  return s;
}

std::string Lines(int from, int to) {
  std::string memo;
  for (int i = from; i <= to; ++i) memo += "line " + std::to_string(i) + "\r\n";
  return memo;
}

// Five records: memos of one line, of two blocks, of a single empty line, of 25 lines.
std::vector<TestRecord> FiveRecords() {
  return {{"Model one", MemoOf({"first memo", "second line"})},
          {"Model two", std::string(700, 'b') + "\r\n"},
          {"Model three", MemoOf({"memo of three"})},
          {"Model four", MemoOf({""})},
          {"Model five", Lines(1, 25)}};
}

void PatchTable(size_t at, std::string_view bytes) {
  std::fstream f(Dbf, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good());
}

class RemoveTest : public ScreenTest {};

TEST_F(RemoveTest, ScreenOfARemoval) {
  MakeDataSet(FiveRecords());
  ASSERT_NO_FATAL_FAILURE(StartShell());
  ScriptText("1\rY");
  functions::RemoveFunction(session);
  EXPECT_EQ(ScreenText(1, 3, 17), "REMOVAL FUNCTION ");
  EXPECT_EQ(ScreenText(1, 5, 31), "Type Record Number to remove: 1");
  EXPECT_EQ(ScreenText(1, 7, 5), " Old:") << ScreenDump();
  EXPECT_EQ(CellAttr(2, 7), 0x71);
  EXPECT_EQ(ScreenText(6, 7, 73), " " + Padded("Model one"));
  EXPECT_EQ(CellAttr(7, 7), 0x17);
  EXPECT_EQ(ScreenText(1, 9, 11), "first memo ");
  EXPECT_EQ(ScreenText(1, 10, 12), "second line ");
  EXPECT_EQ(ScreenText(1, 24, 73),
            "Are you sure you want to remove this record? Y ....deletion in progress! ");
  EXPECT_EQ(ScreenText(1, 25, 42), "Success! Record marked, removed, repacked.");
  EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{1500});
  EXPECT_EQ(ScriptKeysLeft(), 0u);

  // A memo of 25 lines: 20 of them from row 9 on scroll the screen up by six rows, with
  // the notice after them. (The former record 5 is record 4 now.)
  ScriptReset();
  ScriptText("4\rN");
  functions::RemoveFunction(session);
  EXPECT_EQ(ScreenText(1, 1, 16), " Old: Model five") << ScreenDump();
  EXPECT_EQ(ScreenText(1, 3, 7), "line 1 ");
  EXPECT_EQ(ScreenText(1, 22, 8), "line 20 ");
  EXPECT_EQ(ScreenText(1, 23, 48), "More of memo  4 detected, first 20 lines shown. ");
  EXPECT_EQ(ScreenText(1, 24, 47), "Are you sure you want to remove this record? N ");
}

TEST_F(RemoveTest, PackTakesOutEveryMarkedRecordAndRebuildsTheMemoFile) {
  struct Case {
    const char* name;
    std::vector<int> markedBefore;  // 1-based
    std::string chosen;
    bool backupBefore;
    std::vector<int> kept;
    std::vector<int64_t> blocks;  // each kept record's memo block, then the next free one
  };
  // Record 2's memo takes two blocks, every other one.
  const Case cases[] = {
      {"record 3 of 5", {}, "3", false, {1, 2, 4, 5}, {1, 2, 4, 5, 6}},
      {"the last record", {}, "5", false, {1, 2, 3, 4}, {1, 2, 4, 5, 6}},
      {"two records already marked", {2, 4}, "1", false, {3, 5}, {1, 2, 3}},
      {"a marked record chosen", {2}, "2", false, {1, 3, 4, 5}, {1, 2, 3, 4, 5}},
      {"an older backup", {}, "2", true, {1, 3, 4, 5}, {1, 2, 3, 4, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TestRecord> records = FiveRecords();
    for (int m : c.markedBefore) records[static_cast<size_t>(m - 1)].deleted = true;
    MakeDataSet(records);
    if (c.backupBefore)
      std::ofstream(Bak) << "an older backup";
    else
      std::filesystem::remove(Bak);
    const std::string oldMemo = FileBytes(Dbt);
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ScriptText(c.chosen + "\rY");
    functions::RemoveFunction(session);

    // The chosen record as stored, even when it already carried the mark.
    const TestRecord& chosen = records[static_cast<size_t>(std::stoi(c.chosen) - 1)];
    EXPECT_TRUE(ScreenHas(" Old: " + chosen.model + "   ")) << ScreenDump();
    EXPECT_EQ(ScreenText(1, 25, 42), "Success! Record marked, removed, repacked.");
    std::vector<TestRecord> expected;
    for (int k : c.kept) expected.push_back(records[static_cast<size_t>(k - 1)]);
    EXPECT_EQ(StoredRecords(), AsStored(expected));
    EXPECT_EQ(MemoBlocks(), c.blocks);
    EXPECT_EQ(CheckProblems(), std::vector<std::string>{});
    EXPECT_EQ(FileBytes(Bak), oldMemo);
    EXPECT_FALSE(PackFilesLeft());
    ExpectHandlesInStep(session);
    EXPECT_TRUE(PackLocksFree());
    // The open memo file is the new one: the first kept record's memo reads through it.
    const storage::Result<record::Record> first = record::ReadRecord(session.Table(), 1);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(record::ReadMemo(session.Memo(), *first, session.MemoBytes()), Status::Ok);
    const std::string& memo = expected.front().memo;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(session.MemoBytes().data()), memo.size() + 1),
              memo + "\x1a");
    app::CloseDataFiles(session);
  }
}

// The pack reads the memos through a window of the memo file and writes the new one in
// batches: memos of three blocks lie across the window's end again and again, and the new
// memo file is written in several batches. Every kept memo is as it was, without gaps.
// Packs larger than one read: more memos than the memo window holds, and more records
// than one run of the table (4,096) with memos of 511 bytes, each a whole block, so that
// the memo file is a whole number of blocks and the window ends at a memo's end.
// No entry of the journal is ever replayed onto the packed files: the pack empties the
// journal, on the disk, before it copies the packed table over the table. Here the entry
// left at the pack's commit is an append's (the count of five records made six), its mark
// lost as a cut may lose it; packed out of six, the table counts five again, which is
// that entry's old count: replayed, it would count the appended record twice.
TEST_F(RemoveTest, ThePackLeavesNoJournalEntryForThePackedFiles) {
  MakeDataSet(FiveRecords());
  ASSERT_NO_FATAL_FAILURE(StartShell());
  record::MemoBuffer text{};
  std::copy_n("appended\r\n", 10, text.begin());
  text[10] = storage::EndByte;
  ASSERT_TRUE(
      record::AppendNewRecord(session.Table(), session.Memo(), "Model six", text).number.ok());
  const std::string name(storage::DataJournalName);
  std::string entry = FileBytes(name);
  ASSERT_GE(entry.size(), 8u);
  entry.replace(0, 8, "QRK JNL1");
  // At the commit's rename, the append's entry is what the journal holds.
  files.ArmCall(storage::FileOp::Rename, 1,
                [&] { std::ofstream(name, std::ios::binary | std::ios::trunc) << entry; });
  ScriptText("2\rY");
  functions::RemoveFunction(session);
  ASSERT_TRUE(ScreenHas("Success!")) << ScreenDump();
  EXPECT_EQ(FileBytes(name).substr(0, 8), std::string(8, '\0'));
  app::CloseDataFiles(session);
  std::vector<TestRecord> kept = FiveRecords();
  kept.erase(kept.begin() + 1);
  kept.push_back({"Model six", "appended\r\n"});
  EXPECT_EQ(StoredRecords(), AsStored(kept));
  // The next start finds nothing to recover.
  ScriptReset();
  ScriptText("x");
  EXPECT_EQ(app::RunQrk(session), 0);
  EXPECT_EQ(StoredRecords(), AsStored(kept));
  EXPECT_EQ(CheckProblems(), std::vector<std::string>{});
}

TEST_F(RemoveTest, PackOfMoreMemosThanOneReadHolds) {
  const struct {
    storage::RecordNo records;
    int32_t memoBytes;
    storage::RecordNo removed;
  } cases[] = {{1500, 1100, 700}, {4097, 511, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    MakeDataSet({});
    ASSERT_EQ(FillDataSet(files, ".", 1, c.records, c.memoBytes), Status::Ok);
    std::vector<StoredRecord> kept = StoredRecords();
    ASSERT_EQ(kept.size(), c.records);
    kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(c.removed - 1));
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ScriptReset();
    ScriptText(std::to_string(c.removed) + "\rY");
    functions::RemoveFunction(session);
    EXPECT_TRUE(ScreenHas("Success! Record marked, removed, repacked.")) << ScreenDump();
    app::CloseDataFiles(session);
    // Every other record, in order, each with its own memo.
    EXPECT_EQ(StoredRecords(), kept);
    // One memo after the other from block 1, each text with its end byte.
    std::vector<int64_t> blocks = {1};
    for (const StoredRecord& r : kept) {
      blocks.push_back(blocks.back() + static_cast<int64_t>(r.memo.size() + 1) / 512 + 1);
    }
    EXPECT_EQ(MemoBlocks(), blocks);
    EXPECT_EQ(CheckProblems(), std::vector<std::string>{});
  }
}

TEST_F(RemoveTest, TheOnlyRecordLeavesAnEmptyTable) {
  MakeDataSet({{"Alone", MemoOf({"its memo"})}});
  ASSERT_NO_FATAL_FAILURE(StartShell());
  ScriptText("1\rY");
  functions::RemoveFunction(session);
  EXPECT_EQ(StoredRecords(), std::vector<StoredRecord>{});
  EXPECT_EQ(CheckProblems(), std::vector<std::string>{});
  EXPECT_EQ(FileBytes(Dbt).size(), 513u);
  EXPECT_EQ(session.Table().Count(), 0u);
}

TEST_F(RemoveTest, AnyAnswerButYesLeavesTheFilesAsTheyWere) {
  for (const char key : {'N', 'n', '\x1b', 'x', '\r'}) {
    SCOPED_TRACE(key);
    MakeDataSet(FiveRecords());
    const std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ScriptText("3\r");
    ScriptKey(key);
    functions::RemoveFunction(session);
    EXPECT_EQ(FileBytes(Dbf), table);
    EXPECT_EQ(FileBytes(Dbt), memo);
    EXPECT_FALSE(std::filesystem::exists(Bak));
    EXPECT_FALSE(PackFilesLeft());
    EXPECT_TRUE(DelaysWithoutBeeps().empty());
    EXPECT_FALSE(ScreenHas("deletion in progress"));
    app::CloseDataFiles(session);
  }
}

TEST_F(RemoveTest, NumbersThatNameNoWholeRecordAreAskedAgain) {
  MakeDataSet(FiveRecords());
  const std::string table = FileBytes(Dbf);
  ASSERT_NO_FATAL_FAILURE(StartShell());
  for (const char* typed : {"0", "6", "1x", "2.5", "1e0", "-1"}) {
    SCOPED_TRACE(typed);
    ScriptReset();
    ScriptText(std::string(typed) + "\r\x1b");
    functions::RemoveFunction(session);
    // The range message's pause (the prompt then erases the message); the refused text
    // stays in the field.
    EXPECT_EQ(ScreenText(31, 5, static_cast<int>(std::strlen(typed))), typed);
    EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{700});
    EXPECT_FALSE(ScreenHas(" Old:"));
  }
  EXPECT_EQ(FileBytes(Dbf), table);
}

TEST_F(RemoveTest, RefusedWhileAnotherStationHasTheFilesOpen) {
  MakeDataSet(FiveRecords());
  const std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
  ASSERT_NO_FATAL_FAILURE(StartShell());
  storage::Station other;
  ASSERT_EQ(other.Join(files, Dbf), Status::Ok);
  ScriptText("3\rY");
  functions::RemoveFunction(session);
  EXPECT_EQ(ScreenText(25, 18, 25), " ERROR WITH FILE QRK.DBF.");
  EXPECT_EQ(ScreenText(34, 20, 12), " Error # 33.");
  EXPECT_EQ(ScreenText(26, 22, 44), "Not removed: files open at another station !");
  EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{2000});
  // Nothing marked, nothing packed, the locks given back.
  EXPECT_EQ(FileBytes(Dbf), table);
  EXPECT_EQ(FileBytes(Dbt), memo);
  EXPECT_FALSE(PackFilesLeft());
  EXPECT_TRUE(session.station.PresenceShared() && !session.station.MutexHeld());

  other.Leave();
  ScriptReset();
  ScriptText("3\rY");
  functions::RemoveFunction(session);
  EXPECT_EQ(ScreenText(1, 25, 42), "Success! Record marked, removed, repacked.");
  EXPECT_EQ(StoredRecords().size(), 4u);
}

TEST_F(RemoveTest, RecordThePackCannotReadStopsItWithTheFilesAsTheyWere) {
  struct Case {
    const char* name;
    size_t at;  // into record 4
    std::string bytes;
    const char* status;
    const char* file;  // the file the panel names
  };
  const Case cases[] = {
      {"deletion byte neither blank nor '*'", 0, "X", " Error # 13.", "QRK.DBF"},
      {"memo past the end of the memo file", 73, "     99999", " Error #100.", "QRK.DBT"},
      {"memo field not a number", 73, "      abcd", " Error #515.", "QRK.DBT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDataSet(FiveRecords());
    PatchTable(97 + 3 * 83 + c.at, c.bytes);
    const std::string memo = FileBytes(Dbt);
    const std::string table = FileBytes(Dbf);  // the chosen record 2 unmarked again
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ScriptText("2\rY");
    functions::RemoveFunction(session);
    EXPECT_EQ(ScreenText(26, 16, 21), " - Can`t Get Record! ") << ScreenDump();
    EXPECT_EQ(ScreenText(25, 12, 25), std::string(" ERROR WITH FILE ") + c.file + ".");
    EXPECT_EQ(ScreenText(34, 14, 12), c.status);
    EXPECT_EQ(ScreenText(76, 1, 3), "  4");
    EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{2000});
    EXPECT_FALSE(ScreenHas("Success!"));
    EXPECT_EQ(FileBytes(Dbf), table);
    EXPECT_EQ(FileBytes(Dbt), memo);
    EXPECT_FALSE(std::filesystem::exists(Bak));
    EXPECT_FALSE(PackFilesLeft());
    ExpectHandlesInStep(session);
    EXPECT_TRUE(PackLocksFree());
    app::CloseDataFiles(session);
  }
}

TEST_F(RemoveTest, PanelOfAFailedPackWriteNamesTheFileItWasWriting) {
  struct Case {
    const char* name;
    // The nth write of the removal: the new memo file made 1, the mark 2 to 4 (the
    // journal's entry, the record, the entry marked complete), then the pack's.
    int write;
    const char* heading;
    const char* message;
  };
  const Case cases[] = {
      {"the packed table's header", 5, " ERROR WITH FILE Temp.DBX.", "Values Not Put into DBF!"},
      {"the kept memos, in one batch after the packed table", 9, " ERROR WITH MEMO FILE Temp.DBT.",
       "Values Not Put into DBT !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDataSet(FiveRecords());
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ScriptText("2\rY");
    files.ArmFault(storage::FileOp::Write, c.write, storage::FaultAction::Fail, Status::ShortWrite);
    functions::RemoveFunction(session);
    files.ClearFaults();
    const std::string heading = c.heading;
    EXPECT_EQ(ScreenText(25, 12, static_cast<int>(heading.size()) + 1), heading + " ")
        << ScreenDump();
    EXPECT_EQ(ScreenText(34, 14, 12), " Error #101.");
    EXPECT_EQ(ScreenText(26, 16, static_cast<int>(std::strlen(c.message))), c.message);
    EXPECT_FALSE(ScreenHas("Success!"));
    app::CloseDataFiles(session);
  }
}

// The files writable, their directory not (as a user other than its owner finds it): the
// pack cannot make its files, so nothing is marked, and the panel says why. Root may
// write anyway, so as root the removal runs in a child that becomes an unprivileged user.
TEST_F(RemoveTest, DirectoryTheUserMayNotWriteMarksNothing) {
  MakeDataSet(FiveRecords());
  // The journal too is a file every user of the data set writes (qrkdb init made it).
  const std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
  for (const std::string_view name :
       {std::string_view(Dbf), std::string_view(Dbt), storage::DataJournalName}) {
    ASSERT_EQ(chmod(std::string(name).c_str(), 0666), 0);
  }
  ASSERT_EQ(chmod(".", 0555), 0);
  // What the removal shows: "shown" for the panel and no success.
  auto removal = [this]() -> std::string {
    StartShell();
    if (testing::Test::HasFatalFailure()) return "no start";
    ScriptText("2\rY");
    functions::RemoveFunction(session);
    const bool panel = ScreenText(34, 20, 12) == " Error #  5." &&
                       ScreenHas("Record not marked yet for removal !");
    const bool success = ScreenHas("Success!");
    app::CloseDataFiles(session);
    return panel && !success ? "shown" : ScreenDump();
  };
  SecondUserRun run;
  if (geteuid() != 0) {
    run = {.ran = true, .output = removal()};
  } else {
    run = RunAsSecondUser(removal);
  }
  ASSERT_EQ(chmod(".", 0700), 0);
  if (!run.ran) GTEST_SKIP() << "cannot become an unprivileged user: " << run.whyNot;
  EXPECT_EQ(run.output, "shown") << "the removal did not show the panel, or said it succeeded";
  EXPECT_EQ(FileBytes(Dbf), table);
  EXPECT_EQ(FileBytes(Dbt), memo);
  EXPECT_FALSE(PackFilesLeft());
}

TEST_F(RemoveTest, AStartUpWaitsForAPackElsewhere) {
  MakeDataSet(FiveRecords());
  // This process plays the packing station: it holds the pack mutex.
  storage::Result<storage::File> packer = files.Open(Dbf);
  ASSERT_TRUE(packer.ok());
  ASSERT_EQ(packer->Lock(storage::PackMutexOffset, 1, storage::Blocking::NoWait), Status::Ok);
  int joined[2];
  ASSERT_EQ(pipe(joined), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    storage::Station s;
    char result = s.Join(files, Dbf) == Status::Ok ? 'j' : 'f';
    if (write(joined[1], &result, 1) != 1) _exit(2);
    _exit(0);
  }
  close(joined[1]);
  pollfd p{joined[0], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 200), 0) << "the start-up did not wait for the pack";
  ASSERT_EQ(packer->Unlock(storage::PackMutexOffset, 1), Status::Ok);
  char result = 0;
  EXPECT_EQ(read(joined[0], &result, 1), 1);
  EXPECT_EQ(result, 'j');
  int status = 0;
  waitpid(child, &status, 0);
  close(joined[0]);
  EXPECT_EQ(packer->Close(), Status::Ok);
}

}  // namespace
