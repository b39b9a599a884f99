// Records and memos as values: a read gives the record as stored with its mark, the memo
// into the buffer and its lines through the reader, the append and the save with their
// mends, and the panel the screens show for every step made to fail by the file layer.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "functions/shown_record.h"
#include "functions/stored_record.h"
#include "record/memo_text.h"
#include "record/record.h"
#include "record/record_store.h"
#include "storage/file_system.h"
#include "storage/locks.h"
#include "storage/memo_file.h"
#include "tests/support/data_set_names.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_screen.h"

namespace {

using storage::Status;

std::string Padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

std::string Text(const console::ShortText& t) { return std::string(console::TextView(t)); }

std::string Bytes(const RecordImage& image) { return std::string(image.begin(), image.end()); }

// The memo lines of a buffer as the screens take them; last := what the reader held when
// it met the end.
std::vector<std::string> MemoLines(std::span<const uint8_t> buffer, std::string* last = nullptr) {
  std::vector<std::string> lines;
  record::MemoReader reader(buffer);
  console::ShortText line;
  for (int guard = 0; guard < 100; ++guard) {
    if (!reader.NextLine(line)) break;
    lines.push_back(Text(line));
  }
  if (last != nullptr) *last = Text(line);
  return lines;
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

class RecordAccess : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    MakeDataSet({{"ABC-1", MemoOf({"first line", "second line"})},
                 {"Marked model", MemoOf({"marked memo"}), true},
                 {"Third  ", MemoOf({"third memo"})}});
    StartShell();
  }
  // Record n as the file has it.
  record::Record Read(storage::RecordNo n) {
    storage::Result<record::Record> r = record::ReadRecord(session.Table(), n);
    EXPECT_TRUE(r.ok()) << "record " << n;
    return r ? *r : record::Record(n, RecordImage{});
  }
  // The memo buffer := text and its end byte.
  void PutMemo(std::string_view text) {
    std::memcpy(session.MemoBytes().data(), text.data(), text.size());
    session.MemoBytes()[text.size()] = storage::EndByte;
  }
};

TEST_F(RecordAccess, ReadGivesTheRecordAsStoredAndItsMemo) {
  TestScreen().GotoXY(7, 9);
  const storage::Result<record::Record> r = functions::ReadShownRecord(session, 3);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->Number(), 3u);
  EXPECT_EQ(r->Mark(), record::RecordMark::Live);
  // Full field widths: trailing blanks of MODEL, leading blanks of MEMOFLD.
  EXPECT_EQ(r->Model(), Padded("Third", 72));
  EXPECT_EQ(r->MemoBlock(), "         3");
  EXPECT_EQ(Bytes(r->Image()), RecordBytes(3));
  EXPECT_EQ(functions::ReadShownMemo(session, *r), Status::Ok);
  EXPECT_EQ(MemoLines(session.MemoBytes()), std::vector<std::string>{"third memo"});
  // The number at column 76 of row 1, the cursor back where it was.
  EXPECT_EQ(ScreenText(76, 1, 3), "  3");
  EXPECT_EQ(TestScreen().WhereX(), 7);
  EXPECT_EQ(TestScreen().WhereY(), 9);
  EXPECT_TRUE(Delays().empty());
}

TEST_F(RecordAccess, MarkedRecordReadsAsItselfWithItsMark) {
  ASSERT_TRUE(functions::ReadShownRecord(session, 1).ok());
  const storage::Result<record::Record> r = functions::ReadShownRecord(session, 2);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->Mark(), record::RecordMark::Marked);
  EXPECT_EQ(r->Image()[0], '*');
  EXPECT_EQ(Bytes(r->Image()), RecordBytes(2));
  EXPECT_EQ(r->Model(), Padded("Marked model", 72));
  EXPECT_EQ(r->MemoBlock(), "         2");
  EXPECT_EQ(ScreenText(76, 1, 3), "  2");
  // A flag that is neither blank nor '*'.
  RecordImage odd = r->Image();
  odd[0] = 'X';
  EXPECT_EQ(record::Record(2, odd).Mark(), record::RecordMark::Other);
}

TEST_F(RecordAccess, RecordNumberWiderThanThreeColumns) {
  ASSERT_TRUE(functions::ReadShownRecord(session, 1).ok());
  const storage::Result<record::Record> r = functions::ReadShownRecord(session, 1234);
  EXPECT_EQ(ScreenText(76, 1, 4), "1234");
  // A failed read gives no record at all.
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.status(), Status::RecordRange);
  EXPECT_EQ(ScreenText(34, 14, 12), " Error #502.");
}

