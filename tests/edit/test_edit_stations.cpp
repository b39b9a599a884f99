// Two stations on one data set, in one process, each a session on a screen of its own:
// station b works while station a sits in the memo editor (a's key source lets b run
// first), as two users at two PCs would.
// A save over b's change is refused and the edit screen comes back with b's record; a
// record b marked for removal is refused like an out-of-range number; records entered by
// both name their own memos.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "console/keys.h"
#include "functions/session.h"
#include "functions/user_functions.h"
#include "storage/locks.h"
#include "storage/posix_file_system.h"
#include "storage/table.h"
#include "tests/support/data_set_names.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_screen.h"
#include "tools/data_set.h"

using tools::CheckDataSet;

using namespace std::string_literals;

namespace {

std::string Padded(std::string s, size_t width = console::ScreenWidth) {
  s.resize(width, ' ');
  return s;
}

void ExpectClean() {
  storage::PosixFileSystem files;
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckDataSet(files, Dbf, Dbt, problems)) << testing::PrintToString(problems);
}

functions::Session* StationB = nullptr;
void (*WorkOfB)(functions::Session& b) = nullptr;

// Station a's memo editor key source: before a's first key, b does its work.
console::Key BThenTheKeys() {
  if (WorkOfB != nullptr) {
    void (*work)(functions::Session&) = WorkOfB;
    WorkOfB = nullptr;
    work(*StationB);
  }
  return TestScreen().ReadKey();
}

class TwoStations : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    MakeDataSet({{"first", MemoOf({"memo one"})}, {"second", MemoOf({"memo two"})}});
    // Station a is the shell's own session; b opens its own files.
    StartShell();
    OpenStation(b);
    StationB = &b;
    session.editorKeys = BThenTheKeys;
  }
  void TearDown() override {
    WorkOfB = nullptr;
    StationB = nullptr;
    CloseStation(b);
    ScreenTest::TearDown();
  }
  StationScreen bScreen;  // b draws on a screen of its own
  functions::Session b{files, bScreen.screen};
};

// Each station's keys go into the script of its own screen.
TEST_F(TwoStations, SaveOverTheOtherStationsEditIsRefused) {
  WorkOfB = [](functions::Session& other) { functions::EditFunction(other); };
  ScriptText("1\rA\rY");               // a: record 1, model firstA, edit the memo
  bScreen.script.AddText("1\rB\rNY");  // b: record 1, model firstB, saved
  ScriptText("a's memo\x1bY");         // a: the memo typed, accepted: refused
  ScriptText("C\rNY");                 // a, the edit screen again: model firstBC, saved
  functions::EditFunction(session);
  // The second attempt showed b's record, after the changed-record panel.
  EXPECT_EQ(ScreenRow(7), Padded(" Old: " + Padded("firstB", 72)));
  EXPECT_EQ(ScreenRow(9), Padded("memo one"));
  EXPECT_EQ(ScreenRow(22), Padded(" New: firstBC"));
  EXPECT_EQ(ScreenRow(24),
            Padded("Do you want to accept this entry? (Y/N) Y   Success! Record edit saved."));
  EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>({3500, 1500}));
  EXPECT_EQ(ScriptBells(), 1);
  // b's screen saw b's edit alone: its success, and no panel of a's.
  EXPECT_EQ(bScreen.script.Delays(), std::vector<int>{1500});
  EXPECT_EQ(bScreen.script.Bells(), 0);
  EXPECT_EQ(bScreen.script.KeysLeft(), 0u);
  EXPECT_EQ(bScreen.script.EscapesAfterEnd(), 0);
  EXPECT_EQ(StoredModel(1), "firstBC");
  EXPECT_EQ(StoredMemo(1), "memo one\r\n");  // a's refused memo edit was never written
  EXPECT_EQ(StoredMemo(2), "memo two\r\n");
  EXPECT_EQ(ScriptKeysLeft(), 0u);
  EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
  ExpectClean();
}

TEST_F(TwoStations, RecordMarkedByTheOtherStationIsRefusedOnTheNextTry) {
  WorkOfB = [](functions::Session& other) {
    storage::RecordLock lock(other.Table(), 2);
    ASSERT_EQ(lock.Finish(other.Table().MarkDeleted(2)), storage::Status::Ok);
  };
  ScriptText("2\rA\rYx\x1bY");  // a: the save is refused, the record is now marked
  ScriptText("\x1b");           // a: leaves at the number prompt asked again
  std::string memo = FileBytes(Dbt);
  functions::EditFunction(session);
  std::string image = RecordBytes(2);
  EXPECT_EQ(image[0], '*');
  EXPECT_EQ(StoredModel(2), "second");
  EXPECT_EQ(FileBytes(Dbt), memo);
  EXPECT_EQ(ScreenRow(5), Padded("Type Record Number to edit: 2"));
  EXPECT_EQ(ScreenRow(7), Padded(""));
  EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>({3500, 700}));
  EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
}

TEST_F(TwoStations, RecordsEnteredByBothNameTheirOwnMemos) {
  {
    std::ofstream f("b.txt", std::ios::binary);
    f << "b's memo\r\nimported\r\n";
  }
  WorkOfB = [](functions::Session& other) { functions::EnterFunction(other); };
  ScriptText("from a\rS");                      // a: model, the screen editor
  bScreen.script.AddText("from b\rIb.txt\rY");  // b: model, imported, saved as record 3
  ScriptText("a's memo\x1bY");                  // a: saved as record 4
  functions::EnterFunction(session);
  EXPECT_EQ(ScreenRow(24),
            Padded("Do you want to accept this entry? (Y/N) Y. Success! Record Count is now 4."));
  // b's own screen shows b's save.
  EXPECT_EQ(bScreen.screen.Cell(1, 24).ch, 'D');
  EXPECT_EQ(bScreen.script.KeysLeft(), 0u);
  EXPECT_EQ(bScreen.script.EscapesAfterEnd(), 0);
  EXPECT_EQ(StoredModel(3), "from b");
  EXPECT_EQ(StoredMemo(3), "b's memo\r\nimported\r\n");
  EXPECT_EQ(StoredModel(4), "from a");
  EXPECT_EQ(StoredMemo(4), "a's memo\r\n");
  EXPECT_NE(RecordBytes(3).substr(MemoFieldOffset), RecordBytes(4).substr(MemoFieldOffset));
  EXPECT_EQ(StoredMemo(1), "memo one\r\n");
  EXPECT_EQ(StoredMemo(2), "memo two\r\n");
  ExpectClean();
}

}  // namespace
