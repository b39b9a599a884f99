// Opening and closing tables: version bytes, layouts the engine must refuse, the name
// index and its hash methods, and the header write-back.
#include <gtest/gtest.h>

#include "storage/engine_alloc.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"

namespace {

struct OpenCase {
  const char* what;
  TableSpec spec;
  EngineStatus expected;
};

std::vector<FieldSpec> ManyFields(int n) {
  std::vector<FieldSpec> f;
  for (int i = 0; i < n; ++i) f.push_back({"F" + std::to_string(i), 'C', 1});
  return f;
}

// n names whose characters sum to 144 + k: under method 7 they all differ modulo 127, so
// up to 127 fields fit the index without a collision.
std::vector<FieldSpec> SpreadFields(int n) {
  std::vector<FieldSpec> f;
  for (int k = 0; k < n; ++k) {
    std::string name = {static_cast<char>(48 + k / 3), static_cast<char>(48 + (k + 1) / 3),
                        static_cast<char>(48 + (k + 2) / 3)};
    f.push_back({name, 'C', 1});
  }
  return f;
}

TableSpec With(void (*change)(TableSpec&)) {
  TableSpec t;
  t.fields = QrkFields();
  t.records = {QrkRecord("A", "1")};
  change(t);
  return t;
}

TEST(OpenTable, VersionsAndLayouts) {
  const OpenCase cases[] = {
      {"version 0x03", With([](TableSpec& t) { t.version = 0x03; }), 0},
      {"version 0x83", With([](TableSpec&) {}), 0},
      {"version 0x04", With([](TableSpec& t) { t.version = 0x04; }), 501},
      {"version 0xF5", With([](TableSpec& t) { t.version = 0xF5; }), 501},
      {"no terminator, ends at the end of the file",
       With([](TableSpec& t) { t.terminator = false; t.records.clear(); t.tail = ""; t.count = 0; }), 0},
      {"negative record count", With([](TableSpec& t) { t.count = -5; }), 501},
      {"header length shorter than its descriptors", With([](TableSpec& t) { t.headerLength = 96; }), 501},
      {"record length 0", With([](TableSpec& t) { t.recordLength = 0; }), 501},
      {"a field runs past the record", With([](TableSpec& t) { t.recordLength = 82; }), 501},
      {"record length longer than the fields", With([](TableSpec& t) { t.recordLength = 90; }), 0},
      {"no fields", With([](TableSpec& t) { t.fields.clear(); t.recordLength = 1; t.records.clear(); }), 501},
      {"127 fields", With([](TableSpec& t) { t.fields = SpreadFields(127); t.records.clear(); }), 0},
      {"128 fields", With([](TableSpec& t) { t.fields = SpreadFields(128); t.records.clear(); }), 501},
      {"127 fields that need more than 40 overflow cells",
       With([](TableSpec& t) { t.fields = ManyFields(127); t.records.clear(); }), 501},
  };
  TempDir dir;
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir / "T.DBF", MakeTable(c.spec));
    const int fds = OpenDescriptorCount();
    const int live = EngineAllocLive();
    TableHandle* t = reinterpret_cast<TableHandle*>(1);
    EXPECT_EQ(OpenTable(dir / "T.DBF", OpenShared, t), c.expected);
    if (c.expected == 0) {
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->status, 505);
      EXPECT_EQ(CloseTable(t), 0);
    }
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(OpenDescriptorCount(), fds);
    EXPECT_EQ(EngineAllocLive(), live);
  }
}

TEST(OpenTable, MissingFileAndBadArguments) {
  TempDir dir;
  TableHandle* t = nullptr;
  EXPECT_EQ(OpenTable(dir / "NONE.DBF", OpenShared, t), 2);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(OpenTable(dir / "no/such/dir/T.DBF", OpenShared, t), 3);
  WriteFileBytes(dir / "T.DBF", MakeTable(With([](TableSpec&) {})));
  EXPECT_EQ(OpenTable(dir / "T.DBF", 3, t), StatusBadOpenMode);
  EXPECT_EQ(OpenTable(dir / "T.DBF", -1, t), StatusBadOpenMode);
  EXPECT_EQ(t, nullptr);
  WriteFileBytes(dir / "SHORT.DBF", MakeTable(With([](TableSpec&) {})).substr(0, 20));
  EXPECT_EQ(OpenTable(dir / "SHORT.DBF", OpenShared, t), 100);
  EXPECT_EQ(t, nullptr);
}

TEST(OpenTable, NoHeapLeavesNothing) {
  TempDir dir;
  WriteFileBytes(dir / "T.DBF", MakeTable(With([](TableSpec&) {})));
  // The handle, then the field table, then the offset table.
  for (int nth = 1; nth <= 3; ++nth) {
    SCOPED_TRACE(nth);
    const int fds = OpenDescriptorCount();
    const int live = EngineAllocLive();
    AllocFaultArm(nth, false);
    TableHandle* t = nullptr;
    EXPECT_EQ(OpenTable(dir / "T.DBF", OpenShared, t), 514);
    AllocFaultClear();
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(OpenDescriptorCount(), fds);
    EXPECT_EQ(EngineAllocLive(), live);
  }
}

