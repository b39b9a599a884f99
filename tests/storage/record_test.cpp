// Record and field access: ranges, the end-of-file bytes, removal, field widths.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "storage/journal.h"
#include "storage/locks.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/faulty_file_system.h"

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
  std::string Path() const { return dir / "QRK.DBF"; }
  std::string Model(RecordNo n) {
    Bytes rec(83);
    EXPECT_EQ(table->ReadRecord(n, rec), Status::Ok);
    return std::string(reinterpret_cast<char*>(rec.data()) + 1, 72).substr(0, 8);
  }
  void FailWrite(int nth) {
    files.ArmFault(FileOp::Write, nth, storage::FaultAction::Fail, Status::ShortWrite);
  }
  TempDir dir;
  storage::FaultyFileSystem files;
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
      for (std::size_t i = 0; i < 83; ++i) ASSERT_EQ(rec[i], 0);
    }
  }
  EXPECT_EQ(table->LastRecord(), 3u);
}

// Open refuses such a table; the read-only open of the checking tool reads what is there.
TEST_F(Records, ReadPastTheEndOfTheFile) {
  TableSpec spec;
  spec.fields = QrkFields();
  spec.records = {QrkRecord("ONE", "1")};
  spec.count = 3;  // the header claims more than the file holds
  spec.tail = "";
  WriteFileBytes(Path(), MakeTable(spec));
  EXPECT_EQ(Table::Open(files, Path(), Sharing::Shared).status(), Status::NotTable);
  storage::Result<Table> readOnly = Table::OpenReadOnly(files, Path());
  ASSERT_TRUE(readOnly.ok());
  Bytes rec(83);
  EXPECT_EQ(readOnly->ReadRecord(1, rec), Status::Ok);
  EXPECT_EQ(readOnly->ReadRecord(2, rec), Status::ShortRead);
  EXPECT_EQ(readOnly->Close(), Status::Ok);
}

TEST_F(Records, WriteRangeAndCountPlusOne) {
  Make({"A", "B"});
  Bytes rec(83, ' ');
  const RecordNo refused[] = {0, 4, 4294967295u};
  for (RecordNo n : refused) EXPECT_EQ(table->WriteRecord(n, rec), Status::RecordRange) << n;
  EXPECT_FALSE(table->HeaderDirty());
  {
    storage::RecordLock lock(*table, 3);
    EXPECT_EQ(lock.Finish(table->WriteRecord(3, rec)), Status::Ok);
  }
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
  const Bytes rec = Image(QrkRecord("NEW", "2"));
  // The journal's entry, its sync, the record, the end marks, the header, the table's
  // sync: each failing leaves the count at 1, in the table and in the file, and no entry
  // in the journal that a recovery would make.
  const struct {
    FileOp op;
    int nth;
  } faults[] = {{FileOp::Write, 1}, {FileOp::Sync, 1},  {FileOp::Write, 2},
                {FileOp::Write, 3}, {FileOp::Write, 4}, {FileOp::Sync, 2}};
  for (const auto& f : faults) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(f.op) << " " << f.nth);
    Make({"A"});
    files.ArmFault(f.op, f.nth, storage::FaultAction::Fail, Status::GeneralFailure);
    EXPECT_EQ(table->AppendRecord(rec), Status::GeneralFailure);
    files.ClearFaults();
    EXPECT_EQ(table->Count(), 1u);
    EXPECT_EQ(ReadFileBytes(Path())[4], 1);
    EXPECT_FALSE(table->HoldsAnyLock());
    const storage::Result<storage::JournalState> journal = storage::LookAtJournal(files, Path());
    ASSERT_TRUE(journal.ok());
    EXPECT_EQ(*journal, storage::JournalState::Empty);
    ASSERT_EQ(table->AppendRecord(rec), Status::Ok);
    EXPECT_EQ(table->Count(), 2u);
    EXPECT_EQ(Model(2), "NEW     ");
    EXPECT_EQ(ReadFileBytes(Path()).size(), 97u + 2 * 83 + 5);
  }
}

// What a cut between a record's write and its count leaves (an uncounted tail) never
// survives the next append, and the end mark is in place before the record is written.
TEST_F(Records, AppendCutsAnUncountedTail) {
  const std::string counted = MakeTable([] {
    TableSpec spec;
    spec.fields = QrkFields();
    spec.records = {QrkRecord("A", "1"), QrkRecord("UNCOUNTED", "2"), QrkRecord("PART", "3")};
    spec.count = 1;
    spec.tail = "";
    return spec;
  }());
  const std::string withTail = counted.substr(0, 97 + 2 * 83 + 40);
  const std::string header = withTail.substr(0, 97);
  const std::string first = withTail.substr(97, 83);
  const Bytes rec = Image(QrkRecord("NEW", "4"));

  WriteFileBytes(Path(), withTail);
  storage::Result<Table> opened = Table::Open(files, Path(), Sharing::Shared);
  ASSERT_TRUE(opened.ok());
  table.emplace(std::move(*opened));
  FailWrite(2);  // the record, after the end mark that replaced the tail
  EXPECT_EQ(table->AppendRecord(rec), Status::ShortWrite);
  files.ClearFaults();
  EXPECT_EQ(ReadFileBytes(Path()), header + first + "\x1a");

  WriteFileBytes(Path(), withTail);
  ASSERT_EQ(table->AppendRecord(rec), Status::Ok);
  std::string expected = header + first + QrkRecord("NEW", "4") + std::string(5, '\x1a');
  expected[4] = 2;
  EXPECT_EQ(ReadFileBytes(Path()), expected);
}

