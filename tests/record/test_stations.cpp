// Two stations on one data set: a record changed by the other station between showing
// and saving is refused, interleaved appends leave every record naming its own memo, and
// a held record lock makes the other station wait. Once with two sessions in one process
// (their locks conflict as two programs' do), once with two processes. The other
// station's save run exactly between the comparison and the write of a save, and a save
// whose write fails, leave no save lost and no lock held.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "functions/shown_record.h"
#include "functions/stored_record.h"
#include "storage/locks.h"
#include "storage/memo_file.h"
#include "tests/record/stations_support.h"
#include "tests/support/data_set_names.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_screen.h"
#include "tools/data_set.h"

using tools::CheckDataSet;
using tools::ReadMemoOfRecord;

namespace {

using storage::Status;

std::string Padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// The enter function reads the memo header without the memo lock before it appends
// (GuessBlock: the next free block as it stands before the save).
void GuessBlock(functions::Session& s) {
  // A header that cannot be read changes nothing here: the append reads it again.
  static_cast<void>(s.Memo().ReadHeader());
}

// Every record after the first `fixed` names its model in its memo: "memo of " + model;
// no two records share a memo. Read with fresh handles.
void ExpectEveryRecordNamesItsMemo(storage::RecordNo expectedCount, storage::RecordNo fixed) {
  storage::FaultyFileSystem files;
  storage::Result<storage::Table> table =
      storage::Table::Open(files, Dbf, storage::Sharing::Shared);
  ASSERT_TRUE(table.ok());
  storage::Result<storage::MemoFile> memo =
      storage::MemoFile::Open(files, Dbt, storage::Sharing::Shared);
  ASSERT_TRUE(memo.ok());
  EXPECT_EQ(table->Count(), expectedCount);
  std::vector<int64_t> blocks;
  std::array<uint8_t, MemoBufferSize> buffer{};
  for (storage::RecordNo n = 1; n <= table->Count(); ++n) {
    RecordImage image{};
    ASSERT_EQ(table->ReadRecord(n, image), Status::Ok);
    std::string model(reinterpret_cast<char*>(image.data()) + ModelOffset, ModelLength);
    model.erase(model.find_last_not_of(' ') + 1);
    std::string block(reinterpret_cast<char*>(image.data()) + MemoFieldOffset, MemoFieldLength);
    ASSERT_EQ(memo->ReadText(block, buffer), Status::Ok) << "record " << n;
    std::string text(reinterpret_cast<char*>(buffer.data()));
    if (n > fixed) {
      EXPECT_EQ(text.substr(0, text.find('\x1a')), "memo of " + model + "\r\n") << "record " << n;
    }
    int64_t b = 0;
    ASSERT_TRUE(storage::ParseBlockText(block, b));
    blocks.push_back(b);
  }
  std::sort(blocks.begin(), blocks.end());
  EXPECT_EQ(std::adjacent_find(blocks.begin(), blocks.end()), blocks.end())
      << "two records share a memo";
  EXPECT_EQ(memo->Close(), Status::Ok);
  EXPECT_EQ(table->Close(), Status::Ok);
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckDataSet(files, Dbf, Dbt, problems)) << testing::PrintToString(problems);
}

// Runs body in a child process; returns its pid. The child ends with body's result.
pid_t Fork(int (*body)(int fd), int fd) {
  pid_t pid = fork();
  if (pid == 0) _exit(body(fd));
  return pid;
}

int WaitChild(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A child's own station: a new open of both files (an inherited descriptor would share
// the parent's locks), through the child's own file system and session.
bool OpenChildStation(functions::Session& s) {
  OpenStation(s);
  return !testing::Test::HasFatalFailure();
}

class Stations : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    MakeDataSet({{"first", MemoOf({"memo one"})}, {"second", MemoOf({"memo two"})}});
    TestScreen().Start();
    OpenStation(a);
    OpenStation(b);
  }
  void TearDown() override {
    CloseStation(a);
    CloseStation(b);
    ScreenTest::TearDown();
  }
  StationScreen bScreen;  // b draws on a screen of its own, a on the first one
  functions::Session a{files, TestScreen()}, b{files, bScreen.screen};
};

