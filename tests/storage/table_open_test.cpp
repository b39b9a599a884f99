// Opening and closing tables: version bytes, layouts the engine must refuse, fields looked
// up by name, and the header write-back.
#include <gtest/gtest.h>

#include "storage/locks.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/faulty_file_system.h"

namespace {

using storage::FileOp;
using storage::Sharing;
using storage::Status;
using storage::Table;

// Each row carries the description of a whole file, so the loop can write it to disk and open it
// like any other table; `what` names the row in a failure's trace, and `expected` is the status
// the open itself has to give.
struct OpenCase {
  const char* what;
  TableSpec spec;
  Status expected;
};

// The fields are named "F0", "F1" and so on, one byte each. With the deletion flag in byte 0,
// field i lies at offset i + 1 and a record is n + 1 bytes long.
std::vector<FieldSpec> ManyFields(int n) {
  std::vector<FieldSpec> f;
  for (int i = 0; i < n; ++i) f.push_back({"F" + std::to_string(i), 'C', 1});
  return f;
}

// Starts from a table that opens, the two QRK fields and one record, and lets `change` alter it,
// so a case differs from a good file only in what it touches. The argument is a plain function
// pointer: a lambda passed here can't capture anything.
TableSpec With(void (*change)(TableSpec&)) {
  TableSpec t;
  t.fields = QrkFields();
  t.records = {QrkRecord("A", "1")};
  change(t);
  return t;
}

// Writes each layout over the same path, opens it, and checks both the status and that no
// descriptor stays behind, whether the open was accepted or refused.
TEST(OpenTable, VersionsAndLayouts) {
  const OpenCase cases[] = {
      {"version 0x03", With([](TableSpec& t) { t.version = 0x03; }), Status::Ok},
      {"version 0x83", With([](TableSpec&) {}), Status::Ok},
      {"version 0x04", With([](TableSpec& t) { t.version = 0x04; }), Status::NotTable},
      {"version 0xF5", With([](TableSpec& t) { t.version = 0xF5; }), Status::NotTable},
      // Cut to 96 bytes: the 0x0D after the descriptors is missing.
      {"no terminator, ends at the end of the file", With([](TableSpec& t) {
         // Records and tail have to go too, since either would put bytes at offset 96, where the
         // terminator belongs. The count of 0 keeps missing records from being the reason for the
         // refusal.
         t.terminator = false;
         t.records.clear();
         t.tail = "";
         t.count = 0;
       }),
       Status::NotTable},
      // Tables other writers make, or a cut leaves, that hold all their counted records.
      {"no end byte", With([](TableSpec& t) { t.tail = ""; }), Status::Ok},
      {"five end bytes", With([](TableSpec& t) { t.tail = std::string(5, '\x1a'); }), Status::Ok},
      {"an uncounted record after the last one", With([](TableSpec& t) {
         // The count is pinned to 1 while two records are written: the file holds 97 + 2 * 83 =
         // 263 bytes, of which the header accounts for 97 + 83 = 180. More than is counted is
         // accepted; less is not.
         t.count = 1;
         t.records.push_back(QrkRecord("UNCOUNTED", "2"));
         t.tail = "";
       }),
       Status::Ok},
      {"a zero byte after the terminator", With([](TableSpec& t) { t.headerLength = 98; }),
       Status::Ok},
      {"negative record count", With([](TableSpec& t) { t.count = -5; }), Status::NotTable},
      {"header length shorter than its descriptors",
       With([](TableSpec& t) { t.headerLength = 96; }), Status::NotTable},
      // The file's 97 bytes end with the 0x0D, one byte past a header length of 96.
      {"header length 96, the 0x0D at byte 96, no records", With([](TableSpec& t) {
         // 32 bytes and two descriptors of 32 make 96, which leaves no room for the terminator
         // inside the header. With no records counted, the 97 bytes are more than the header
         // claims, so the file's length can't be what refuses it.
         t.headerLength = 96;
         t.records.clear();
         t.tail = "";
       }),
       Status::NotTable},
      {"record length 0", With([](TableSpec& t) { t.recordLength = 0; }), Status::NotTable},
      {"a field runs past the record", With([](TableSpec& t) { t.recordLength = 82; }),
       Status::NotTable},
      {"record length longer than the fields", With([](TableSpec& t) { t.recordLength = 90; }),
       Status::Ok},
      {"no fields", With([](TableSpec& t) {
         // A record length of 1 is the deletion flag alone, which agrees with having no fields;
         // what is left to refuse is the empty field list.
         t.fields.clear();
         t.recordLength = 1;
         t.records.clear();
       }),
       Status::NotTable},
      {"127 fields", With([](TableSpec& t) {
         // The largest layout accepted: a header of 32 + 127 * 32 + 1 = 4097 bytes and records of
         // 128. The QRK record is dropped because it is 83 bytes long and doesn't fit this layout.
         t.fields = ManyFields(127);
         t.records.clear();
       }),
       Status::Ok},
      {"128 fields", With([](TableSpec& t) {
         t.fields = ManyFields(128);
         t.records.clear();
       }),
       Status::NotTable},
  };
  TempDir dir;
  storage::FaultyFileSystem files;
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(dir / "QRK.DBF", MakeTable(c.spec));
    // Taken before the open and compared after the inner block, when the result is destroyed, so a
    // refused open that kept the table or its journal open would show as a higher count.
    const int fds = OpenDescriptorCount();
    {
      storage::Result<Table> t = Table::Open(files, dir / "QRK.DBF", Sharing::Shared);
      EXPECT_EQ(t.status(), c.expected);
      if (c.expected == Status::Ok) {
        // Must stop the test here on failure: the lines below reach through the result, which
        // holds a table only when the open succeeded.
        ASSERT_TRUE(t.ok());
        EXPECT_TRUE(t->IsOpen());
        EXPECT_EQ(t->Close(), Status::Ok);
        EXPECT_FALSE(t->IsOpen());
      }
    }
    EXPECT_EQ(OpenDescriptorCount(), fds);
  }
}