TEST(OpenTable, HandleFieldsAfterOpen) {
  TempDir dir;
  WriteFileBytes(dir / "T.DBF", MakeTable(With([](TableSpec&) {})));
  const std::pair<int, uint8_t> modes[] = {{0, 1}, {1, 32}, {2, 64}};
  for (auto [mode, flag] : modes) {
    TableHandle* t = nullptr;
    ASSERT_EQ(OpenTable(dir / "T.DBF", mode, t), 0);
    EXPECT_EQ(t->openMode, flag);
    EXPECT_EQ(t->recordCount, 1);
    EXPECT_EQ(t->lastRecord, 0);
    EXPECT_EQ(t->lockFlags, 0);
    EXPECT_FALSE(t->headerDirty);
    EXPECT_EQ(TableHeaderLength(*t), 97);
    EXPECT_EQ(TableRecordLength(*t), 83);
    EXPECT_EQ(t->fieldCount, 2);
    EXPECT_EQ(t->fieldOffsets[0], 1);
    EXPECT_EQ(t->fieldOffsets[1], 73);
    EXPECT_EQ(CloseTable(t), 0);
  }
}

// Sums of the hash methods worked out by hand, remainder 127 with the sign of the sum.
TEST(FieldNameHash, HandComputedValues) {
  struct HashCase {
    int method;
    const char* name;
    int16_t remainder;
  };
  const HashCase cases[] = {
      // 77+256*79 + 68+256*69 + 76 = 38109 -> -27427 as 16 bits -> -122
      {1, "MODEL", -122},
      // 57636 -> -7900 as 16 bits -> -26
      {1, "MEMOFLD", -26},
      // 10*(65-47) = 180 -> 53
      {2, "A", 53},
      // 10*30 + 9*32 = 588 = 4*127 + 80
      {2, "MO", 80},
      // D(1) = 'M'+'O'*256+'D'*65536+'E'*2^24 = 1162104653, D(5) = 'L' = 76, S(9) = 0
      // 1162104729 = 127 * 9150430 + 119
      {3, "MODEL", 119},
      // D(1) = 1162104653, D(7) = 0, S(5) = 76: the same sum
      {4, "MODEL", 119},
      // D(1) of "ZZZZ" is 0x5A5A5A5A; twice that wraps to a negative 32-bit sum:
      // 3031741620 - 2^32 = -1263225676 = -(127 * 9946658 + 110)
      {3, "ZZZZZZZZ", -110},
      // (65-47)*47 = 846 -> 846 - 6*127 = 84
      {5, "A", 84},
      // (65-47)*5 = 90
      {6, "A", 90},
      // 65+47 = 112
      {7, "A", 112},
      // 65*47 = 3055 = 24*127 + 7
      {8, "A", 7},
      // below '/' the terms are negative: (32-47)*47 = -705 -> -705 + 5*127 = -70
      {5, " ", -70},
      // names are cut to 10: the 11th character changes nothing
      {8, "ABCDEFGHIJK", FieldNameHash(8, "ABCDEFGHIJ")},
  };
  for (const HashCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " method " + std::to_string(c.method));
    EXPECT_EQ(FieldNameHash(c.method, c.name), c.remainder);
  }
}

TEST(FindField, QrkTableUsesMethodOneWithoutCollision) {
  TempDir dir;
  WriteFileBytes(dir / "T.DBF", MakeTable(With([](TableSpec&) {})));
  TableHandle* t = nullptr;
  ASSERT_EQ(OpenTable(dir / "T.DBF", OpenShared, t), 0);
  EXPECT_EQ(t->hashMethod, 1);
  EXPECT_EQ(t->fieldIndex[122], 1);
  EXPECT_EQ(t->fieldIndex[26], 2);
  for (int i = 127; i < FieldIndexCells; ++i) EXPECT_EQ(t->fieldIndex[i], 0);

  struct LookCase {
    const char* name;
    EngineStatus status;
    uint16_t number;
  };
  const LookCase cases[] = {
      {"MODEL", 0, 1}, {"model", 0, 1}, {"MeMoFlD", 0, 2}, {"MEMOFLDXXXXX", 515, 0},
      {"MODE", 515, 0}, {"", 515, 0},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.name);
    FieldInfo info{'?', 9, 9, 9, 9};
    EXPECT_EQ(FindField(*t, c.name, info), c.status);
    EXPECT_EQ(info.number, c.number);
    if (c.status == 515) {
      EXPECT_EQ(info.length, 9);  // untouched
    }
  }
  FieldInfo info{};
  ASSERT_EQ(FindField(*t, "memofld", info), 0);
  EXPECT_EQ(info.type, 'M');
  EXPECT_EQ(info.length, 10);
  EXPECT_EQ(info.offset, 73);
  EXPECT_EQ(CloseTable(t), 0);
}

