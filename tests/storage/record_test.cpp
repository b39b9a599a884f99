// Record and field access: ranges, the end-of-file bytes, removal, field widths.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "storage/table.h"
#include "tests/storage/engine_fixture.h"

namespace {

using storage::FileOp;
using storage::RecordNo;
using storage::Sharing;
using storage::Status;
using storage::Table;

Bytes Image(const std::string& record) { return Bytes(record.begin(), record.end()); }

class Records : public testing::Test {
 protected:
  // A table of the application's layout with the given models (memo blocks 1, 2, ...).
  void Make(const std::vector<std::string>& models) {
    TableSpec spec;
    spec.fields = QrkFields();
    for (size_t i = 0; i < models.size(); ++i) {
      spec.records.push_back(QrkRecord(models[i], std::to_string(i + 1)));
    }
    MakeFrom(spec);
  }
  void MakeFrom(const TableSpec& spec) {
    Close();
    WriteFileBytes(Path(), MakeTable(spec));
    storage::Result<Table> opened = Table::Open(files, Path(), Sharing::Shared);
    ASSERT_TRUE(opened.ok());
    table.emplace(std::move(*opened));
  }
  void Close() {
    if (table && table->IsOpen()) {
      EXPECT_EQ(table->Close(), Status::Ok);
    }
    table.reset();
  }
  void TearDown() override {
    files.ClearFaults();
    Close();
  }
  std::string Path() const { return dir / "T.DBF"; }
  std::string Model(RecordNo n) {
    Bytes rec(83);
    EXPECT_EQ(table->ReadRecord(n, rec), Status::Ok);
    return std::string(reinterpret_cast<char*>(rec.data()) + 1, 72).substr(0, 8);
  }
  void FailWrite(int nth) {
    files.ArmFault(FileOp::Write, nth, storage::FaultAction::Fail, Status::ShortWrite);
  }
  TempDir dir;
  storage::FileSystem files;
  std::optional<Table> table;
};

TEST_F(Records, ReadRangeAndDeletionState) {
  TableSpec spec;
  spec.fields = QrkFields();
  spec.records = {QrkRecord("LIVE", "1"), QrkRecord("GONE", "2", '*'), QrkRecord("ODD", "3", 'x')};
  MakeFrom(spec);

  struct ReadCase {
    RecordNo n;
    Status status;
    int16_t deleted;
  };
  const ReadCase cases[] = {
      {1, Status::Ok, 0},           {2, Status::Ok, 1},
      {3, Status::Ok, -1},          {0, Status::RecordRange, -1},
      {4, Status::RecordRange, -1}, {4294967295u, Status::RecordRange, -1},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.n);
    Bytes rec(84, 0x55);
    EXPECT_EQ(table->ReadRecord(c.n, rec), c.status);
    EXPECT_EQ(storage::DeletionOf(rec[0]), c.deleted);
    EXPECT_EQ(rec[83], 0x55);  // never past the record length
    if (c.status == Status::RecordRange) {
      for (int i = 0; i < 83; ++i) ASSERT_EQ(rec[i], 0);
    }
  }
  EXPECT_EQ(table->LastRecord(), 3u);
}

TEST_F(Records, ReadPastTheEndOfTheFile) {
  TableSpec spec;
  spec.fields = QrkFields();
  spec.records = {QrkRecord("ONE", "1")};
  spec.count = 3;  // the header claims more than the file holds
  spec.tail = "";
  MakeFrom(spec);
  Bytes rec(83);
  EXPECT_EQ(table->ReadRecord(2, rec), Status::ShortRead);
}

TEST_F(Records, WriteRangeAndCountPlusOne) {
  Make({"A", "B"});
  Bytes rec(83, ' ');
  const RecordNo refused[] = {0, 4, 4294967295u};
  for (RecordNo n : refused) EXPECT_EQ(table->WriteRecord(n, rec), Status::RecordRange) << n;
  EXPECT_FALSE(table->HeaderDirty());
  EXPECT_EQ(table->WriteRecord(3, rec), Status::Ok);
  EXPECT_EQ(table->Count(), 2u);
  EXPECT_TRUE(table->HeaderDirty());
  EXPECT_EQ(table->LastRecord(), 3u);
  EXPECT_EQ(table->ReadRecord(3, rec), Status::RecordRange);
}

TEST_F(Records, AppendOnEmptyTableWritesFiveEndMarks) {
  Make({});
  const Bytes rec = Image(QrkRecord("NEW", "1"));
  ASSERT_EQ(table->AppendRecord(rec), Status::Ok);
  EXPECT_EQ(table->Count(), 1u);
  ASSERT_EQ(table->AppendRecord(rec), Status::Ok);
  EXPECT_EQ(table->Count(), 2u);
  const std::string file = ReadFileBytes(Path());
  ASSERT_EQ(file.size(), 97u + 2 * 83 + 5);
  EXPECT_EQ(file.substr(97 + 166), std::string(5, '\x1a'));
  EXPECT_EQ(file[4], 2);
  EXPECT_EQ(file.substr(97, 83), QrkRecord("NEW", "1"));
}