TEST_F(Stations, ChangeByTheOtherStationIsRefused) {
  struct Case {
    const char* name;
    void (*change)(functions::Session& b);  // made by station b on record 1
  } cases[] = {
      {"model saved",
       [](functions::Session& other) {
         const std::optional<record::Record> shown = ShowRecord(other, 1);
         ASSERT_TRUE(shown.has_value());
         ASSERT_EQ(EditAndSave(other, *shown, "changed by b", "b's memo\r\n").outcome,
                   record::SaveOutcome::Saved);
       }},
      {"deletion mark only",
       [](functions::Session& other) {
         storage::RecordLock lock(other.Table(), 1);
         ASSERT_EQ(lock.Finish(other.Table().MarkDeleted(1)), Status::Ok);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDataSet({{"first", MemoOf({"memo one"})}, {"second", MemoOf({"memo two"})}});
    CloseStation(a);
    CloseStation(b);
    OpenStation(a);
    OpenStation(b);

    const std::optional<record::Record> shown = ShowRecord(a, 1);
    ASSERT_TRUE(shown.has_value());
    c.change(b);
    std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);

    ScriptReset();
    TestScreen().Clear();
    for (int row = 10; row <= 19; ++row) TestScreen().FastWrite(std::string(80, '#'), row, 1, 0x17);
    EXPECT_EQ(EditAndSave(a, *shown, "changed by a", "a's memo\r\n").outcome,
              record::SaveOutcome::ChangedByAnotherStation);

    EXPECT_EQ(FileBytes(Dbf), table);
    EXPECT_EQ(FileBytes(Dbt), memo);
    EXPECT_EQ(ScreenRow(10), std::string(80, '#'));
    EXPECT_EQ(ScreenRow(11), std::string(80, ' '));
    EXPECT_EQ(ScreenText(25, 12, 25), " ERROR WITH FILE QRK.DBF.");
    EXPECT_EQ(ScreenRow(13), std::string(80, ' '));
    EXPECT_EQ(ScreenRow(14), Padded(std::string(25, ' ') + "Values Not Put into DBF !", 80));
    EXPECT_EQ(ScreenRow(16), Padded(std::string(25, ' ') + "Someone changed your Record !", 80));
    for (int row : {15, 17, 18}) EXPECT_EQ(ScreenRow(row), std::string(80, ' '));
    EXPECT_EQ(ScreenRow(19), std::string(80, '#'));
    EXPECT_EQ(ScriptBells(), 1);
    EXPECT_EQ(Delays(), std::vector<int>{3500});
  }
}

// Station b's whole save is started at a's first write of its save, after a compared the
// record and before a wrote it: b's save waits for a's and then finds the record a saved.
// b works through its own file system, as another program would.
TEST_F(Stations, SaveInsideAnotherSaveIsRefusedNotLost) {
  storage::FaultyFileSystem bFiles;
  StationScreen otherScreen;
  functions::Session other{bFiles, otherScreen.screen};
  OpenStation(other);
  const std::optional<record::Record> mine = ShowRecord(a, 1);
  const std::optional<record::Record> theirs = ShowRecord(other, 1);
  ASSERT_TRUE(mine.has_value() && theirs.has_value());
  ScriptReset();

  std::optional<OtherStation> bSaving;
  std::atomic<record::SaveOutcome> bOutcome{record::SaveOutcome::Failed};
  files.ArmCall(storage::FileOp::Write, 1, [&] {
    bSaving.emplace(
        [&] { bOutcome = EditAndSave(other, *theirs, "saved by b", "b's memo\r\n").outcome; });
    bSaving->Settle();
  });
  EXPECT_EQ(EditAndSave(a, *mine, "saved by a", "a's memo\r\n").outcome,
            record::SaveOutcome::Saved);
  ASSERT_TRUE(bSaving.has_value()) << "the save made no write";
  bSaving.reset();  // b's save has ended

  EXPECT_EQ(bOutcome.load(), record::SaveOutcome::ChangedByAnotherStation);
  EXPECT_EQ(RecordBytes(1).substr(ModelOffset, ModelLength), Padded("saved by a", 72));
  std::string text;
  EXPECT_EQ(ReadMemoOfRecord(bFiles, Dbf, Dbt, 1, text), Status::Ok);
  EXPECT_EQ(text, "a's memo\r\n");
  // The panel is b's, on b's screen; a saved and shows none.
  EXPECT_TRUE(ScreenHas(otherScreen.screen, "Someone changed your Record !"));
  EXPECT_FALSE(ScreenHas("Someone changed your Record !"));
  EXPECT_FALSE(a.Table().HoldsAnyLock() || other.Table().HoldsAnyLock());
  CloseStation(other);
}

// A save whose write or sync fails, at each of them in turn, ends with no lock held: the
// other station can take the record lock and the memo lock at once.
TEST_F(Stations, FailedSaveLeavesNoLockHeld) {
  for (storage::FileOp op : {storage::FileOp::Write, storage::FileOp::Sync}) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(testing::Message()
                   << (op == storage::FileOp::Write ? "write " : "sync ") << nth);
      ASSERT_LT(nth, 20) << "the save never succeeded";
      const std::optional<record::Record> shown = ShowRecord(a, 2);
      ASSERT_TRUE(shown.has_value());
      files.ClearFaults();
      files.ArmFault(op, nth, storage::FaultAction::Fail, Status::GeneralFailure);
      const record::SaveResult saved = EditAndSave(a, *shown, "second", "memo two\r\n");
      files.ClearFaults();
      EXPECT_FALSE(a.Table().HoldsAnyLock());
      EXPECT_FALSE(a.Memo().HoldsLock());
      EXPECT_EQ(b.Table().LockRecord(2, 1, storage::LockMode::NoWait), Status::Ok);
      EXPECT_EQ(b.Table().LockRecord(2, 1, storage::LockMode::Release), Status::Ok);
      EXPECT_EQ(b.Memo().Lock(storage::LockMode::NoWait), Status::Ok);
      EXPECT_EQ(b.Memo().Lock(storage::LockMode::Release), Status::Ok);
      if (saved.outcome == record::SaveOutcome::Saved) break;
      EXPECT_EQ(saved.outcome, record::SaveOutcome::Failed);
      EXPECT_EQ(saved.status, Status::GeneralFailure);
    }
  }
}