TEST(OpenTable, MissingAndShortFiles) {
  TempDir dir;
  storage::FaultyFileSystem files;
  // A missing file in a directory that exists and a missing directory are told apart by their
  // status.
  EXPECT_EQ(Table::Open(files, dir / "NONE.DBF", Sharing::Shared).status(), Status::FileNotFound);
  EXPECT_EQ(Table::Open(files, dir / "no/such/dir/T.DBF", Sharing::Shared).status(),
            Status::PathNotFound);
  // 20 bytes end inside the fixed first 32 of the header, so the read comes up short before there
  // is a layout to judge; hence ShortRead and not NotTable.
  WriteFileBytes(dir / "SHORT.DBF", MakeTable(With([](TableSpec&) {})).substr(0, 20));
  EXPECT_EQ(Table::Open(files, dir / "SHORT.DBF", Sharing::Shared).status(), Status::ShortRead);
  // One byte short of its counted records: the last one is not whole.
  std::string cut = MakeTable(With([](TableSpec& t) { t.tail = ""; }));
  // The tail was emptied first so that this takes the last byte of the record, leaving 179 of 97 +
  // 83 = 180 bytes. With an end mark there, only the mark would go and the table would still open.
  cut.pop_back();
  WriteFileBytes(dir / "CUT.DBF", cut);
  EXPECT_EQ(Table::Open(files, dir / "CUT.DBF", Sharing::Shared).status(), Status::NotTable);
}

TEST(OpenTable, TableAfterOpen) {
  TempDir dir;
  storage::FaultyFileSystem files;
  WriteFileBytes(dir / "QRK.DBF", MakeTable(With([](TableSpec&) {})));
  for (Sharing sharing : {Sharing::Unshared, Sharing::Shared}) {
    storage::Result<Table> t = Table::Open(files, dir / "QRK.DBF", sharing);
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t->Shared(), sharing == Sharing::Shared);
    EXPECT_EQ(t->Count(), 1u);
    // Records are numbered from 1, so 0 means that none has been read or written yet, and in the
    // next line that none is locked.
    EXPECT_EQ(t->LastRecord(), 0u);
    EXPECT_EQ(t->LockedRecord(), 0u);
    EXPECT_FALSE(t->HoldsHeaderLock());
    EXPECT_FALSE(t->HeaderDirty());
    // 32 + 2 * 32 + 1 = 97 for the header, and 1 + 72 + 10 = 83 for a record: the flag, MODEL at
    // offset 1 and MEMOFLD at 1 + 72 = 73.
    EXPECT_EQ(t->HeaderLength(), 97);
    EXPECT_EQ(t->RecordLength(), 83);
    ASSERT_EQ(t->Fields().size(), 2u);
    EXPECT_EQ(t->Fields()[0].offset, 1);
    EXPECT_EQ(t->Fields()[1].offset, 73);
    EXPECT_EQ(t->Close(), Status::Ok);
  }
}

