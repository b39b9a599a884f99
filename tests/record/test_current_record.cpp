// The current record and memo transfer: the show sequence, marked records, ReadMemoLine,
// the append and the save with their mends, and every routine's panel under injected
// file faults.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "console/script.h"
#include "storage/memo_file.h"
#include "record/current_record.h"
#include "record/record_save.h"
#include "app/data_files.h"
#include "storage/file_system.h"
#include "storage/locks.h"
#include "tests/support/screen_test.h"
#include "tests/support/data_set_names.h"

namespace {

using storage::Status;

std::string Padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

std::string Text(const ShortText& t) { return std::string(TextView(t)); }

// The memo lines of the current memo buffer as the show sequence takes them.
std::vector<std::string> MemoLines() {
  std::vector<std::string> lines;
  RewindMemo();
  for (int guard = 0; guard < 100; ++guard) {
    CurrentRecord.MemoLine.len = 0;
    ReadMemoLine();
    if (CurrentRecord.EndOfMemo) break;
    lines.push_back(Text(CurrentRecord.MemoLine));
  }
  return lines;
}

// Reads record n and its memo as find, edit, remove and print do.
void ShowRecord(storage::RecordNo n) {
  CurrentRecord.Number = n;
  ReadCurrentRecord();
  CopyFieldsToTexts();
  ReadMemo();
}

// The memo text at block (up to its end byte), read past the application.
std::string MemoAt(int block) {
  std::string file = FileBytes(Dbt);
  size_t at = static_cast<size_t>(block) * storage::MemoBlockSize;
  if (at >= file.size()) return "<past end>";
  return file.substr(at, file.find('\x1a', at) - at);
}

int32_t FileRecordCount() {
  std::string file = FileBytes(Dbf);
  int32_t n = 0;
  std::memcpy(&n, file.data() + 4, 4);
  return n;
}

class CurrentRecordTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    MakeDataSet({{"ABC-1", MemoOf({"first line", "second line"})},
                 {"Marked model", MemoOf({"marked memo"}), true},
                 {"Third  ", MemoOf({"third memo"})}});
    StartShell();
  }
};

TEST_F(CurrentRecordTest, ShowSequenceReadsRecordFieldsAndMemo) {
  KitGotoXY(7, 9);
  ShowRecord(3);
  EXPECT_EQ(CurrentRecord.LastStatus, Status::Ok);
  EXPECT_EQ(CurrentRecord.DeletedFlag, 0);
  // Full field widths: trailing blanks of MODEL, leading blanks of MEMOFLD.
  EXPECT_EQ(Text(CurrentRecord.ModelValue), Padded("Third", 72));
  EXPECT_EQ(Text(CurrentRecord.ModelText), Padded("Third", 72));
  EXPECT_EQ(Text(CurrentRecord.MemoFieldValue), "         3");
  EXPECT_EQ(Text(CurrentRecord.MemoBlockText), "         3");
  EXPECT_EQ(std::string(CurrentRecord.WorkingRecord.begin(), CurrentRecord.WorkingRecord.end()),
            RecordBytes(3));
  EXPECT_EQ(MemoLines(), std::vector<std::string>{"third memo"});
  // The number at column 76 of row 1, the cursor back where it was.
  EXPECT_EQ(ScreenText(76, 1, 3), "  3");
  EXPECT_EQ(KitWhereX(), 7);
  EXPECT_EQ(KitWhereY(), 9);
  EXPECT_TRUE(Delays().empty());
}

TEST_F(CurrentRecordTest, MarkedRecordKeepsThePreviousValuesAndSaysSo) {
  ShowRecord(1);
  RecordImage before = CurrentRecord.WorkingRecord;
  ShowRecord(2);
  EXPECT_EQ(CurrentRecord.DeletedFlag, 1);
  EXPECT_EQ(CurrentRecord.LastStatus, Status::Ok);
  EXPECT_EQ(CurrentRecord.RecordSnapshot[0], '*');
  EXPECT_EQ(CurrentRecord.WorkingRecord, before);
  EXPECT_EQ(Text(CurrentRecord.ModelValue), Padded("ABC-1", 72));
  EXPECT_EQ(Text(CurrentRecord.MemoFieldValue), "         1");
  EXPECT_EQ(ScreenText(76, 1, 3), "  2");
}