TEST_F(RecordAccess, MemoReaderOnTheListedTexts) {
  struct Case {
    const char* name;
    std::string buffer;
    std::vector<std::string> lines;  // lines before the end
    std::string last;                // what the reader holds when it meets the end
  } cases[] = {
      {"two lines", std::string("ab\r\ncd\r\n\x1a", 9), {"ab", "cd"}, ""},
      {"end byte first", "\x1a", {}, ""},
      {"last line without CR LF", "ab\r\nxy\x1a", {"ab"}, "xy"},
      {"a zero byte ends the text", std::string("ab\r\ncd\0ef\r\n", 11), {"ab"}, "cd"},
      {"a lone LF is part of the line", "a\nb\r\n\x1a", {"a\nb"}, ""},
      {"a line of 300 keeps 255",
       std::string(300, 'x') + "\r\nnext\r\n\x1a",
       {std::string(255, 'x'), "next"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    record::MemoBuffer buffer;
    buffer.fill('Q');
    std::memcpy(buffer.data(), c.buffer.data(), c.buffer.size());
    std::string last;
    EXPECT_EQ(MemoLines(buffer, &last), c.lines);
    EXPECT_EQ(last, c.last);
    // At the end the reader stays on the end byte.
    record::MemoReader reader(buffer);
    console::ShortText line;
    while (reader.NextLine(line)) {
    }
    const size_t at = reader.Offset();
    EXPECT_FALSE(reader.NextLine(line));
    EXPECT_EQ(line.len, 0);
    EXPECT_EQ(reader.Offset(), at);
  }
}

TEST_F(RecordAccess, MemoReaderStopsAtTheEndOfABufferWithoutEndByte) {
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
    record::MemoBuffer buffer;
    buffer.fill('a');
    std::memcpy(buffer.data() + buffer.size() - c.tail.size(), c.tail.data(), c.tail.size());
    EXPECT_EQ(MemoLines(buffer), c.lastLines);
    record::MemoReader reader(buffer);
    console::ShortText line;
    while (reader.NextLine(line)) {
    }
    EXPECT_EQ(reader.Offset(), buffer.size());
  }
}

TEST_F(RecordAccess, MemoWithoutEndByteInTheFileIsReadSafely) {
  // Another program left a memo of 5000 bytes without an end byte at the file's end.
  WriteRawMemo(4, std::string(5000, 'z'));
  RecordImage image = Read(1).Image();
  std::memcpy(image.data() + MemoFieldOffset, "         4", MemoFieldLength);
  EXPECT_EQ(record::ReadMemo(session.Memo(), record::Record(1, image), session.MemoBytes()),
            Status::Ok);
  std::string last;
  EXPECT_TRUE(MemoLines(session.MemoBytes(), &last).empty());
  EXPECT_EQ(last.size(), 255u);
}

TEST_F(RecordAccess, ComposedRecordIsLiveWithTheModelCutTo72) {
  const std::string longModel = std::string(80, 'm') + "cut";
  record::FieldTexts texts;
  texts[storage::QrkField::Model] = longModel;
  texts[storage::QrkField::Memo] = "        42";
  const RecordImage image = record::ComposeRecord(texts);
  EXPECT_EQ(Bytes(image), " " + std::string(72, 'm') + "        42");
  // A field given no text is blank.
  record::FieldTexts modelOnly;
  modelOnly[storage::QrkField::Model] = "short";
  EXPECT_EQ(Bytes(record::ComposeRecord(modelOnly)),
            " " + Padded("short", 72) + std::string(10, ' '));
  // A record's own texts compose it again, live whatever its flag was.
  RecordImage marked = image;
  marked[0] = '*';
  EXPECT_EQ(record::ComposeRecord(record::Record(1, marked).Texts()), image);
}

TEST_F(RecordAccess, AppendNumbersTheNewRecordAfterTheLast) {
  MakeDataSet({{"1", ""}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}, {"6", ""}, {"7", ""}});
  app::CloseDataFiles(session);
  StartShell();
  PutMemo(MemoOf({"eighth"}));
  const storage::Result<storage::RecordNo> n = functions::StoreNewRecord(session, "Model eight");
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 8u);
  EXPECT_EQ(FileRecordCount(), 8);
  EXPECT_EQ(RecordBytes(8), " " + Padded("Model eight", 72) + "         8");
  EXPECT_EQ(MemoAt(8), "eighth\r\n");
  EXPECT_TRUE(Delays().empty());
}

