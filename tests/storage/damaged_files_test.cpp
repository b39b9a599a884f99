// Damaged files: each gives its status at the step where the damage shows, changes no
// byte of either file, and leaves no descriptor behind. A table whose file does not hold
// what its header says is refused at the open, before anything could be written to it.
#include <gtest/gtest.h>

#include <cstring>

#include "storage/data_set_files.h"
#include "storage/memo_file.h"
#include "storage/posix_file_system.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"

namespace {

using storage::MemoFile;
using storage::Sharing;
using storage::Status;

// A row's statuses are checked in order, and only up to the first step that fails; the ones after
// it are never compared. The truncated header row expects ShortRead from the table's open, so its
// three Ok values are just filler.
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

// A table of 20 records, all naming the memo at block 1, changed as the case needs.
std::string Table(void (*change)(TableSpec&)) {
  // The change runs after the 20 records are in place, so a case can replace records[0] as well as
  // set lengths or the count. Being a plain function pointer, it takes only lambdas without
  // captures.
  TableSpec t;
  t.fields = QrkFields();
  for (int i = 1; i <= 20; ++i) t.records.push_back(QrkRecord("R" + std::to_string(i), "1"));
  change(t);
  return MakeTable(t);
}

// Patches the two length bytes, low byte first, and moves nothing else: 200 becomes 0xC8 0x00
// while the records still start at byte 97. Setting TableSpec::headerLength instead makes
// MakeTable pad the file to match.
std::string WithHeaderLength(std::string table, uint16_t length) {
  table[8] = static_cast<char>(length & 0xFF);
  table[9] = static_cast<char>(length >> 8);
  return table;
}

TEST(DamagedFiles, EachGivesItsStatusAndLeavesNothingOpen) {
  MemoSpec memoSpec;
  // Block 1 holds the only memo, so block 2 is the next free one. The file is 512 + 5 = 517 bytes
  // long.
  memoSpec.nextFree = 2;
  memoSpec.memos = {{1, "memo\x1a"}};
  const std::string goodMemo = MakeMemoFile(memoSpec);
  const std::string good = Table([](TableSpec&) {});
  // The header is 32 + 2 * 32 + 1 = 97 bytes and a record 1 + 72 + 10 = 83, which gives 1757; the
  // 0x1A tail follows. Cutting at records - 83 leaves 19 whole records under a count of 20.
  const size_t records = 97 + 20 * 83;  // where the records end
  const Status NotTable = Status::NotTable;
  const DamageCase cases[] = {
      {"sound files", good, goodMemo, Ok, Ok, Ok, Ok},
      {"header padded with zeros to 128 bytes", Table([](TableSpec& t) { t.headerLength = 128; }),
       goodMemo, Ok, Ok, Ok, Ok},
      {"padded header with a byte that is not zero",
       [] {
         std::string t = Table([](TableSpec& s) { s.headerLength = 128; });
         // The 0x0D is byte 96, so the padding runs from 97 to 127 and byte 120 lies inside it.
         t[120] = 'x';
         return t;
       }(),
       goodMemo, NotTable, Ok, Ok, Ok},
      {"truncated header", good.substr(0, 20), goodMemo, Status::ShortRead, Ok, Ok, Ok},
      {"descriptor list without 0x0D before the records",
       Table([](TableSpec& t) { t.terminator = false; }), goodMemo, NotTable, Ok, Ok, Ok},
      {"cut to 96 bytes, the 0x0D missing", good.substr(0, 96), goodMemo, NotTable, Ok, Ok, Ok},
      {"count 25 of 20 records", Table([](TableSpec& t) { t.count = 25; }), goodMemo, NotTable, Ok,
       Ok, Ok},
      {"cut between records", good.substr(0, records - 83), goodMemo, NotTable, Ok, Ok, Ok},
      {"cut inside a record", good.substr(0, records - 40), goodMemo, NotTable, Ok, Ok, Ok},
      {"header length 98", WithHeaderLength(good, 98), goodMemo, NotTable, Ok, Ok, Ok},
      {"header length 200", WithHeaderLength(good, 200), goodMemo, NotTable, Ok, Ok, Ok},
      {"header length 65535", WithHeaderLength(good, 65535), goodMemo, NotTable, Ok, Ok, Ok},
      {"record length 0", Table([](TableSpec& t) { t.recordLength = 0; }), goodMemo, NotTable, Ok,
       Ok, Ok},
      {"memo file of 100 bytes", good, goodMemo.substr(0, 100), Ok, Status::ShortRead, Ok, Ok},
      {"MEMOFLD '   abc    '",
       Table([](TableSpec& t) { t.records[0] = QrkRecord("ONE", "   abc    "); }), goodMemo, Ok, Ok,
       Ok, Status::NoField},
      {"MEMOFLD naming a block past the end",
       Table([](TableSpec& t) { t.records[0] = QrkRecord("ONE", "9999999999"); }), goodMemo, Ok, Ok,
       Ok, Status::ShortRead},
  };
  TempDir dir;
  storage::PosixFileSystem files;
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files are truncated and written anew, so no case sees the bytes of the one before.
    WriteFileBytes(dir / "QRK.DBF", c.table);
    WriteFileBytes(dir / "QRK.DBT", c.memo);
    const int fds = OpenDescriptorCount();
    const std::string tableBefore = ReadFileBytes(dir / "QRK.DBF");
    const std::string memoBefore = ReadFileBytes(dir / "QRK.DBT");
    {
      // The inner scope destroys both results before the descriptors are counted again.
      storage::Result<storage::Table> table =
          storage::Table::Open(files, dir / "QRK.DBF", Sharing::Shared);
      EXPECT_EQ(table.status(), c.openTable);
      // Without a table the memo file is not opened; this NotTable only fills the result and is
      // not compared.
      storage::Result<MemoFile> memo =
          table ? MemoFile::Open(files, dir / "QRK.DBT", Sharing::Shared) : Status::NotTable;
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
          // ReadText gets the field's text, not a number, so both "   abc    " and a block far
          // past the 517 bytes reach it unchanged.
          EXPECT_EQ(memo->ReadText(block->text, buffer), c.readMemo);
        }
        EXPECT_EQ(memo->Close(), Ok);
      }
      if (table) {
        EXPECT_EQ(table->Close(), Ok);
      }
    }
    EXPECT_EQ(OpenDescriptorCount(), fds);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the binary contents.
    EXPECT_TRUE(ReadFileBytes(dir / "QRK.DBF") == tableBefore);
    EXPECT_TRUE(ReadFileBytes(dir / "QRK.DBT") == memoBefore);
  }
}

}  // namespace
