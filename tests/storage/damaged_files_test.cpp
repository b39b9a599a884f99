// Damaged files: each gives its status at the step where the damage shows, and none
// leaves a descriptor behind.
#include <gtest/gtest.h>

#include <cstring>

#include "storage/data_set_files.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"

namespace {

using storage::MemoFile;
using storage::Sharing;
using storage::Status;

struct DamageCase {
  const char* what;
  std::string table;
  std::string memo;
  Status openTable;   // Table::Open's status
  Status openMemo;    // MemoFile::Open's status (when the table opened)
  Status readRecord;  // ReadRecord of record 1 (when both opened)
  Status readMemo;    // ReadText of record 1's MEMOFLD (when it was read)
};

constexpr Status Ok = Status::Ok;

std::string Table(void (*change)(TableSpec&)) {
  TableSpec t;
  t.fields = QrkFields();
  t.records = {QrkRecord("ONE", "1")};
  change(t);
  return MakeTable(t);
}

TEST(DamagedFiles, EachGivesItsStatusAndLeavesNothingOpen) {
  MemoSpec memoSpec;
  memoSpec.nextFree = 2;
  memoSpec.memos = {{1, "memo\x1a"}};
  const std::string goodMemo = MakeMemoFile(memoSpec);
  const std::string good = Table([](TableSpec&) {});
  std::string hugeHeader = good;  // records where they were, header length 65535
  hugeHeader[8] = hugeHeader[9] = '\xff';
  const DamageCase cases[] = {
      {"sound files", good, goodMemo, Ok, Ok, Ok, Ok},
      {"truncated header", good.substr(0, 20), goodMemo, Status::ShortRead, Ok, Ok, Ok},
      {"descriptor list without 0x0D before the records",
       Table([](TableSpec& t) { t.terminator = false; }), goodMemo, Status::NotTable, Ok, Ok, Ok},
      {"huge header length", hugeHeader, goodMemo, Ok, Ok, Status::ShortRead, Ok},
      {"record length 0", Table([](TableSpec& t) { t.recordLength = 0; }), goodMemo,
       Status::NotTable, Ok, Ok, Ok},
      {"memo file of 100 bytes", good, goodMemo.substr(0, 100), Ok, Status::ShortRead, Ok, Ok},
      {"MEMOFLD '   abc    '",
       Table([](TableSpec& t) { t.records = {QrkRecord("ONE", "   abc    ")}; }), goodMemo, Ok, Ok,
       Ok, Status::NoField},
      {"MEMOFLD naming a block past the end",
       Table([](TableSpec& t) { t.records = {QrkRecord("ONE", "9999999999")}; }), goodMemo, Ok, Ok,
       Ok, Status::ShortRead},
  };
  TempDir dir;
  storage::FileSystem files;
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir / "T.DBF", c.table);
    WriteFileBytes(dir / "T.DBT", c.memo);
    const int fds = OpenDescriptorCount();
    {
      storage::Result<storage::Table> table =
          storage::Table::Open(files, dir / "T.DBF", Sharing::Shared);
      EXPECT_EQ(table.status(), c.openTable);
      storage::Result<MemoFile> memo =
          table ? MemoFile::Open(files, dir / "T.DBT", Sharing::Shared) : Status::NotTable;
      if (table) {
        EXPECT_EQ(memo.status(), c.openMemo);
      }
      if (table && memo) {
        Bytes rec(83);
        EXPECT_EQ(table->ReadRecord(1, rec), c.readRecord);
        if (c.readRecord == Ok) {
          const storage::Result<storage::FieldText> block = table->GetField("MEMOFLD", rec);
          ASSERT_TRUE(block.ok());
          Bytes buffer(storage::MemoBufferSize, 0);
          EXPECT_EQ(memo->ReadText(block->text, buffer), c.readMemo);
        }
        EXPECT_EQ(memo->Close(), Ok);
      }
      if (table) {
        EXPECT_EQ(table->Close(), Ok);
      }
    }
    EXPECT_EQ(OpenDescriptorCount(), fds);
  }
}

}  // namespace