// A file cut below its counted records after the open is no longer written to.
TEST_F(Records, AppendRefusesAFileThatLostItsRecords) {
  Make({"A", "B"});
  const std::string cut = ReadFileBytes(Path()).substr(0, 97 + 83 + 10);
  WriteFileBytes(Path(), cut);
  EXPECT_EQ(table->AppendRecord(Image(QrkRecord("NEW", "3"))), Status::NotTable);
  EXPECT_EQ(table->CutUncountedTail(), Status::NotTable);
  EXPECT_EQ(ReadFileBytes(Path()), cut);
}

// The start-up mend: a tail that is more than the end marks is cut and one end mark
// written in its place; the tails of normal operation and of other writers stay.
TEST_F(Records, CutUncountedTail) {
  const struct {
    const char* what;
    std::string tail;
    bool cut;
  } cases[] = {
      {"no end byte", "", false},
      {"one end byte", "\x1a", false},
      {"five end bytes", std::string(5, '\x1a'), false},
      {"six end bytes", std::string(6, '\x1a'), true},
      {"a whole uncounted record", QrkRecord("UNCOUNTED", "3"), true},
      {"an uncounted record and its end marks", QrkRecord("UNCOUNTED", "3") + "\x1a\x1a", true},
      {"part of a record", QrkRecord("PART", "3").substr(0, 40), true},
      {"three bytes", "abc", true},
      {"an end byte and more", "\x1a ab", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TableSpec spec;
    spec.fields = QrkFields();
    spec.records = {QrkRecord("A", "1"), QrkRecord("B", "2")};
    spec.tail = c.tail;
    Close();
    const std::string file = MakeTable(spec);
    WriteFileBytes(Path(), file);
    storage::Result<Table> opened = Table::Open(files, Path(), Sharing::Shared);
    ASSERT_TRUE(opened.ok());
    table.emplace(std::move(*opened));
    files.ClearFaults();
    EXPECT_EQ(table->CutUncountedTail(), Status::Ok);
    EXPECT_FALSE(table->HoldsAnyLock());
    EXPECT_EQ(ReadFileBytes(Path()), c.cut ? file.substr(0, 97 + 2 * 83) + "\x1a" : file);
    EXPECT_EQ(files.Calls(FileOp::Sync), c.cut ? 1 : 0);
    EXPECT_EQ(table->Count(), 2u);
  }
}

// Every write the programs report as saved ends with a sync of the file. One over bytes in
// use (a record written again, the count) is journaled first: its entry's sync and the
// file's, whatever the FileSystem says of the saves' syncs, since the journal's one entry
// may be written over only once its writes are on the disk. One that goes where nothing
// counted lies (a record after the last, not counted) defers its sync for a bulk writer.
TEST_F(Records, SavesEndWithASync) {
  const Bytes rec = Image(QrkRecord("NEW", "9"));
  const struct {
    const char* what;
    Status (*save)(Table&, const Bytes&);
    int syncs;
    int deferredSyncs;
  } cases[] = {
      {"append", [](Table& t, const Bytes& r) { return t.AppendRecord(r); }, 2, 2},
      {"write",
       [](Table& t, const Bytes& r) {
         storage::RecordLock lock(t, 1);
         return lock.Finish(t.WriteRecord(1, r));
       },
       2, 2},
      {"write after the last",
       [](Table& t, const Bytes& r) {
         storage::RecordLock lock(t, 3);
         return lock.Finish(t.WriteRecord(3, r));
       },
       1, 0},
      {"mark",
       [](Table& t, const Bytes&) {
         storage::RecordLock lock(t, 1);
         return lock.Finish(t.MarkDeleted(1));
       },
       2, 2},
  };
  for (const auto& c : cases) {
    for (const storage::SaveSyncs mode : {storage::SaveSyncs::On, storage::SaveSyncs::Deferred}) {
      SCOPED_TRACE(testing::Message() << c.what << " " << static_cast<int>(mode));
      Make({"A", "B"});
      files.ClearFaults();
      files.SetSaveSyncs(mode);
      EXPECT_EQ(c.save(*table, rec), Status::Ok);
      EXPECT_EQ(files.Calls(FileOp::Sync),
                mode == storage::SaveSyncs::On ? c.syncs : c.deferredSyncs);
      files.SetSaveSyncs(storage::SaveSyncs::On);
    }
  }
  {
    const storage::DeferredSaveSyncs deferred(files);
    EXPECT_EQ(files.GetSaveSyncs(), storage::SaveSyncs::Deferred);
  }
  EXPECT_EQ(files.GetSaveSyncs(), storage::SaveSyncs::On);
}

TEST_F(Records, MarkDeleted) {
  Make({"A", "B"});
  {
    storage::RecordLock lock(*table, 2);
    EXPECT_EQ(lock.Finish(table->MarkDeleted(2)), Status::Ok);
  }
  EXPECT_EQ(ReadFileBytes(Path())[97 + 83], '*');
  const std::string before = ReadFileBytes(Path());
  const RecordNo refused[] = {0, 3};
  for (RecordNo n : refused) EXPECT_EQ(table->MarkDeleted(n), Status::RecordRange) << n;
  EXPECT_EQ(ReadFileBytes(Path()), before);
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

  // This station wrote a record; the other appends again before it closes.
  {
    storage::RecordLock lock(*table, 1);
    ASSERT_EQ(lock.Finish(table->WriteRecord(1, rec)), Status::Ok);
  }
  ASSERT_EQ(other->AppendRecord(rec), Status::Ok);
  EXPECT_EQ(table->Count(), 3u);
  Close();
  EXPECT_EQ(ReadFileBytes(Path())[4], 4);
  EXPECT_EQ(other->Close(), Status::Ok);
  EXPECT_EQ(ReadFileBytes(Path())[4], 4);
}

}  // namespace