TEST_F(Stations, UnchangedRecordIsSavedOverTheOtherStationsRead) {
  // Reading alone changes nothing: b's read between a's read and save is no conflict.
  const std::optional<record::Record> shown = ShowRecord(a, 2);
  ASSERT_TRUE(shown.has_value());
  ASSERT_TRUE(ShowRecord(b, 2).has_value());
  EXPECT_EQ(EditAndSave(a, *shown, "second, edited", "new memo two\r\n").outcome,
            record::SaveOutcome::Saved);
  EXPECT_EQ(RecordBytes(2).substr(ModelOffset, ModelLength), Padded("second, edited", 72));
}

// A save that changes nothing writes nothing: the other station, which showed the record
// before it, still saves its own edit.
TEST_F(Stations, SaveThatChangesNothingLeavesTheOtherStationsSaveAlone) {
  const std::optional<record::Record> mine = ShowRecord(a, 1);
  const std::optional<record::Record> theirs = ShowRecord(b, 1);
  ASSERT_TRUE(mine.has_value() && theirs.has_value());
  const std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
  EXPECT_EQ(EditAndSave(b, *theirs, theirs->Model(), "memo one\r\n").outcome,
            record::SaveOutcome::Saved);
  EXPECT_EQ(FileBytes(Dbf), table);
  EXPECT_EQ(FileBytes(Dbt), memo);
  EXPECT_EQ(EditAndSave(a, *mine, "first, edited", "memo one, edited\r\n").outcome,
            record::SaveOutcome::Saved);
  EXPECT_EQ(RecordBytes(1).substr(ModelOffset, ModelLength), Padded("first, edited", 72));
}

