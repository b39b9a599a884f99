// qrkdb's library: an empty data set as init makes it, and the problems check reports.
#include <gtest/gtest.h>

#include <ctime>

#include "storage/memo_file.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/data_set_names.h"
#include "tools/data_set.h"

namespace {

using storage::FileOp;
using storage::Status;

TEST(InitDataSet, MakesTheEmptyFiles) {
  TempDir dir;
  storage::FileSystem files;
  std::string message;
  ASSERT_EQ(InitDataSet(files, dir.path, message), Status::Ok) << message;
  const std::string dbf = ReadFileBytes(dir / Dbf);
  ASSERT_EQ(dbf.size(), 98u);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  EXPECT_EQ(static_cast<uint8_t>(dbf[0]), 0x83);
  EXPECT_EQ(static_cast<uint8_t>(dbf[1]), local.tm_year % 256);
  EXPECT_EQ(dbf[2], local.tm_mon + 1);
  EXPECT_EQ(dbf[3], local.tm_mday);
  EXPECT_EQ(dbf.substr(4, 8), std::string("\0\0\0\0\x61\0\x53\0", 8));
  EXPECT_EQ(dbf.substr(12, 20), std::string(20, '\0'));
  EXPECT_EQ(dbf.substr(32, 12), std::string("MODEL\0\0\0\0\0\0C", 12));
  EXPECT_EQ(dbf[48], 72);
  EXPECT_EQ(dbf.substr(64, 12), std::string("MEMOFLD\0\0\0\0M", 12));
  EXPECT_EQ(dbf[80], 10);
  EXPECT_EQ(dbf.substr(96), "\x0d\x1a");
  const std::string dbt = ReadFileBytes(dir / Dbt);
  ASSERT_EQ(dbt.size(), 513u);
  EXPECT_EQ(dbt[0], 1);
  EXPECT_EQ(dbt[512], '\x1a');

  storage::Result<storage::Table> t =
      storage::Table::Open(files, dir / Dbf, storage::Sharing::Shared);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->Count(), 0u);
  EXPECT_EQ(t->Close(), Status::Ok);
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckDataSet(files, dir / Dbf, dir / Dbt, problems));
  EXPECT_TRUE(problems.empty());
}