TEST_F(RecordAccess, AppendStoresTheBlockTheMemoReallyGot) {
  // The block the memo header names now is taken by a memo another station appends
  // before the save.
  ASSERT_EQ(session.Memo().ReadHeader(), Status::Ok);
  storage::BlockText guess = storage::MakeBlockText(session.Memo().NextFreeBlock());
  storage::Result<storage::MemoFile> other =
      storage::MemoFile::Open(files, Dbt, storage::Sharing::Shared);
  ASSERT_TRUE(other.ok());
  std::array<uint8_t, MemoBufferSize> theirs{};
  std::memcpy(theirs.data(), "theirs\r\n\x1a", 9);
  storage::MemoLock lock(*other);
  const storage::Result<storage::BlockText> theirBlock = lock.Finish(other->AppendText(theirs));
  ASSERT_TRUE(theirBlock.ok());
  ASSERT_EQ(other->Close(), Status::Ok);
  ASSERT_EQ(storage::BlockTextView(*theirBlock), storage::BlockTextView(guess));

  PutMemo("mine\r\n");
  const storage::Result<storage::RecordNo> n = functions::StoreNewRecord(session, "Mine");
  ASSERT_TRUE(n.ok());
  std::string stored = RecordBytes(4).substr(MemoFieldOffset);
  EXPECT_NE(stored, std::string(storage::BlockTextView(guess)));
  int64_t block = 0;
  ASSERT_TRUE(storage::ParseBlockText(stored, block));
  EXPECT_EQ(MemoAt(static_cast<int>(block)), "mine\r\n");
  EXPECT_EQ(MemoAt(static_cast<int>(session.Memo().NextFreeBlock()) - 2), "theirs\r\n");
}

TEST_F(RecordAccess, SaveOfAGrownMemoMovesItAndLeavesTheNextMemo) {
  std::string nextMemo = MemoAt(2);
  const record::Record shown = Read(1);
  std::string grown;
  for (int i = 0; i < 40; ++i) grown += "a line of the grown memo, long enough\r\n";
  ASSERT_LT(grown.size() + 1, static_cast<size_t>(MemoBufferSize));
  PutMemo(grown);
  const record::SaveResult saved = functions::SaveShownEdit(session, shown, "ABC-1 grown");
  ASSERT_EQ(saved.outcome, record::SaveOutcome::Saved);
  std::string stored = RecordBytes(1);
  EXPECT_EQ(stored.substr(ModelOffset, ModelLength), Padded("ABC-1 grown", 72));
  int64_t block = 0;
  ASSERT_TRUE(storage::ParseBlockText(stored.substr(MemoFieldOffset), block));
  EXPECT_GT(block, 3);
  EXPECT_EQ(MemoAt(static_cast<int>(block)), grown);
  EXPECT_EQ(MemoAt(2), nextMemo);
  EXPECT_EQ(MemoAt(3), "third memo\r\n");
}

// A memo that fits its old blocks is still written to fresh ones: a cut during the write
// must leave the old text whole.
TEST_F(RecordAccess, SaveOfAShorterMemoGoesToFreshBlocks) {
  const record::Record shown = Read(3);
  PutMemo("new\r\n");
  ASSERT_EQ(functions::SaveShownEdit(session, shown, "Third, edited").outcome,
            record::SaveOutcome::Saved);
  EXPECT_EQ(RecordBytes(3), " " + Padded("Third, edited", 72) + "         4");
  EXPECT_EQ(MemoAt(4), "new\r\n");
  EXPECT_EQ(MemoAt(3), "third memo\r\n");
  EXPECT_TRUE(Delays().empty());
}