// A table is a value: moved, it keeps its file (and its journal) open under its new owner,
// and the one moved from holds nothing; the destructor closes what is still open.
TEST(OpenTable, MovedTablesOwnTheirFile) {
  TempDir dir;
  storage::FaultyFileSystem files;
  WriteFileBytes(dir / "QRK.DBF", MakeTable(With([](TableSpec&) {})));
  const int fds = OpenDescriptorCount();
  {
    storage::Result<Table> t = Table::Open(files, dir / "QRK.DBF", Sharing::Shared);
    ASSERT_TRUE(t.ok());
    Table moved = std::move(*t);
    // Looking at the moved-from table is deliberate: it must know it is closed, or its destructor
    // would close the same descriptors a second time.
    EXPECT_FALSE(t->IsOpen());
    EXPECT_TRUE(moved.IsOpen());
    // Two descriptors, the table's and its journal's, and no more: the move hands them over
    // without opening anything again.
    EXPECT_EQ(OpenDescriptorCount(), fds + 2);
    std::vector<uint8_t> rec(83);
    EXPECT_EQ(moved.ReadRecord(1, rec), Status::Ok);
  }
  EXPECT_EQ(OpenDescriptorCount(), fds);
}

TEST(FindField, QrkTableFieldsInAnyLetterCase) {
  TempDir dir;
  storage::FaultyFileSystem files;
  WriteFileBytes(dir / "QRK.DBF", MakeTable(With([](TableSpec&) {})));
  storage::Result<Table> t = Table::Open(files, dir / "QRK.DBF", Sharing::Shared);
  ASSERT_TRUE(t.ok());

  struct LookCase {
    const char* name;
    Status status;
    uint16_t number;
  };
  // Letter case is ignored but the whole name has to match: "MODE" is only the start of MODEL, and
  // "MEMOFLDXXXXX" cut to ten characters is still longer than MEMOFLD. Field numbers start at 1;
  // the 0 in refused rows is never compared.
  const LookCase cases[] = {
      {"MODEL", Status::Ok, 1},     {"model", Status::Ok, 1},
      {"MeMoFlD", Status::Ok, 2},   {"MEMOFLDXXXXX", Status::NoField, 0},
      {"MODE", Status::NoField, 0}, {"", Status::NoField, 0},
  };
  for (const LookCase& c : cases) {
    SCOPED_TRACE(c.name);
    const storage::Result<storage::FieldInfo> info = t->FindField(c.name);
    EXPECT_EQ(info.status(), c.status);
    if (info) {
      EXPECT_EQ(info->number, c.number);
    }
  }
  const storage::Result<storage::FieldInfo> info = t->FindField("memofld");
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->type, 'M');
  EXPECT_EQ(info->length, 10);
  EXPECT_EQ(info->offset, 73);
  EXPECT_EQ(t->Close(), Status::Ok);
}

TEST(FindField, NamesCutToTenAndStoredCaseMatters) {
  TempDir dir;
  storage::FaultyFileSystem files;
  TableSpec spec;
  // An 11-byte stored name keeps 10; a lower-case stored name can never be found.
  spec.fields = {
      {"ABCDEFGHIJK", 'C', 3}, {"lower", 'C', 2}, {"NUM", 'N', 5, 2}, {"DATE", 'D', 8, 4}};
  WriteFileBytes(dir / "QRK.DBF", MakeTable(spec));
  storage::Result<Table> t = Table::Open(files, dir / "QRK.DBF", Sharing::Unshared);
  ASSERT_TRUE(t.ok());
  // Cut to ten and raised to upper case this is "ABCDEFGHIJ", the same ten kept of the stored
  // name, so the differing ends, "K" and "XYZ", play no part.
  const auto first = t->FindField("abcdefghijXYZ");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->number, 1);
  // Only the name asked for is raised to upper case, so both spellings look for "LOWER" and
  // neither equals the stored "lower".
  EXPECT_EQ(t->FindField("lower").status(), Status::NoField);
  EXPECT_EQ(t->FindField("LOWER").status(), Status::NoField);
  const auto num = t->FindField("num");
  ASSERT_TRUE(num.ok());
  EXPECT_EQ(num->decimals, 2);
  const auto date = t->FindField("DATE");
  ASSERT_TRUE(date.ok());
  EXPECT_EQ(date->decimals, 0);  // only 'N' keeps its decimal count
  // The flag, then the widths of the three fields before it: 1 + 3 + 2 + 5 = 11.
  EXPECT_EQ(date->offset, 1 + 3 + 2 + 5);
  EXPECT_EQ(t->Close(), Status::Ok);
}