TEST(InitDataSet, NeverOverwrites) {
  for (const std::string& existing : {Dbf, Dbt}) {
    SCOPED_TRACE(existing);
    TempDir dir;
    storage::FileSystem files;
    WriteFileBytes(dir / existing, "precious");
    std::string message;
    EXPECT_EQ(InitDataSet(files, dir.path, message), Status::FileExists);
    EXPECT_NE(message.find("already exists"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(dir / existing), "precious");
    const std::string& other = existing == Dbf ? Dbt : Dbf;
    EXPECT_FALSE(files.Exists(dir / other));
  }
}

TEST(InitDataSet, FailedStepRemovesWhatItMade) {
  struct FailCase {
    const char* what;
    FileOp op;
    int nth;
  };
  const FailCase cases[] = {
      {"the table, after the memo file", FileOp::Write, 2},
      {"the memo file's first close", FileOp::Close, 1},
      {"the memo file's close after its block 0", FileOp::Close, 2},
      {"the table's close", FileOp::Close, 3},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    storage::FileSystem files;
    files.ArmFault(c.op, c.nth, storage::FaultAction::Fail, Status::ShortWrite);
    std::string message;
    EXPECT_EQ(InitDataSet(files, dir.path, message), Status::ShortWrite);
    EXPECT_NE(message.find("(Error #101)"), std::string::npos) << message;
    files.ClearFaults();
    EXPECT_FALSE(files.Exists(dir / Dbf));
    EXPECT_FALSE(files.Exists(dir / Dbt));
  }
}

// Data sets with one fault each, and the line check reports for it.
struct CheckCase {
  const char* what;
  TableSpec table;
  MemoSpec memo;
  std::vector<std::string> problems;  // a piece of each expected line, in order
};

TableSpec Qrk(std::vector<std::string> records) {
  TableSpec t;
  t.fields = QrkFields();
  t.records = std::move(records);
  return t;
}

MemoSpec Memo(int32_t nextFree, std::vector<std::pair<int, std::string>> memos) {
  MemoSpec m;
  m.nextFree = nextFree;
  m.memos = std::move(memos);
  return m;
}

TEST(CheckDataSet, ReportsEachProblem) {
  const std::string long600 = std::string(600, 'x') + "\x1a";  // blocks 1 and 2
  TableSpec badVersion = Qrk({});
  badVersion.version = 0x04;
  TableSpec shortFile = Qrk({QrkRecord("A", "1")});
  shortFile.count = 3;
  TableSpec otherLayout;
  otherLayout.fields = {{"MODEL", 'C', 50}, {"MEMOFLD", 'M', 10}};
  const CheckCase cases[] = {
      {"sound",
       Qrk({QrkRecord("A", "1"), QrkRecord("B", "3")}),
       Memo(4, {{1, long600}, {3, "b\x1a"}}),
       {}},
      {"foreign memos with two end bytes",
       Qrk({QrkRecord("A", "1"), QrkRecord("B", "2")}),
       Memo(3, {{1, "a\x1a\x1a"}, {2, "b\x1a\x1a"}}),
       {}},
      {"version", badVersion, Memo(1, {}), {"not a dBASE III table"}},
      {"layout", otherLayout, Memo(1, {}), {"fields do not fit"}},
      {"count beyond the file",
       shortFile,
       Memo(2, {{1, "a\x1a"}}),
       {"header counts 3 records but the file holds only 1"}},
      {"block text",
       Qrk({QrkRecord("A", "   abc    ")}),
       Memo(1, {}),
       {"record 1: MEMOFLD '   abc    ' is not a block number"}},
      {"signed block text", Qrk({QrkRecord("A", "-1")}), Memo(1, {}), {"is not a block number"}},
      {"block past the next free block",
       Qrk({QrkRecord("A", "5")}),
       Memo(2, {{1, "a\x1a"}}),
       {"record 1: memo block 5 is at or past the next free block 2"}},
      {"memo without its end byte",
       Qrk({QrkRecord("A", "1")}),
       Memo(3, {{1, "abc"}}),
       {"record 1: memo at block 1 has no end byte"}},
      {"two records, one memo",
       Qrk({QrkRecord("A", "1"), QrkRecord("B", "1")}),
       Memo(2, {{1, "a\x1a"}}),
       {"records 1 and 2: memos overlap"}},
      {"memo running into the next",
       Qrk({QrkRecord("A", "1"), QrkRecord("B", "2")}),
       Memo(4, {{1, long600}, {2, "b\x1a"}}),
       {"records 1 and 2: memos overlap (blocks 1-2 and 2-2)"}},
      {"next free block inside the last memo",
       Qrk({QrkRecord("A", "1")}),
       Memo(2, {{1, long600}}),
       {"next free block 2 is before the end of the last memo (block 2)"}},
      {"next free block 0", Qrk({}), Memo(0, {}), {"next free block 0 is below 1"}},
      {"deletion flag",
       Qrk({QrkRecord("A", "1", '?')}),
       Memo(2, {{1, "a\x1a"}}),
       {"record 1: deletion flag 0x3F"}},
      {"marked records are not checked", Qrk({QrkRecord("A", "abc", '*')}), Memo(1, {}), {}},
      {"several at once",
       Qrk({QrkRecord("A", "x"), QrkRecord("B", "7")}),
       Memo(1, {}),
       {"record 1:", "record 2:"}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFileBytes(dir / Dbf, MakeTable(c.table));
    WriteFileBytes(dir / Dbt, MakeMemoFile(c.memo));
    storage::FileSystem files;
    std::vector<std::string> problems;
    EXPECT_EQ(CheckDataSet(files, dir / Dbf, dir / Dbt, problems), c.problems.empty());
    EXPECT_EQ(files.Calls(FileOp::Write), 0);
    ASSERT_EQ(problems.size(), c.problems.size()) << (problems.empty() ? "" : problems[0]);
    for (size_t i = 0; i < problems.size(); ++i) {
      EXPECT_NE(problems[i].find(c.problems[i]), std::string::npos) << problems[i];
    }
  }
}

TEST(CheckDataSet, MissingFiles) {
  TempDir dir;
  storage::FileSystem files;
  std::vector<std::string> problems;
  EXPECT_FALSE(CheckDataSet(files, dir / Dbf, dir / Dbt, problems));
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[0].find("QRK.DBF: cannot be opened (Error #2)"), std::string::npos);
  EXPECT_NE(problems[1].find("QRK.DBT: cannot be opened (Error #2)"), std::string::npos);
}

TEST(DumpDataSet, ListsRecordsAndMemoLengths) {
  TempDir dir;
  storage::FileSystem files;
  std::string message;
  ASSERT_EQ(InitDataSet(files, dir.path, message), Status::Ok);
  ASSERT_EQ(FillDataSet(files, dir.path, 1, 3, 600), Status::Ok);
  std::vector<DumpEntry> entries;
  ASSERT_EQ(DumpDataSet(files, dir / Dbf, dir / Dbt, entries), Status::Ok);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].number, 3u);
  EXPECT_EQ(entries[2].flag, ' ');
  EXPECT_EQ(entries[2].model, GeneratedModel(3));
  EXPECT_EQ(entries[2].block, "         5");
  EXPECT_EQ(entries[2].memoLength, 600);
  std::string text;
  ASSERT_EQ(ReadMemoOfRecord(files, dir / Dbf, dir / Dbt, 2, text), Status::Ok);
  EXPECT_EQ(text, GeneratedMemo(2, 600));
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

}  // namespace