TEST_F(Stations, InterleavedAppendsEachNameTheirOwnMemo) {
  // Both stations guess the same block before either appends.
  storage::RecordNo last = 0;
  for (int i = 0; i < 500; ++i) {
    GuessBlock(a);
    GuessBlock(b);
    const storage::Result<storage::RecordNo> first = Append(a, "a-" + std::to_string(i));
    const storage::Result<storage::RecordNo> second = Append(b, "b-" + std::to_string(i));
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    last = *second;
  }
  EXPECT_EQ(last, 1002u);
  ExpectEveryRecordNamesItsMemo(1002, 2);
}

TEST_F(Stations, TwoProcessesAppendingAtOnce) {
  CloseStation(a);
  CloseStation(b);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  auto appender = [](int fd) {
    char c = 0;
    if (read(fd, &c, 1) != 1) return 2;
    storage::FaultyFileSystem childFiles;
    StationScreen childScreen;
    functions::Session s(childFiles, childScreen.screen);
    if (!OpenChildStation(s)) return 3;
    for (int i = 0; i < 200; ++i) {
      GuessBlock(s);
      if (!Append(s, std::string(1, c) + "-" + std::to_string(i)).ok()) return 4;
    }
    return 0;
  };
  pid_t p1 = Fork(appender, go[0]);
  pid_t p2 = Fork(appender, go[0]);
  ASSERT_EQ(write(go[1], "pq", 2), 2);
  close(go[1]);
  close(go[0]);
  EXPECT_EQ(WaitChild(p1), 0);
  EXPECT_EQ(WaitChild(p2), 0);
  ExpectEveryRecordNamesItsMemo(402, 2);
}

TEST_F(Stations, ChangeByAnotherProcessIsRefused) {
  const std::optional<record::Record> shown = ShowRecord(a, 1);
  ASSERT_TRUE(shown.has_value());
  pid_t pid = Fork(
      [](int) {
        storage::FaultyFileSystem childFiles;
        StationScreen childScreen;
        functions::Session s(childFiles, childScreen.screen);
        if (!OpenChildStation(s)) return 3;
        const std::optional<record::Record> theirs = ShowRecord(s, 1);
        if (!theirs) return 4;
        const record::SaveResult saved =
            EditAndSave(s, *theirs, "changed by the other process", "theirs\r\n");
        return saved.outcome == record::SaveOutcome::Saved ? 0 : 4;
      },
      -1);
  ASSERT_EQ(WaitChild(pid), 0);
  std::string table = FileBytes(Dbf);
  ScriptReset();
  EXPECT_EQ(EditAndSave(a, *shown, "mine", "mine\r\n").outcome,
            record::SaveOutcome::ChangedByAnotherStation);
  EXPECT_EQ(FileBytes(Dbf), table);
  EXPECT_TRUE(ScreenHas("Someone changed your Record !"));
  EXPECT_EQ(Delays(), std::vector<int>{3500});
}

TEST_F(Stations, HeldRecordLockMakesTheOtherProcessWait) {
  ASSERT_EQ(a.Table().LockRecord(1, 1, storage::LockMode::Wait), Status::Ok);
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  pid_t pid = Fork(
      [](int fd) {
        storage::FaultyFileSystem childFiles;
        StationScreen childScreen;
        functions::Session s(childFiles, childScreen.screen);
        if (!OpenChildStation(s)) return 3;
        char c = ShowRecord(s, 1).has_value() ? 'y' : 'n';
        return write(fd, &c, 1) == 1 ? 0 : 5;
      },
      done[1]);
  close(done[1]);
  pollfd p{done[0], POLLIN, 0};
  // The read waits behind the lock: nothing arrives while it is held.
  EXPECT_EQ(poll(&p, 1, 300), 0);
  ASSERT_EQ(a.Table().LockRecord(1, 1, storage::LockMode::Release), Status::Ok);
  ASSERT_EQ(poll(&p, 1, 20000), 1);
  char c = 0;
  EXPECT_EQ(read(done[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  close(done[0]);
  EXPECT_EQ(WaitChild(pid), 0);
}

}  // namespace