TEST_F(CurrentRecordTest, RecordNumberWiderThanThreeColumns) {
  ShowRecord(1);
  CurrentRecord.Number = 1234;
  ReadCurrentRecord();
  EXPECT_EQ(ScreenText(76, 1, 4), "1234");
  EXPECT_EQ(CurrentRecord.LastStatus, Status::RecordRange);
  EXPECT_EQ(ScreenText(34, 14, 12), " Error #502.");
  // A failed read takes nothing: the values of record 1 stay.
  EXPECT_EQ(Text(CurrentRecord.ModelValue), Padded("ABC-1", 72));
}

TEST_F(CurrentRecordTest, ReadMemoLineOnTheListedTexts) {
  struct Case {
    const char* name;
    std::string buffer;
    std::vector<std::string> lines;  // lines before the end
    std::string last;                // MemoLine when EndOfMemo is set
  } cases[] = {
      {"two lines", std::string("ab\r\ncd\r\n\x1a", 9), {"ab", "cd"}, ""},
      {"end byte first", "\x1a", {}, ""},
      {"last line without CR LF", "ab\r\nxy\x1a", {"ab"}, "xy"},
      {"a zero byte ends the text", std::string("ab\r\ncd\0ef\r\n", 11), {"ab"}, "cd"},
      {"a lone LF is part of the line", "a\nb\r\n\x1a", {"a\nb"}, ""},
      {"a line of 300 keeps 255", std::string(300, 'x') + "\r\nnext\r\n\x1a",
       {std::string(255, 'x'), "next"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(MemoBuffer, 'Q', MemoBufferSize);
    std::memcpy(MemoBuffer, c.buffer.data(), c.buffer.size());
    EXPECT_EQ(MemoLines(), c.lines);
    EXPECT_EQ(Text(CurrentRecord.MemoLine), c.last);
    // At the end the cursor stays on the end byte.
    int32_t at = CurrentRecord.MemoCursor;
    CurrentRecord.MemoLine.len = 0;
    ReadMemoLine();
    EXPECT_TRUE(CurrentRecord.EndOfMemo);
    EXPECT_EQ(CurrentRecord.MemoCursor, at);
  }
}

TEST_F(CurrentRecordTest, ReadMemoLineStopsAtTheEndOfABufferWithoutEndByte) {
  struct Case {
    const char* name;
    std::string tail;  // the last bytes of the buffer
    std::vector<std::string> lastLines;
  } cases[] = {
      {"no line end at all", "", {}},
      {"CR as the last byte", "\r", {std::string(255, 'a')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(MemoBuffer, 'a', MemoBufferSize);
    std::memcpy(MemoBuffer + MemoBufferSize - c.tail.size(), c.tail.data(), c.tail.size());
    EXPECT_EQ(MemoLines(), c.lastLines);
    EXPECT_LE(CurrentRecord.MemoCursor, MemoBufferSize);
    EXPECT_TRUE(CurrentRecord.EndOfMemo);
  }
}

TEST_F(CurrentRecordTest, MemoWithoutEndByteInTheFileIsReadSafely) {
  // Another program left a memo of 5000 bytes without an end byte at the file's end.
  WriteRawMemo(4, std::string(5000, 'z'));
  TextAssign(CurrentRecord.MemoBlockText, "         4");
  ReadMemo();
  EXPECT_EQ(CurrentRecord.LastStatus, Status::Ok);
  std::vector<std::string> lines = MemoLines();
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(CurrentRecord.MemoLine.len, 255);
}

TEST_F(CurrentRecordTest, AppendNumbersTheNewRecordAfterTheLast) {
  MakeDataSet({{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}, {"6", ""}, {"7", ""}});
  CloseDataFiles();
  StartShell();
  TextAssign(CurrentRecord.ModelValue, "Model eight");
  TextAssign(CurrentRecord.MemoFieldValue, "         8");
  std::string memo = MemoOf({"eighth"}) + "\x1a";
  std::memcpy(MemoBuffer, memo.data(), memo.size());
  PutFields();
  ASSERT_EQ(CurrentRecord.LastStatus, Status::Ok);
  AppendRecordAndMemo();
  EXPECT_EQ(CurrentRecord.LastStatus, Status::Ok);
  EXPECT_EQ(CurrentRecord.Number, 8u);
  EXPECT_EQ(FileRecordCount(), 8);
  EXPECT_EQ(RecordBytes(8), " " + Padded("Model eight", 72) + "         8");
  EXPECT_EQ(MemoAt(8), "eighth\r\n");
  EXPECT_TRUE(Delays().empty());
}

TEST_F(CurrentRecordTest, AppendStoresTheBlockTheMemoReallyGot) {
  // The caller's guess (the next free block) is overtaken by a memo another station
  // appends before the save.
  ASSERT_EQ(Memo->ReadHeader(), Status::Ok);
  storage::BlockText guess = storage::MakeBlockText(Memo->NextFreeBlock());
  storage::Result<storage::MemoFile> other =
      storage::MemoFile::Open(files, Dbt, storage::Sharing::Shared);
  ASSERT_TRUE(other.ok());
  std::array<uint8_t, MemoBufferSize> theirs{};
  std::memcpy(theirs.data(), "theirs\r\n\x1a", 9);
  const storage::Result<storage::BlockText> theirBlock = other->AppendText(theirs);
  ASSERT_TRUE(theirBlock.ok());
  ASSERT_EQ(other->Close(), Status::Ok);
  ASSERT_EQ(storage::BlockTextView(*theirBlock), storage::BlockTextView(guess));

  TextAssign(CurrentRecord.ModelValue, "Mine");
  TextAssign(CurrentRecord.MemoFieldValue, storage::BlockTextView(guess));
  std::memcpy(MemoBuffer, "mine\r\n\x1a", 7);
  PutFields();
  AppendRecordAndMemo();
  ASSERT_EQ(CurrentRecord.LastStatus, Status::Ok);
  std::string stored = RecordBytes(4).substr(MemoFieldOffset);
  EXPECT_NE(stored, std::string(storage::BlockTextView(guess)));
  EXPECT_EQ(stored, Text(CurrentRecord.MemoBlockText));
  EXPECT_EQ(Text(CurrentRecord.MemoFieldValue), stored);
  int64_t block = 0;
  ASSERT_TRUE(storage::ParseBlockText(stored, block));
  EXPECT_EQ(MemoAt(static_cast<int>(block)), "mine\r\n");
  EXPECT_EQ(MemoAt(static_cast<int>(Memo->NextFreeBlock()) - 2), "theirs\r\n");
}

TEST_F(CurrentRecordTest, SaveOfAGrownMemoMovesItAndLeavesTheNextMemo) {
  std::string nextMemo = MemoAt(2);
  ShowRecord(1);
  TextAssign(CurrentRecord.ModelValue, "ABC-1 grown");
  std::string grown;
  for (int i = 0; i < 40; ++i) grown += "a line of the grown memo, long enough\r\n";
  grown += "\x1a";
  ASSERT_LT(grown.size(), static_cast<size_t>(MemoBufferSize));
  std::memcpy(MemoBuffer, grown.data(), grown.size());
  PutFields();
  SaveEditedRecord();
  ASSERT_EQ(CurrentRecord.LastStatus, Status::Ok);
  EXPECT_TRUE(CurrentRecord.RecordUnchanged);
  std::string record = RecordBytes(1);
  EXPECT_EQ(record.substr(ModelOffset, ModelLength), Padded("ABC-1 grown", 72));
  int64_t block = 0;
  ASSERT_TRUE(storage::ParseBlockText(record.substr(MemoFieldOffset), block));
  EXPECT_GT(block, 3);
  EXPECT_EQ(Text(CurrentRecord.MemoBlockText), record.substr(MemoFieldOffset));
  EXPECT_EQ(MemoAt(static_cast<int>(block)), grown.substr(0, grown.size() - 1));
  EXPECT_EQ(MemoAt(2), nextMemo);
  EXPECT_EQ(MemoAt(3), "third memo\r\n");
}

// A memo that fits its old blocks is still written to fresh ones: a cut during the write
// must leave the old text whole.
TEST_F(CurrentRecordTest, SaveOfAShorterMemoGoesToFreshBlocks) {
  ShowRecord(3);
  TextAssign(CurrentRecord.ModelValue, "Third, edited");
  std::memcpy(MemoBuffer, "new\r\n\x1a", 6);
  PutFields();
  SaveEditedRecord();
  ASSERT_EQ(CurrentRecord.LastStatus, Status::Ok);
  EXPECT_EQ(RecordBytes(3), " " + Padded("Third, edited", 72) + "         4");
  EXPECT_EQ(Text(CurrentRecord.MemoBlockText), "         4");
  EXPECT_EQ(MemoAt(4), "new\r\n");
  EXPECT_EQ(MemoAt(3), "third memo\r\n");
  EXPECT_TRUE(Delays().empty());
}

// Each routine's panel under a fault of the file layer: line 3 (and line 4), the status
// shown, the pause, and what the files hold afterwards.
TEST_F(CurrentRecordTest, PanelsOfFailedSteps) {
  struct Case {
    const char* name;
    storage::FileOp op;
    int nth;               // the nth call of op from the start of the routine
    void (*prepare)();     // brings the current record into place
    void (*run)();
    std::string message;   // line 3 at column 26 of row 16
    bool recordChanged;    // the table file differs afterwards
    bool memoChanged;      // the memo file differs afterwards
  };
  auto show1 = [] { ShowRecord(1); };
  auto edit1 = [] {
    ShowRecord(1);
    TextAssign(CurrentRecord.ModelValue, "changed");
    std::memcpy(MemoBuffer, "changed\r\n\x1a", 10);
    PutFields();
  };
  auto newRecord = [] {
    TextAssign(CurrentRecord.ModelValue, "new");
    TextAssign(CurrentRecord.MemoFieldValue, "         4");
    std::memcpy(MemoBuffer, "new\r\n\x1a", 6);
    PutFields();
  };
  const Case cases[] = {
      // Lock calls of a read: lock 1, unlock 2.
      {"record read fails", storage::FileOp::Read, 1, [] {}, ReadCurrentRecord,
       " - Can`t Get Record! ", false, false},
      {"record lock fails", storage::FileOp::Lock, 1, [] {}, ReadCurrentRecord, " - Can`t Get Record! ",
       false, false},
      {"memo read fails", storage::FileOp::Read, 1, show1, ReadMemo, " - Can`t Get Record! ", false,
       false},
      {"memo lock fails", storage::FileOp::Lock, 1, show1, ReadMemo, " - Can`t Get Record! ", false,
       false},
      // A save: recheck lock 1, unlock 2, memo lock 3, unlock 4, record lock 5.
      {"recheck read fails: nothing written", storage::FileOp::Read, 1, edit1, SaveEditedRecord,
       " - Can`t Re-Get Record! ", false, false},
      {"recheck lock fails: nothing written", storage::FileOp::Lock, 1, edit1, SaveEditedRecord,
       " - Can`t Re-Get Record! ", false, false},
      {"memo lock of the save fails: nothing written", storage::FileOp::Lock, 3, edit1, SaveEditedRecord,
       "Values Not Put into DBF!", false, false},
      {"memo write of the save fails: record not written", storage::FileOp::Write, 1, edit1,
       SaveEditedRecord, "Values Not Put into DBF!", false, false},
      {"record lock of the save fails", storage::FileOp::Lock, 5, edit1, SaveEditedRecord,
       "Values Not Put into DBF!", false, true},
      // An append: memo lock 1, unlock 2, record lock 3.
      {"memo write of the append fails: no record", storage::FileOp::Write, 1, newRecord,
       AppendRecordAndMemo, "Values Not Put into DBF !", false, false},
      {"record lock of the append fails: memo only", storage::FileOp::Lock, 3, newRecord,
       AppendRecordAndMemo, "Values Not Put into DBF !", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDataSet({{"ABC-1", MemoOf({"first line"})}, {"two", MemoOf({"second"})}});
    CloseDataFiles();
    StartShell();
    c.prepare();
    std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
    ScriptReset();
    KitClearScreen();
    files.ArmFault(c.op, c.nth, storage::FaultAction::Fail, Status::AccessDenied);
    c.run();
    files.ClearFaults();
    EXPECT_NE(CurrentRecord.LastStatus, Status::Ok);
    EXPECT_EQ(ScreenText(25, 12, 25), " ERROR WITH FILE QRK.DBF.");
    char status[16];
    std::snprintf(status, sizeof status, " Error #%3d.", StatusCode(CurrentRecord.LastStatus));
    EXPECT_EQ(ScreenText(34, 14, 12), status);
    EXPECT_EQ(ScreenText(26, 16, static_cast<int>(c.message.size())), c.message);
    EXPECT_EQ(ScreenRow(18), std::string(80, ' '));
    EXPECT_EQ(ScriptBells(), 1);
    EXPECT_EQ(Delays(), std::vector<int>{2000});
    EXPECT_EQ(FileBytes(Dbf) != table, c.recordChanged);
    EXPECT_EQ(FileBytes(Dbt) != memo, c.memoChanged);
    // No lock is left behind.
    EXPECT_EQ(Table->LockedRecord(), 0u);
    EXPECT_FALSE(Memo->HoldsLock());
    EXPECT_FALSE(ScreenHas("Someone changed"));
  }
}

TEST_F(CurrentRecordTest, FieldPanelsNameTheFailingField) {
  struct Case {
    const char* name;
    void (*run)();
    bool breakModel;  // the MODEL name is wrong (else MEMOFLD's)
  } cases[] = {
      {"put MEMOFLD after MODEL", PutFields, false},
      {"put MODEL", PutFields, true},
      {"get MEMOFLD", GetFields, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFieldNames();
    TextAssign(c.breakModel ? CurrentRecord.FieldNameModel : CurrentRecord.FieldNameMemo,
               c.breakModel ? "MODAL" : "MEMOFLX");
    TextAssign(CurrentRecord.ModelValue, "kept");
    ScriptReset();
    KitClearScreen();
    c.run();
    EXPECT_EQ(CurrentRecord.LastStatus, Status::NoField);
    EXPECT_EQ(ScreenText(34, 14, 12), " Error #515.");
    EXPECT_EQ(ScreenText(26, 16, 28), "Values Not Put into Buffer !");
    EXPECT_EQ(ScreenText(28, 18, 20),
              c.breakModel ? "Field Name: MODAL.  " : "Field Name: MEMOFLX.");
    EXPECT_EQ(Delays(), std::vector<int>{2000});
  }
  SetFieldNames();
  // MODEL went in although MEMOFLD failed: both are always made.
  TextAssign(CurrentRecord.FieldNameMemo, "MEMOFLX");
  TextAssign(CurrentRecord.ModelValue, "kept");
  PutFields();
  EXPECT_EQ(std::string(CurrentRecord.WorkingRecord.begin() + 1,
                        CurrentRecord.WorkingRecord.begin() + 5),
            "kept");
}

}  // namespace
