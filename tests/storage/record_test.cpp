// Record and field access: ranges, the end-of-file bytes, removal, field widths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "storage/engine_alloc.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"

namespace {

class Records : public testing::Test {
 protected:
  // A table of the application's layout with the given models (memo blocks 1, 2, ...).
  void Make(const std::vector<std::string>& models, int mode = OpenShared) {
    TableSpec spec;
    spec.fields = QrkFields();
    for (size_t i = 0; i < models.size(); ++i) {
      spec.records.push_back(QrkRecord(models[i], std::to_string(i + 1)));
    }
    WriteFileBytes(Path(), MakeTable(spec));
    ASSERT_EQ(OpenTable(Path(), mode, table), 0);
  }
  void TearDown() override {
    FileFaultClear();
    AllocFaultClear();
    if (table != nullptr) {
      EXPECT_EQ(CloseTable(table), 0);
    }
  }
  std::string Path() const { return dir / "T.DBF"; }
  std::string Model(int n) {
    uint8_t rec[83];
    int16_t del = 0;
    EXPECT_EQ(ReadRecord(*table, n, rec, del), 0);
    return std::string(reinterpret_cast<char*>(rec) + 1, 72).substr(0, 8);
  }
  TempDir dir;
  TableHandle* table = nullptr;
};

TEST_F(Records, ReadRangeAndDeletionState) {
  TableSpec spec;
  spec.fields = QrkFields();
  spec.records = {QrkRecord("LIVE", "1"), QrkRecord("GONE", "2", '*'), QrkRecord("ODD", "3", 'x')};
  WriteFileBytes(Path(), MakeTable(spec));
  ASSERT_EQ(OpenTable(Path(), OpenShared, table), 0);

  struct ReadCase {
    RecordNumber n;
    EngineStatus status;
    int16_t deleted;
  };
  const ReadCase cases[] = {
      {1, 0, 0}, {2, 0, 1}, {3, 0, -1},
      {0, 502, -1}, {4, 502, -1}, {-1, 502, -1}, {1.5, 502, -1}, {2.999, 502, -1},
      {1e300, 502, -1}, {std::nan(""), 502, -1},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.n);
    uint8_t rec[84];
    std::memset(rec, 0x55, sizeof rec);
    int16_t del = 7;
    EXPECT_EQ(ReadRecord(*table, c.n, rec, del), c.status);
    EXPECT_EQ(del, c.deleted);
    EXPECT_EQ(rec[83], 0x55);  // never past the record length
    if (c.status == 502) {
      for (int i = 0; i < 83; ++i) ASSERT_EQ(rec[i], 0);
    }
  }
  EXPECT_EQ(table->lastRecord, 3);
}

TEST_F(Records, ReadPastTheEndOfTheFile) {
  TableSpec spec;
  spec.fields = QrkFields();
  spec.records = {QrkRecord("ONE", "1")};
  spec.count = 3;  // the header claims more than the file holds
  spec.tail = "";
  WriteFileBytes(Path(), MakeTable(spec));
  ASSERT_EQ(OpenTable(Path(), OpenShared, table), 0);
  uint8_t rec[83];
  int16_t del = 0;
  EXPECT_EQ(ReadRecord(*table, 2, rec, del), 100);
}

TEST_F(Records, WriteRangeAndCountPlusOne) {
  Make({"A", "B"});
  uint8_t rec[83];
  std::memset(rec, ' ', sizeof rec);
  const RecordNumber refused[] = {0, 4, 1.25, -3};
  for (RecordNumber n : refused) EXPECT_EQ(WriteRecord(*table, n, rec), 502) << n;
  EXPECT_FALSE(table->headerDirty);
  EXPECT_EQ(WriteRecord(*table, 3, rec), 0);
  EXPECT_EQ(table->recordCount, 2);
  EXPECT_TRUE(table->headerDirty);
  EXPECT_EQ(table->lastRecord, 3);
  int16_t del = 0;
  EXPECT_EQ(ReadRecord(*table, 3, rec, del), 502);
}