// The most fields a table holds: each is found, at its place; of fields that share a
// name, the first.
TEST(FindField, EveryFieldOfTheLargestTable) {
  TempDir dir;
  TableSpec spec;
  spec.fields = ManyFields(127);  // "F0".."F126", one byte each
  storage::FaultyFileSystem files;
  WriteFileBytes(dir / "QRK.DBF", MakeTable(spec));
  storage::Result<Table> t = Table::Open(files, dir / "QRK.DBF", Sharing::Unshared);
  ASSERT_TRUE(t.ok());
  for (int i = 0; i < 127; ++i) {
    std::string name = "f" + std::to_string(i);
    const storage::Result<storage::FieldInfo> info = t->FindField(name);
    ASSERT_TRUE(info.ok()) << name;
    EXPECT_EQ(info->number, i + 1);
    // Number and offset agree only because each field is one byte wide and the flag takes byte 0;
    // the last, "f126", is number 127 at offset 127.
    EXPECT_EQ(info->offset, i + 1);
  }
  EXPECT_EQ(t->FindField("F127").status(), Status::NoField);
  EXPECT_EQ(t->Close(), Status::Ok);

  TableSpec same;
  // The two fields named SAME differ in type and length, so the type found below tells which of
  // them the lookup returned.
  same.fields = {{"SAME", 'C', 3}, {"OTHER", 'N', 2}, {"SAME", 'M', 10}};
  WriteFileBytes(dir / "S.DBF", MakeTable(same));
  storage::Result<Table> s = Table::Open(files, dir / "S.DBF", Sharing::Unshared);
  ASSERT_TRUE(s.ok());
  const storage::Result<storage::FieldInfo> first = s->FindField("same");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->number, 1);
  EXPECT_EQ(first->type, 'C');
  EXPECT_EQ(s->Close(), Status::Ok);
}

TEST(CloseTable, HeaderWrittenBackOnlyAfterAWrite) {
  TempDir dir;
  storage::FaultyFileSystem files;
  const std::string bytes = MakeTable(With([](TableSpec&) {}));
  WriteFileBytes(dir / "QRK.DBF", bytes);
  std::vector<uint8_t> rec(83);
  {
    storage::Result<Table> t = Table::Open(files, dir / "QRK.DBF", Sharing::Shared);
    ASSERT_TRUE(t.ok());
    // Fills `rec` with the record as stored. It is written back unchanged further down, which is
    // why the file can be compared with `bytes` at the end.
    ASSERT_EQ(t->ReadRecord(1, rec), Status::Ok);
    // Counted after the read, so an equal count below shows that closing a table that was only
    // read writes nothing.
    const int writes = files.Calls(FileOp::Write);
    EXPECT_EQ(t->Close(), Status::Ok);
    EXPECT_EQ(files.Calls(FileOp::Write), writes);
  }

  storage::Result<Table> t = Table::Open(files, dir / "QRK.DBF", Sharing::Shared);
  ASSERT_TRUE(t.ok());
  {
    storage::RecordLock lock(*t, 1);
    ASSERT_EQ(lock.Finish(t->WriteRecord(1, rec)), Status::Ok);
  }
  // Writing a record marks the header for write-back even though the count stays at 1.
  EXPECT_TRUE(t->HeaderDirty());
  // A failed header write leaves the table open for another try.
  files.ArmFault(FileOp::Write, 1, storage::FaultAction::Fail, Status::ShortWrite);
  EXPECT_EQ(t->Close(), Status::ShortWrite);
  EXPECT_TRUE(t->IsOpen());
  // The armed fault hit one write and is spent, so the second close needs no ClearFaults. Its
  // single write is the header: the table stayed dirty after the failure, and the bytes equal
  // those in the file, so no journal entry goes before it.
  const int before = files.Calls(FileOp::Write);
  EXPECT_EQ(t->Close(), Status::Ok);
  EXPECT_EQ(files.Calls(FileOp::Write), before + 1);
  EXPECT_FALSE(t->IsOpen());
  EXPECT_EQ(ReadFileBytes(dir / "QRK.DBF"), bytes);
}

// The destructor is the close of a table nobody closed: the header goes back as Close
// would write it (as the file has it: nothing to journal), and the journal is closed too.
TEST(CloseTable, DestructorWritesTheHeaderBack) {
  TempDir dir;
  storage::FaultyFileSystem files;
  WriteFileBytes(dir / "QRK.DBF", MakeTable(With([](TableSpec&) {})));
  std::vector<uint8_t> rec(83, ' ');
  const int fds = OpenDescriptorCount();
  {
    storage::Result<Table> t = Table::Open(files, dir / "QRK.DBF", Sharing::Shared);
    ASSERT_TRUE(t.ok());
    ASSERT_EQ(t->AppendRecord(rec), Status::Ok);
    // This also sets the call counts back to zero, so the counts checked after the block are those
    // of the destructor alone, without the writes of the append.
    files.ClearFaults();
  }
  EXPECT_EQ(files.Calls(FileOp::Write), 1);
  EXPECT_EQ(files.Calls(FileOp::Close), 2);
  EXPECT_EQ(OpenDescriptorCount(), fds);
  // Byte 4 is the low byte of the record count. The append already stored 1 + 1 = 2 there, and the
  // destructor's write must not put the older count back.
  EXPECT_EQ(ReadFileBytes(dir / "QRK.DBF")[4], 2);
}

}  // namespace