TEST(FindField, NamesCutToTenAndStoredCaseMatters) {
  TempDir dir;
  TableSpec spec;
  // An 11-byte stored name keeps 10; a lower-case stored name can never be found.
  spec.fields = {{"ABCDEFGHIJK", 'C', 3}, {"lower", 'C', 2}, {"NUM", 'N', 5, 2}, {"DATE", 'D', 8, 4}};
  WriteFileBytes(dir / "T.DBF", MakeTable(spec));
  TableHandle* t = nullptr;
  ASSERT_EQ(OpenTable(dir / "T.DBF", OpenUnshared, t), 0);
  FieldInfo info{};
  EXPECT_EQ(FindField(*t, "abcdefghijXYZ", info), 0);
  EXPECT_EQ(info.number, 1);
  EXPECT_EQ(FindField(*t, "lower", info), 515);
  EXPECT_EQ(FindField(*t, "LOWER", info), 515);
  ASSERT_EQ(FindField(*t, "num", info), 0);
  EXPECT_EQ(info.decimals, 2);
  ASSERT_EQ(FindField(*t, "DATE", info), 0);
  EXPECT_EQ(info.decimals, 0);  // only 'N' keeps its decimal count
  EXPECT_EQ(info.offset, 1 + 3 + 2 + 5);
  EXPECT_EQ(CloseTable(t), 0);
}

// Many fields force collisions whatever the method: every field must still be found
// through the overflow chains, and a table the index cannot hold is refused.
TEST(FindField, CollisionsThroughOverflowChains) {
  TempDir dir;
  TableSpec spec;
  // "F0".."F109": the best method (2) has 16 collisions in 32 overflow cells.
  spec.fields = ManyFields(110);
  WriteFileBytes(dir / "T.DBF", MakeTable(spec));
  TableHandle* t = nullptr;
  ASSERT_EQ(OpenTable(dir / "T.DBF", OpenUnshared, t), 0);
  int chains = 0;
  for (int b = 0; b < FieldIndexBuckets; ++b) chains += t->fieldIndex[b] >= 128;
  EXPECT_GT(chains, 0);
  for (int i = 0; i < 110; ++i) {
    FieldInfo info{};
    std::string name = "f" + std::to_string(i);
    ASSERT_EQ(FindField(*t, name, info), 0) << name;
    EXPECT_EQ(info.number, i + 1);
  }
  FieldInfo info{};
  EXPECT_EQ(FindField(*t, "F110", info), 515);
  EXPECT_EQ(t->hashMethod, 2);
  EXPECT_EQ(CloseTable(t), 0);

  // Equal names share one bucket under every method: 41 of them need 41 overflow cells.
  TableSpec same;
  for (int i = 0; i < 41; ++i) same.fields.push_back({"SAME", 'C', 1});
  WriteFileBytes(dir / "S.DBF", MakeTable(same));
  EXPECT_EQ(OpenTable(dir / "S.DBF", OpenUnshared, t), 501);
  same.fields.resize(39);  // 38 collisions in one bucket: 39 overflow cells
  WriteFileBytes(dir / "S.DBF", MakeTable(same));
  ASSERT_EQ(OpenTable(dir / "S.DBF", OpenUnshared, t), 0);
  EXPECT_EQ(CloseTable(t), 0);
}

TEST(CloseTable, HeaderWrittenBackOnlyAfterAWrite) {
  TempDir dir;
  const std::string bytes = MakeTable(With([](TableSpec&) {}));
  WriteFileBytes(dir / "T.DBF", bytes);
  TableHandle* t = nullptr;
  ASSERT_EQ(OpenTable(dir / "T.DBF", OpenShared, t), 0);
  uint8_t rec[83];
  int16_t del = 0;
  ASSERT_EQ(ReadRecord(*t, 1, rec, del), 0);
  const int writes = FileCallCount(FileOp::Write);
  EXPECT_EQ(CloseTable(t), 0);
  EXPECT_EQ(FileCallCount(FileOp::Write), writes);

  ASSERT_EQ(OpenTable(dir / "T.DBF", OpenShared, t), 0);
  ASSERT_EQ(WriteRecord(*t, 1, rec), 0);
  EXPECT_TRUE(t->headerDirty);
  // A failed header write leaves the handle open for another try.
  FileFaultArm(FileOp::Write, 1, FaultAction::Fail, 101);
  EXPECT_EQ(CloseTable(t), 101);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->status, 505);
  const int before = FileCallCount(FileOp::Write);
  EXPECT_EQ(CloseTable(t), 0);
  EXPECT_EQ(FileCallCount(FileOp::Write), before + 1);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(ReadFileBytes(dir / "T.DBF"), bytes);
  FileFaultClear();

  TableHandle closed{};
  TableHandle* p = &closed;
  EXPECT_EQ(CloseTable(p), 506);
  EXPECT_EQ(WriteTableHeader(closed), 506);
}

}  // namespace