TEST_F(Records, AppendOnEmptyTableWritesFiveEndMarks) {
  Make({});
  uint8_t rec[83];
  std::memcpy(rec, QrkRecord("NEW", "1").data(), 83);
  ASSERT_EQ(AppendRecord(*table, rec), 0);
  EXPECT_EQ(table->recordCount, 1);
  ASSERT_EQ(AppendRecord(*table, rec), 0);
  EXPECT_EQ(table->recordCount, 2);
  const std::string file = ReadFileBytes(Path());
  ASSERT_EQ(file.size(), 97u + 2 * 83 + 5);
  EXPECT_EQ(file.substr(97 + 166), std::string(5, '\x1a'));
  EXPECT_EQ(file[4], 2);
  EXPECT_EQ(file.substr(97, 83), QrkRecord("NEW", "1"));
}

TEST_F(Records, FailedAppendCountsNothing) {
  Make({"A"});
  uint8_t rec[83];
  std::memcpy(rec, QrkRecord("NEW", "2").data(), 83);
  // The record, the end marks, the header: each failing leaves the count at 1.
  for (int nth = 1; nth <= 3; ++nth) {
    SCOPED_TRACE(nth);
    FileFaultArm(FileOp::Write, nth, FaultAction::Fail, 101);
    EXPECT_EQ(AppendRecord(*table, rec), 101);
    FileFaultClear();
    EXPECT_EQ(table->recordCount, 1);
    EXPECT_EQ(ReadFileBytes(Path())[4], 1);
  }
  ASSERT_EQ(AppendRecord(*table, rec), 0);
  EXPECT_EQ(table->recordCount, 2);
  EXPECT_EQ(Model(2), "NEW     ");
}

TEST_F(Records, MarkDeleted) {
  Make({"A", "B"});
  EXPECT_EQ(MarkDeleted(*table, 2), 0);
  EXPECT_EQ(ReadFileBytes(Path())[97 + 83], '*');
  const std::string before = ReadFileBytes(Path());
  const RecordNumber refused[] = {0, 3, 1.5};
  for (RecordNumber n : refused) EXPECT_EQ(MarkDeleted(*table, n), 502) << n;
  AllocFaultArm(1, false);
  EXPECT_EQ(MarkDeleted(*table, 1), 514);
  EXPECT_EQ(ReadFileBytes(Path()), before);
}

TEST_F(Records, RemoveCases) {
  struct RemoveCase {
    const char* what;
    int count;
    RecordNumber n;
    EngineStatus status;
    std::vector<std::string> after;  // models left, in order
    bool cut;                        // the file ends one 0x1A after the last record
  };
  const RemoveCase cases[] = {
      {"first of three", 3, 1, 0, {"R2", "R3"}, true},
      {"middle of three", 3, 2, 0, {"R1", "R3"}, true},
      {"last of three: only the count", 3, 3, 0, {"R1", "R2"}, false},
      {"only record", 1, 1, 0, {}, false},
      {"record 0", 3, 0, 526, {"R1", "R2", "R3"}, false},
      {"past the end", 3, 4, 526, {"R1", "R2", "R3"}, false},
      {"a fraction", 3, 1.5, 526, {"R1", "R2", "R3"}, false},
      {"empty table", 0, 1, 526, {}, false},
  };
  for (const RemoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> models;
    for (int i = 1; i <= c.count; ++i) models.push_back("R" + std::to_string(i));
    Make(models);
    const size_t sizeBefore = ReadFileBytes(Path()).size();
    EXPECT_EQ(RemoveRecord(*table, c.n), c.status);
    EXPECT_EQ(table->recordCount, static_cast<int32_t>(c.after.size()));
    const std::string file = ReadFileBytes(Path());
    EXPECT_EQ(static_cast<uint8_t>(file[4]), c.after.size());
    for (size_t i = 0; i < c.after.size(); ++i) {
      EXPECT_EQ(file.substr(97 + 83 * i + 1, 2), c.after[i]);
    }
    if (c.cut) {
      EXPECT_EQ(file.size(), 97 + 83 * c.after.size() + 1);
      EXPECT_EQ(file.back(), '\x1a');
    } else {
      EXPECT_EQ(file.size(), sizeBefore);
    }
    EXPECT_EQ(CloseTable(table), 0);
  }
}

TEST_F(Records, FailedMoveKeepsTheCount) {
  Make({"R1", "R2", "R3"});
  FileFaultArm(FileOp::Write, 2, FaultAction::Fail, 101);  // the second move
  EXPECT_EQ(RemoveRecord(*table, 1), 101);
  FileFaultClear();
  EXPECT_EQ(table->recordCount, 3);
  EXPECT_EQ(ReadFileBytes(Path())[4], 3);
  EXPECT_EQ(Model(1), "R2      ");
  AllocFaultArm(1, false);
  EXPECT_EQ(RemoveRecord(*table, 1), 514);
}

