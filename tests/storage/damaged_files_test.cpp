// Damaged files: each gives its status at the step where the damage shows, and none
// leaves a handle, a descriptor or an allocation behind.
#include <gtest/gtest.h>

#include <cstring>

#include "storage/memo.h"
#include "storage/engine_alloc.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"

namespace {

struct DamageCase {
  const char* what;
  std::string table;
  std::string memo;
  EngineStatus openTable;  // OpenTable's status
  EngineStatus openMemo;   // OpenMemoFile's status (when the table opened)
  EngineStatus readRecord; // ReadRecord of record 1 (when both opened)
  EngineStatus readMemo;   // ReadMemoText of record 1's MEMOFLD (when it was read)
};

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
      {"sound files", good, goodMemo, 0, 0, 0, 0},
      {"truncated header", good.substr(0, 20), goodMemo, 100, 0, 0, 0},
      {"descriptor list without 0x0D before the records",
       Table([](TableSpec& t) { t.terminator = false; }), goodMemo, 501, 0, 0, 0},
      {"huge header length", hugeHeader, goodMemo, 0, 0, 100, 0},
      {"record length 0", Table([](TableSpec& t) { t.recordLength = 0; }), goodMemo, 501, 0, 0, 0},
      {"memo file of 100 bytes", good, goodMemo.substr(0, 100), 0, 100, 0, 0},
      {"MEMOFLD '   abc    '", Table([](TableSpec& t) { t.records = {QrkRecord("ONE", "   abc    ")}; }),
       goodMemo, 0, 0, 0, 515},
      {"MEMOFLD naming a block past the end",
       Table([](TableSpec& t) { t.records = {QrkRecord("ONE", "9999999999")}; }), goodMemo, 0, 0,
       0, 100},
  };
  TempDir dir;
  MemoLimit = 4096;
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir / "T.DBF", c.table);
    WriteFileBytes(dir / "T.DBT", c.memo);
    const int fds = OpenDescriptorCount();
    const int live = EngineAllocLive();
    TableHandle* table = nullptr;
    MemoHandle* memo = nullptr;
    EXPECT_EQ(OpenTable(dir / "T.DBF", OpenShared, table), c.openTable);
    EXPECT_EQ(table == nullptr, c.openTable != 0);
    if (table != nullptr) {
      EXPECT_EQ(OpenMemoFile(dir / "T.DBT", OpenShared, memo), c.openMemo);
      EXPECT_EQ(memo == nullptr, c.openMemo != 0);
    }
    if (table != nullptr && memo != nullptr) {
      uint8_t rec[83];
      int16_t deleted = 0;
      EXPECT_EQ(ReadRecord(*table, 1, rec, deleted), c.readRecord);
      if (c.readRecord == 0) {
        char type = 0;
        std::string_view block;
        ASSERT_EQ(GetField(*table, "MEMOFLD", rec, type, block), 0);
        std::vector<uint8_t> buffer(4096, 0);
        EXPECT_EQ(ReadMemoText(*memo, buffer.data(), block), c.readMemo);
      }
    }
    if (memo != nullptr) {
      EXPECT_EQ(CloseMemoFile(memo), 0);
    }
    if (table != nullptr) {
      EXPECT_EQ(CloseTable(table), 0);
    }
    EXPECT_EQ(OpenDescriptorCount(), fds);
    EXPECT_EQ(EngineAllocLive(), live);
  }
}

}  // namespace
