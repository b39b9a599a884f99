// Files opened shared for reading (the find-only program): their locks are shared, so
// readers do not keep each other out while a writer's exclusive locks keep them out (and
// theirs the writer); every write through them fails; a station that only reads joins
// beside others and can never pack.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <deque>
#include <string>

#include "storage/locks.h"
#include "storage/memo_file.h"
#include "storage/posix_file_system.h"
#include "storage/station.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"

namespace {

using storage::LockMode;
using storage::MemoFile;
using storage::Sharing;
using storage::Status;
using storage::Table;

class ReadOnly : public testing::Test {
 protected:
  void SetUp() override {
    TableSpec spec;
    spec.fields = QrkFields();
    spec.records = {QrkRecord("R1", "1"), QrkRecord("R2", "1")};
    WriteFileBytes(Dbf(), MakeTable(spec));
    ASSERT_EQ(MemoFile::Create(files, Dbt()), Status::Ok);
    // As a user who may only read has them (root opens them all the same; the open for
    // reading is what the test of the program as an unprivileged user shows).
    ASSERT_EQ(chmod(Dbf().c_str(), 0444), 0);
    ASSERT_EQ(chmod(Dbt().c_str(), 0444), 0);
  }
  void TearDown() override {
    for (Table& t : tables) EXPECT_EQ(t.Close(), Status::Ok);
    for (MemoFile& m : memos) EXPECT_EQ(m.Close(), Status::Ok);
  }
  std::string Dbf() const { return dir / "QRK.DBF"; }
  std::string Dbt() const { return dir / "QRK.DBT"; }
  Table& Reader() {
    storage::Result<Table> t = Table::OpenSharedForReading(files, Dbf());
    EXPECT_TRUE(t.ok());
    EXPECT_TRUE(t->Shared());
    return tables.emplace_back(std::move(*t));
  }
  Table& Writer() {
    storage::Result<Table> t = Table::Open(files, Dbf(), Sharing::Shared);
    EXPECT_TRUE(t.ok());
    return tables.emplace_back(std::move(*t));
  }
  MemoFile& MemoReader() {
    storage::Result<MemoFile> m = MemoFile::OpenSharedForReading(files, Dbt());
    EXPECT_TRUE(m.ok());
    return memos.emplace_back(std::move(*m));
  }
  MemoFile& MemoWriter() {
    storage::Result<MemoFile> m = MemoFile::Open(files, Dbt(), Sharing::Shared);
    EXPECT_TRUE(m.ok());
    return memos.emplace_back(std::move(*m));
  }
  TempDir dir;
  storage::PosixFileSystem files;
  std::deque<Table> tables;  // a deque keeps the references handed out
  std::deque<MemoFile> memos;
};

TEST_F(ReadOnly, ReadersShareTheirLocksAndAWriterExcludesThem) {
  Table& a = Reader();
  Table& b = Reader();
  Table& w = Writer();
  // Record locks: two readers at once; the writer waits for both.
  ASSERT_EQ(a.LockRecord(2, 1, LockMode::Wait), Status::Ok);
  EXPECT_EQ(b.LockRecord(1, 2, LockMode::NoWait), Status::Ok);
  EXPECT_EQ(w.LockRecord(2, 1, LockMode::NoWait), Status::LockRefused);
  EXPECT_EQ(a.LockRecord(0, 0, LockMode::Release), Status::Ok);
  EXPECT_EQ(w.LockRecord(2, 1, LockMode::NoWait), Status::LockRefused);
  EXPECT_EQ(b.LockRecord(0, 0, LockMode::Release), Status::Ok);
  ASSERT_EQ(w.LockRecord(2, 1, LockMode::NoWait), Status::Ok);
  // While the writer holds it, a reader is kept out.
  EXPECT_EQ(a.LockRecord(2, 1, LockMode::NoWait), Status::LockRefused);
  EXPECT_EQ(a.LockedRecord(), 0u);
  EXPECT_EQ(w.LockRecord(0, 0, LockMode::Release), Status::Ok);

  // The header lock the same way.
  ASSERT_EQ(a.LockHeader(LockMode::Wait), Status::Ok);
  EXPECT_EQ(b.LockHeader(LockMode::NoWait), Status::Ok);
  EXPECT_EQ(w.LockHeader(LockMode::NoWait), Status::LockRefused);
  EXPECT_EQ(a.LockHeader(LockMode::Release), Status::Ok);
  EXPECT_EQ(b.LockHeader(LockMode::Release), Status::Ok);
  ASSERT_EQ(w.LockHeader(LockMode::NoWait), Status::Ok);
  EXPECT_EQ(a.LockHeader(LockMode::NoWait), Status::LockRefused);
  EXPECT_EQ(w.LockHeader(LockMode::Release), Status::Ok);

  // And the memo-file lock.
  MemoFile& ma = MemoReader();
  MemoFile& mb = MemoReader();
  MemoFile& mw = MemoWriter();
  ASSERT_EQ(ma.Lock(LockMode::Wait), Status::Ok);
  EXPECT_EQ(mb.Lock(LockMode::NoWait), Status::Ok);
  EXPECT_EQ(mw.Lock(LockMode::NoWait), Status::LockRefused);
  EXPECT_EQ(ma.Lock(LockMode::Release), Status::Ok);
  EXPECT_EQ(mb.Lock(LockMode::Release), Status::Ok);
  ASSERT_EQ(mw.Lock(LockMode::NoWait), Status::Ok);
  EXPECT_EQ(ma.Lock(LockMode::NoWait), Status::LockRefused);
  EXPECT_FALSE(ma.HoldsLock());
  EXPECT_EQ(mw.Lock(LockMode::Release), Status::Ok);
}

TEST_F(ReadOnly, ReadsWorkAndEveryWriteFails) {
  const std::string table = ReadFileBytes(Dbf()), memo = ReadFileBytes(Dbt());
  storage::Result<Table> opened = Table::OpenSharedForReading(files, Dbf());
  ASSERT_TRUE(opened.ok());
  Table& t = *opened;
  EXPECT_EQ(t.Count(), 2u);
  std::array<uint8_t, 83> record{};
  {
    storage::RecordLock lock(t, 2);
    ASSERT_TRUE(lock);
    EXPECT_EQ(t.ReadRecord(2, record), Status::Ok);
  }
  EXPECT_EQ(std::string(record.begin() + 1, record.begin() + 3), "R2");
  {
    storage::RecordLock lock(t, 2);
    EXPECT_EQ(lock.Finish(t.WriteRecord(2, record)), Status::InvalidHandle);
  }
  EXPECT_NE(t.AppendRecord(record), Status::Ok);
  EXPECT_EQ(t.RefreshRecordCount(), Status::Ok);
  EXPECT_FALSE(t.HoldsAnyLock());
  // The count's write-back after the tried writes is refused as well.
  EXPECT_EQ(t.Close(), Status::InvalidHandle);

  MemoFile& m = MemoReader();
  std::array<uint8_t, 8> text = {'n', 'e', 'w', '\r', '\n', 0x1A, 0, 0};
  storage::MemoLock lock(m);
  ASSERT_TRUE(lock);
  EXPECT_FALSE(m.AppendText(text).ok());
  EXPECT_EQ(lock.Unlock(), Status::Ok);

  EXPECT_EQ(ReadFileBytes(Dbf()), table);
  EXPECT_EQ(ReadFileBytes(Dbt()), memo);
}

TEST_F(ReadOnly, ReadingStationsJoinBesideOthersAndNeverPack) {
  storage::Station reader, other, writer;
  ASSERT_EQ(reader.Join(files, Dbf(), storage::Access::ReadOnly), Status::Ok);
  ASSERT_EQ(other.Join(files, Dbf(), storage::Access::ReadOnly), Status::Ok);
  ASSERT_EQ(writer.Join(files, Dbf()), Status::Ok);
  EXPECT_TRUE(reader.PresenceShared());
  EXPECT_FALSE(reader.MutexHeld());
  {
    // The readers are present: a pack is refused.
    storage::PackAccess pack(writer);
    EXPECT_EQ(pack.status(), Status::LockViolation);
  }
  reader.Leave();
  other.Leave();
  {
    // A station that only reads cannot take the files to itself, even alone with them.
    writer.Leave();
    ASSERT_EQ(reader.Join(files, Dbf(), storage::Access::ReadOnly), Status::Ok);
    storage::PackAccess pack(reader);
    EXPECT_FALSE(pack);
    EXPECT_TRUE(reader.PresenceShared());
    EXPECT_FALSE(reader.MutexHeld());
  }
}

}  // namespace