TEST_F(Records, FieldWidths) {
  Make({"A"});
  uint8_t rec[83];
  std::memset(rec, '#', sizeof rec);
  char type = 0;
  struct PutCase {
    const char* name;
    std::string value;
    std::string stored;
    char type;
  };
  const PutCase cases[] = {
      {"MODEL", std::string(100, 'x'), std::string(72, 'x'), 'C'},
      {"model", "", std::string(72, ' '), 'C'},
      {"MODEL", "ABC", "ABC" + std::string(69, ' '), 'C'},
      {"memofld", "12", "12        ", 'M'},
  };
  for (const PutCase& c : cases) {
    SCOPED_TRACE(c.name + std::string(" ") + c.value.substr(0, 5));
    ASSERT_EQ(PutField(*table, c.name, rec, c.value, type), 0);
    EXPECT_EQ(type, c.type);
    std::string_view text;
    ASSERT_EQ(GetField(*table, c.name, rec, type, text), 0);
    EXPECT_EQ(text, c.stored);
  }
  EXPECT_EQ(rec[0], '#');  // the deletion flag is not a field
  ASSERT_EQ(PutField(*table, "MODEL", rec, std::string_view{}, type), 0);  // no text at all
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec) + 1, 72), std::string(72, ' '));
  std::string_view text = "untouched";
  type = '?';
  EXPECT_EQ(GetField(*table, "NOFIELD", rec, type, text), 515);
  EXPECT_EQ(text, "untouched");
  EXPECT_EQ(type, '?');
  uint8_t copy[83];
  std::memcpy(copy, rec, 83);
  EXPECT_EQ(PutField(*table, "NOFIELD", rec, "x", type), 515);
  EXPECT_EQ(std::memcmp(copy, rec, 83), 0);
}

TEST_F(Records, ClosedHandleRefusesEverything) {
  TableHandle closed{};
  uint8_t rec[83];
  std::memset(rec, 0x55, sizeof rec);
  int16_t del = 9;
  EXPECT_EQ(ReadRecord(closed, 1, rec, del), 506);
  EXPECT_EQ(rec[0], 0x55);
  EXPECT_EQ(del, 9);
  EXPECT_EQ(WriteRecord(closed, 1, rec), 506);
  EXPECT_EQ(AppendRecord(closed, rec), 506);
  EXPECT_EQ(MarkDeleted(closed, 1), 506);
  EXPECT_EQ(RemoveRecord(closed, 1), 506);
  EXPECT_EQ(RefreshRecordCount(closed), 506);
}

}  // namespace

namespace {

// Two handles on one table, as two stations: each append and removal counts from the
// file, and a close never writes back a count the other station has changed since.
TEST_F(Records, StationsCountFromTheFile) {
  Make({"R1"});
  TableHandle* other = nullptr;
  ASSERT_EQ(OpenTable(Path(), OpenShared, other), 0);
  uint8_t rec[83];
  std::memcpy(rec, QrkRecord("FROM-A", "1").data(), 83);
  ASSERT_EQ(AppendRecord(*table, rec), 0);  // record 2
  std::memcpy(rec, QrkRecord("FROM-B", "1").data(), 83);
  ASSERT_EQ(AppendRecord(*other, rec), 0);  // record 3, not over record 2
  EXPECT_EQ(other->recordCount, 3);
  EXPECT_EQ(Model(2), "FROM-A  ");
  EXPECT_EQ(table->recordCount, 2);
  ASSERT_EQ(RefreshRecordCount(*table), 0);
  EXPECT_EQ(table->recordCount, 3);
  EXPECT_EQ(Model(3), "FROM-B  ");

  // The other station removes a record; this one wrote earlier and closes afterwards.
  ASSERT_EQ(WriteRecord(*table, 1, rec), 0);
  ASSERT_EQ(RemoveRecord(*other, 1), 0);
  EXPECT_EQ(CloseTable(table), 0);
  EXPECT_EQ(ReadFileBytes(Path())[4], 2);
  EXPECT_EQ(CloseTable(other), 0);
  EXPECT_EQ(ReadFileBytes(Path())[4], 2);
}

}  // namespace