TEST_F(Records, FailedAppendCountsNothing) {
  Make({"A"});
  const Bytes rec = Image(QrkRecord("NEW", "2"));
  // The record, the end marks, the header: each failing leaves the count at 1.
  for (int nth = 1; nth <= 3; ++nth) {
    SCOPED_TRACE(nth);
    FailWrite(nth);
    EXPECT_EQ(table->AppendRecord(rec), Status::ShortWrite);
    files.ClearFaults();
    EXPECT_EQ(table->Count(), 1u);
    EXPECT_EQ(ReadFileBytes(Path())[4], 1);
  }
  ASSERT_EQ(table->AppendRecord(rec), Status::Ok);
  EXPECT_EQ(table->Count(), 2u);
  EXPECT_EQ(Model(2), "NEW     ");
}

TEST_F(Records, MarkDeleted) {
  Make({"A", "B"});
  EXPECT_EQ(table->MarkDeleted(2), Status::Ok);
  EXPECT_EQ(ReadFileBytes(Path())[97 + 83], '*');
  const std::string before = ReadFileBytes(Path());
  const RecordNo refused[] = {0, 3};
  for (RecordNo n : refused) EXPECT_EQ(table->MarkDeleted(n), Status::RecordRange) << n;
  EXPECT_EQ(ReadFileBytes(Path()), before);
}

TEST_F(Records, RemoveCases) {
  struct RemoveCase {
    const char* what;
    int count;
    RecordNo n;
    Status status;
    std::vector<std::string> after;  // models left, in order
    bool cut;                        // the file ends one 0x1A after the last record
  };
  const RemoveCase cases[] = {
      {"first of three", 3, 1, Status::Ok, {"R2", "R3"}, true},
      {"middle of three", 3, 2, Status::Ok, {"R1", "R3"}, true},
      {"last of three: only the count", 3, 3, Status::Ok, {"R1", "R2"}, false},
      {"only record", 1, 1, Status::Ok, {}, false},
      {"record 0", 3, 0, Status::RemoveRange, {"R1", "R2", "R3"}, false},
      {"past the end", 3, 4, Status::RemoveRange, {"R1", "R2", "R3"}, false},
      {"the largest record number", 3, 4294967295u, Status::RemoveRange, {"R1", "R2", "R3"}, false},
      {"empty table", 0, 1, Status::RemoveRange, {}, false},
  };
  for (const RemoveCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> models;
    for (int i = 1; i <= c.count; ++i) models.push_back("R" + std::to_string(i));
    Make(models);
    const size_t sizeBefore = ReadFileBytes(Path()).size();
    EXPECT_EQ(table->RemoveRecord(c.n), c.status);
    EXPECT_EQ(table->Count(), c.after.size());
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
    Close();
  }
}

TEST_F(Records, FailedMoveKeepsTheCount) {
  Make({"R1", "R2", "R3"});
  FailWrite(2);  // the second move
  EXPECT_EQ(table->RemoveRecord(1), Status::ShortWrite);
  files.ClearFaults();
  EXPECT_EQ(table->Count(), 3u);
  EXPECT_EQ(ReadFileBytes(Path())[4], 3);
  EXPECT_EQ(Model(1), "R2      ");
}

TEST_F(Records, FieldWidths) {
  Make({"A"});
  Bytes rec(83, '#');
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
    ASSERT_EQ(table->PutField(c.name, rec, c.value), Status::Ok);
    const storage::Result<storage::FieldText> field = table->GetField(c.name, rec);
    ASSERT_TRUE(field.ok());
    EXPECT_EQ(field->type, c.type);
    EXPECT_EQ(field->text, c.stored);
  }
  EXPECT_EQ(rec[0], '#');  // the deletion flag is not a field
  ASSERT_EQ(table->PutField("MODEL", rec, std::string_view{}), Status::Ok);  // no text at all
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec.data()) + 1, 72), std::string(72, ' '));
  EXPECT_EQ(table->GetField("NOFIELD", rec).status(), Status::NoField);
  const Bytes copy = rec;
  EXPECT_EQ(table->PutField("NOFIELD", rec, "x"), Status::NoField);
  EXPECT_EQ(copy, rec);
}

}  // namespace

namespace {

// Two handles on one table, as two stations: each append and removal counts from the
// file, and a close never writes back a count the other station has changed since.
TEST_F(Records, StationsCountFromTheFile) {
  Make({"R1"});
  storage::Result<Table> other = Table::Open(files, Path(), Sharing::Shared);
  ASSERT_TRUE(other.ok());
  ASSERT_EQ(table->AppendRecord(Image(QrkRecord("FROM-A", "1"))), Status::Ok);  // record 2
  const Bytes rec = Image(QrkRecord("FROM-B", "1"));
  ASSERT_EQ(other->AppendRecord(rec), Status::Ok);  // record 3, not over record 2
  EXPECT_EQ(other->Count(), 3u);
  EXPECT_EQ(Model(2), "FROM-A  ");
  EXPECT_EQ(table->Count(), 2u);
  ASSERT_EQ(table->RefreshRecordCount(), Status::Ok);
  EXPECT_EQ(table->Count(), 3u);
  EXPECT_EQ(Model(3), "FROM-B  ");

  // The other station removes a record; this one wrote earlier and closes afterwards.
  ASSERT_EQ(table->WriteRecord(1, rec), Status::Ok);
  ASSERT_EQ(other->RemoveRecord(1), Status::Ok);
  Close();
  EXPECT_EQ(ReadFileBytes(Path())[4], 2);
  EXPECT_EQ(other->Close(), Status::Ok);
  EXPECT_EQ(ReadFileBytes(Path())[4], 2);
}

}  // namespace