// The panel of each step under a fault of the file layer: line 3 (and line 4), the status
// shown, the pause, and what the files hold afterwards.
TEST_F(RecordAccess, PanelsOfFailedSteps) {
  enum class Routine { ReadRecord, ReadMemo, SaveEdit, Append };
  struct Case {
    const char* name;
    storage::FileOp op;
    int nth;  // the nth call of op from the start of the routine
    Routine routine;
    std::string message;  // line 3 at column 26 of row 16
    const char* file;     // the file the first line names
    bool recordChanged;   // the table file differs afterwards
    bool memoChanged;     // the memo file differs afterwards
  };
  const Case cases[] = {
      // Lock calls of a read: lock 1, unlock 2.
      {"record read fails", storage::FileOp::Read, 1, Routine::ReadRecord, " - Can`t Get Record! ",
       "QRK.DBF", false, false},
      {"record lock fails", storage::FileOp::Lock, 1, Routine::ReadRecord, " - Can`t Get Record! ",
       "QRK.DBF", false, false},
      {"memo read fails", storage::FileOp::Read, 1, Routine::ReadMemo, " - Can`t Get Record! ",
       "QRK.DBT", false, false},
      {"memo lock fails", storage::FileOp::Lock, 1, Routine::ReadMemo, " - Can`t Get Record! ",
       "QRK.DBT", false, false},
      // A save, under one record lock: record lock 1, memo lock 2, then the memo and the
      // record as one journal entry (storage/journal.h): the entry's write 1 and sync 1,
      // the memo's text write 2 and block 0 write 3, the memo file's sync 2, the record's
      // write 4, the table's sync 3. A failure once the entry is on the disk puts block 0
      // and the record back: the new text stays where no record names it.
      {"recheck read fails: nothing written", storage::FileOp::Read, 1, Routine::SaveEdit,
       " - Can`t Re-Get Record! ", "QRK.DBF", false, false},
      {"recheck lock fails: nothing written", storage::FileOp::Lock, 1, Routine::SaveEdit,
       " - Can`t Re-Get Record! ", "QRK.DBF", false, false},
      {"memo lock of the save fails: nothing written", storage::FileOp::Lock, 2, Routine::SaveEdit,
       "Values Not Put into DBF!", "QRK.DBT", false, false},
      {"journal write of the save fails: nothing written", storage::FileOp::Write, 1,
       Routine::SaveEdit, "Values Not Put into DBF!", "QRK.DBF", false, false},
      {"memo write of the save fails: nothing named", storage::FileOp::Write, 2, Routine::SaveEdit,
       "Values Not Put into DBF!", "QRK.DBT", false, false},
      {"memo sync of the save fails: record put back", storage::FileOp::Sync, 2, Routine::SaveEdit,
       "Values Not Put into DBF!", "QRK.DBT", false, true},
      {"record sync of the save fails: record put back, not said saved", storage::FileOp::Sync, 3,
       Routine::SaveEdit, "Values Not Put into DBF!", "QRK.DBF", false, true},
      // An append: memo lock 1; the journal's lock 2 and 3 (the settling of a cut-off
      // save) and 4 and 5 (the memo's entry); memo unlock 6; the table's header lock 7.
      {"memo write of the append fails: no record", storage::FileOp::Write, 1, Routine::Append,
       "Values Not Put into DBF !", "QRK.DBT", false, false},
      {"header lock of the append fails: memo only", storage::FileOp::Lock, 7, Routine::Append,
       "Values Not Put into DBF !", "QRK.DBF", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDataSet({{"ABC-1", MemoOf({"first line"})}, {"two", MemoOf({"second"})}});
    app::CloseDataFiles(session);
    StartShell();
    const record::Record shown = Read(1);
    if (c.routine == Routine::SaveEdit || c.routine == Routine::Append) PutMemo("changed\r\n");
    std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
    ScriptReset();
    TestScreen().Clear();
    files.ArmFault(c.op, c.nth, storage::FaultAction::Fail, Status::AccessDenied);
    Status status = Status::Ok;
    switch (c.routine) {
      case Routine::ReadRecord: status = functions::ReadShownRecord(session, 1).status(); break;
      case Routine::ReadMemo: status = functions::ReadShownMemo(session, shown); break;
      case Routine::SaveEdit: {
        const record::SaveResult saved = functions::SaveShownEdit(session, shown, "changed");
        EXPECT_EQ(saved.outcome, record::SaveOutcome::Failed);
        status = saved.status;
        break;
      }
      case Routine::Append: status = functions::StoreNewRecord(session, "new").status(); break;
    }
    files.ClearFaults();
    EXPECT_NE(status, Status::Ok);
    EXPECT_EQ(ScreenText(25, 12, 25), std::string(" ERROR WITH FILE ") + c.file + ".");
    char shownStatus[16];
    std::snprintf(shownStatus, sizeof shownStatus, " Error #%3d.", StatusCode(status));
    EXPECT_EQ(ScreenText(34, 14, 12), shownStatus);
    EXPECT_EQ(ScreenText(26, 16, static_cast<int>(c.message.size())), c.message);
    EXPECT_EQ(ScreenRow(18), std::string(80, ' '));
    EXPECT_EQ(ScriptBells(), 1);
    EXPECT_EQ(Delays(), std::vector<int>{2000});
    EXPECT_EQ(FileBytes(Dbf) != table, c.recordChanged);
    EXPECT_EQ(FileBytes(Dbt) != memo, c.memoChanged);
    // No lock is left behind.
    EXPECT_EQ(session.Table().LockedRecord(), 0u);
    EXPECT_FALSE(session.Memo().HoldsLock());
    EXPECT_FALSE(ScreenHas("Someone changed"));
  }
}

}  // namespace
