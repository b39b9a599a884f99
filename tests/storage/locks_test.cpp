// Region locks: the state rules of each lock, conflicts between two handles on one file,
// the exact regions, and a waiting lock that is granted when the holder lets go.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <deque>

#include "storage/locks.h"
#include "storage/memo_file.h"
#include "storage/station.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/faulty_file_system.h"

namespace {

using storage::LockMode;
using storage::MemoFile;
using storage::RecordNo;
using storage::Sharing;
using storage::Status;
using storage::Table;

class Locks : public testing::Test {
 protected:
  void SetUp() override {
    TableSpec spec;
    spec.fields = QrkFields();
    for (int i = 1; i <= 3; ++i) spec.records.push_back(QrkRecord("R" + std::to_string(i), "1"));
    WriteFileBytes(dir / "QRK.DBF", MakeTable(spec));
    ASSERT_EQ(MemoFile::Create(files, dir / "QRK.DBT"), Status::Ok);
  }
  Table& Open(Sharing sharing) {
    storage::Result<Table> t = Table::Open(files, dir / "QRK.DBF", sharing);
    EXPECT_TRUE(t.ok());
    return tables.emplace_back(std::move(*t));
  }
  MemoFile& OpenMemo(Sharing sharing) {
    storage::Result<MemoFile> m = MemoFile::Open(files, dir / "QRK.DBT", sharing);
    EXPECT_TRUE(m.ok());
    return memos.emplace_back(std::move(*m));
  }
  void TearDown() override {
    for (Table& t : tables) EXPECT_EQ(t.Close(), Status::Ok);
    for (MemoFile& m : memos) EXPECT_EQ(m.Close(), Status::Ok);
  }
  TempDir dir;
  storage::FaultyFileSystem files;
  std::deque<Table> tables;  // a deque keeps the references Open handed out
  std::deque<MemoFile> memos;
};

// A region held by another open file description, seen through F_OFD_GETLK.
bool HeldElsewhere(const std::string& path, off_t start, off_t len) {
  int fd = open(path.c_str(), O_RDWR);
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  fcntl(fd, F_OFD_GETLK, &fl);
  close(fd);
  return fl.l_type != F_UNLCK;
}

TEST_F(Locks, UnsharedFilesAnswerNoLocking) {
  Table& t = Open(Sharing::Unshared);
  MemoFile& m = OpenMemo(Sharing::Unshared);
  for (LockMode mode : {LockMode::Wait, LockMode::NoWait, LockMode::Release, LockMode::Test}) {
    EXPECT_EQ(t.LockRecord(1, 1, mode), Status::NoLocking);
    EXPECT_EQ(t.LockHeader(mode), Status::NoLocking);
    EXPECT_EQ(m.Lock(mode), Status::NoLocking);
  }
  EXPECT_FALSE(t.HoldsHeaderLock());
  EXPECT_EQ(t.LockedRecord(), 0u);
  EXPECT_FALSE(m.HoldsLock());
  // Their guards are granted and take nothing.
  files.ClearFaults();
  {
    storage::RecordLock record(t, 1);
    storage::HeaderLock header(t);
    storage::MemoLock memo(m);
    EXPECT_TRUE(record && header && memo);
    EXPECT_EQ(record.Unlock(), Status::Ok);
  }
  EXPECT_EQ(files.Calls(storage::FileOp::Lock), 0);
}

// Each step of a lock's state table: the call, its status, and the state afterwards.
TEST_F(Locks, RecordLockStates) {
  Table& t = Open(Sharing::Shared);
  struct Step {
    RecordNo n;
    LockMode mode;
    Status status;
    RecordNo lockedAfter;
  };
  const Step steps[] = {
      {3, LockMode::Test, Status::RegionFree, 0},    // free region: tested and left unlocked
      {2, LockMode::Release, Status::NotLocked, 0},  // nothing held
      {5, LockMode::Wait, Status::Ok, 5},
      {6, LockMode::Wait, Status::RecordLockHeld, 5},
      {6, LockMode::NoWait, Status::RecordLockHeld, 5},
      {6, LockMode::Test, Status::RecordLockHeld, 5},  // a test while holding asks nothing
      {9, LockMode::Release, Status::Ok, 0},           // releases record 5, whatever is given
      {9, LockMode::Release, Status::NotLocked, 0},
      {0, LockMode::Wait, Status::RecordRange, 0},              // no region for record 0
      {2147483648u, LockMode::NoWait, Status::RecordRange, 0},  // nor past the largest
      {2, LockMode::NoWait, Status::Ok, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "record " << s.n << " mode " << static_cast<int>(s.mode));
    EXPECT_EQ(t.LockRecord(s.n, 1, s.mode), s.status);
    EXPECT_EQ(t.LockedRecord(), s.lockedAfter);
    EXPECT_EQ(t.LockedCount(), s.lockedAfter != 0 ? 1u : 0u);
  }
  EXPECT_FALSE(HeldElsewhere(dir / "QRK.DBF", 97 + 4 * 83, 83));  // record 5 was released
  EXPECT_TRUE(HeldElsewhere(dir / "QRK.DBF", 97 + 83, 83));       // record 2 is held
  EXPECT_EQ(t.LockRecord(2, 1, LockMode::Release), Status::Ok);
}

TEST_F(Locks, HeaderLockStates) {
  Table& t = Open(Sharing::Shared);
  struct Step {
    LockMode mode;
    Status status;
    bool heldAfter;
  };
  const Step steps[] = {
      {LockMode::Release, Status::NotLocked, false},
      {LockMode::Test, Status::RegionFree, false},
      {LockMode::Wait, Status::Ok, true},
      {LockMode::Wait, Status::LockHeld, true},
      {LockMode::NoWait, Status::LockHeld, true},
      {LockMode::Test, Status::TestWhileHeader, true},
      {LockMode::Release, Status::Ok, false},
      {LockMode::NoWait, Status::Ok, true},
      {LockMode::Release, Status::Ok, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.mode));
    EXPECT_EQ(t.LockHeader(s.mode), s.status);
    EXPECT_EQ(t.HoldsHeaderLock(), s.heldAfter);
  }
  // A record test while the header lock is held.
  ASSERT_EQ(t.LockHeader(LockMode::Wait), Status::Ok);
  EXPECT_TRUE(HeldElsewhere(dir / "QRK.DBF", 4, 4));
  EXPECT_FALSE(HeldElsewhere(dir / "QRK.DBF", 0, 4));
  EXPECT_FALSE(HeldElsewhere(dir / "QRK.DBF", 8, 4));
  EXPECT_EQ(t.LockRecord(1, 1, LockMode::Test), Status::TestWhileHeader);
  EXPECT_EQ(t.LockHeader(LockMode::Release), Status::Ok);
}

// Who only reads the count takes the header lock shared: beside other readers, never
// beside a writer of the count. A held lock changes its kind in place.
TEST_F(Locks, HeaderLockKinds) {
  using storage::LockKind;
  Table& reader = Open(Sharing::Shared);
  Table& other = Open(Sharing::Shared);
  ASSERT_EQ(reader.LockHeader(LockMode::Wait, LockKind::Shared), Status::Ok);
  EXPECT_EQ(reader.HeaderLockKind(), LockKind::Shared);
  EXPECT_EQ(reader.LockHeader(LockMode::NoWait, LockKind::Shared), Status::LockHeld);
  EXPECT_EQ(other.LockHeader(LockMode::NoWait, LockKind::Shared), Status::Ok);
  EXPECT_EQ(other.RefreshRecordCount(), Status::Ok);  // held already: nothing more to take
  EXPECT_EQ(reader.LockHeader(LockMode::NoWait, LockKind::Exclusive), Status::LockRefused);
  EXPECT_EQ(reader.HeaderLockKind(), LockKind::Shared);  // refused: still shared
  EXPECT_EQ(other.LockHeader(LockMode::Release), Status::Ok);
  // Once alone, it becomes the writer's lock without letting go of the count.
  ASSERT_EQ(reader.LockHeader(LockMode::NoWait, LockKind::Exclusive), Status::Ok);
  EXPECT_EQ(reader.HeaderLockKind(), LockKind::Exclusive);
  EXPECT_TRUE(reader.HoldsHeaderLock());
  EXPECT_TRUE(HeldElsewhere(dir / "QRK.DBF", 4, 4));
  EXPECT_EQ(other.LockHeader(LockMode::NoWait, LockKind::Shared), Status::LockRefused);
  ASSERT_EQ(reader.LockHeader(LockMode::NoWait, LockKind::Shared), Status::Ok);
  EXPECT_EQ(other.LockHeader(LockMode::NoWait, LockKind::Shared), Status::Ok);
  EXPECT_EQ(other.LockHeader(LockMode::Release), Status::Ok);
  EXPECT_EQ(reader.LockHeader(LockMode::Release), Status::Ok);
  EXPECT_FALSE(HeldElsewhere(dir / "QRK.DBF", 4, 4));
}

TEST_F(Locks, MemoLockStates) {
  MemoFile& m = OpenMemo(Sharing::Shared);
  struct Step {
    LockMode mode;
    Status status;
    bool heldAfter;
  };
  const Step steps[] = {
      {LockMode::Release, Status::NotLocked, false},
      {LockMode::Test, Status::RegionFree, false},
      {LockMode::Wait, Status::Ok, true},
      {LockMode::Wait, Status::LockHeld, true},
      {LockMode::Test, Status::LockHeld, true},
      {LockMode::NoWait, Status::LockHeld, true},
      {LockMode::Release, Status::Ok, false},
      {LockMode::Release, Status::NotLocked, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.mode));
    EXPECT_EQ(m.Lock(s.mode), s.status);
    EXPECT_EQ(m.HoldsLock(), s.heldAfter);
  }
  ASSERT_EQ(m.Lock(LockMode::Wait), Status::Ok);
  // Past 2 GB: the memo file of 10-digit block numbers.
  EXPECT_TRUE(HeldElsewhere(dir / "QRK.DBT", storage::MemoLockLength - 1, 1));
  EXPECT_TRUE(HeldElsewhere(dir / "QRK.DBT", uint64_t{9'999'999'999} * 512, 4096));
  EXPECT_FALSE(HeldElsewhere(dir / "QRK.DBT", storage::MemoLockLength, 1));
  EXPECT_EQ(m.Lock(LockMode::Release), Status::Ok);
}

// The guards: held while they live, released when they end or when asked; a refused lock
// is not released; a table holding the header lock keeps it through a HeaderLock.
TEST_F(Locks, GuardsLockAndUnlock) {
  Table& t = Open(Sharing::Shared);
  Table& other = Open(Sharing::Shared);
  MemoFile& m = OpenMemo(Sharing::Shared);
  {
    storage::RecordLock record(t, 2, 2);
    ASSERT_TRUE(record);
    EXPECT_EQ(t.LockedRecord(), 2u);
    EXPECT_EQ(t.LockedCount(), 2u);
    EXPECT_TRUE(HeldElsewhere(dir / "QRK.DBF", 97 + 83, 166));
    storage::RecordLock again(t, 3);  // this table holds a record lock already
    EXPECT_FALSE(again);
    EXPECT_EQ(again.status(), Status::RecordLockHeld);
  }
  EXPECT_EQ(t.LockedRecord(), 0u);
  EXPECT_FALSE(HeldElsewhere(dir / "QRK.DBF", 97 + 83, 166));
  {
    storage::MemoLock memo(m);
    ASSERT_TRUE(memo);
    EXPECT_TRUE(m.HoldsLock());
    EXPECT_EQ(memo.Unlock(), Status::Ok);
    EXPECT_FALSE(m.HoldsLock());
    EXPECT_EQ(memo.Unlock(), Status::Ok);  // nothing more to release
  }
  {
    storage::HeaderLock header(t);
    ASSERT_TRUE(header);
    EXPECT_TRUE(t.HoldsHeaderLock());
    EXPECT_EQ(other.LockHeader(LockMode::NoWait), Status::LockRefused);
  }
  EXPECT_FALSE(t.HoldsHeaderLock());
  ASSERT_EQ(t.LockHeader(LockMode::Wait), Status::Ok);
  {
    storage::HeaderLock nested(t);
    EXPECT_TRUE(nested);
  }
  EXPECT_TRUE(t.HoldsHeaderLock());
  EXPECT_EQ(t.LockHeader(LockMode::Release), Status::Ok);
}

// Every step that takes the header lock and then reads the count lets the lock go when
// that read fails: a kept header lock would stop every other station at its next append.
TEST_F(Locks, FailedCountReadReleasesTheHeaderLock) {
  const Bytes rec(83, ' ');
  const struct {
    const char* what;
    Status (*step)(Table&, const Bytes&);
  } steps[] = {
      {"append", [](Table& t, const Bytes& r) { return t.AppendRecord(r); }},
      {"refresh", [](Table& t, const Bytes&) { return t.RefreshRecordCount(); }},
      {"cut the tail", [](Table& t, const Bytes&) { return t.CutUncountedTail(); }},
      {"close after a write", [](Table& t, const Bytes&) { return t.Close(); }},
  };
  Table& other = Open(Sharing::Shared);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    Table& t = Open(Sharing::Shared);
    {
      storage::RecordLock lock(t, 2);  // a write, so that Close writes the header back
      ASSERT_EQ(lock.Finish(t.WriteRecord(2, rec)), Status::Ok);
    }
    files.ArmFault(storage::FileOp::Read, 1, storage::FaultAction::Fail, Status::GeneralFailure);
    EXPECT_EQ(s.step(t, rec), Status::GeneralFailure);
    files.ClearFaults();
    EXPECT_TRUE(t.IsOpen());
    EXPECT_FALSE(t.HoldsAnyLock());
    EXPECT_FALSE(HeldElsewhere(dir / "QRK.DBF", 4, 4));
    EXPECT_EQ(other.LockHeader(LockMode::NoWait), Status::Ok);
    EXPECT_EQ(other.LockHeader(LockMode::Release), Status::Ok);
  }
}

// Two tables on one file in one process conflict as two stations do.
// Locks held together are taken record, header, memo: the order is counted across the
// files of one file system, and a lock asked for out of it stops a debug build.
TEST_F(Locks, LocksHeldTogetherAreTakenInOneOrder) {
  Table& t = Open(Sharing::Shared);
  Table& other = Open(Sharing::Shared);
  MemoFile& m = OpenMemo(Sharing::Shared);
  {
    storage::HeaderLock header(t);
    storage::RecordLock record(t, 1);
    storage::MemoLock memo(m);
    ASSERT_TRUE(record && header && memo);
    EXPECT_EQ(files.Locks().Held(storage::LockRank::Record), 1);
    EXPECT_EQ(files.Locks().Held(storage::LockRank::Memo), 1);
    EXPECT_TRUE(files.Locks().MayTake(storage::LockRank::Memo));
    EXPECT_FALSE(files.Locks().MayTake(storage::LockRank::Record));
  }
  for (auto kind :
       {storage::LockRank::Record, storage::LockRank::Header, storage::LockRank::Memo}) {
    EXPECT_EQ(files.Locks().Held(kind), 0);
  }
  ASSERT_EQ(m.Lock(LockMode::Wait), Status::Ok);
  EXPECT_DEBUG_DEATH(static_cast<void>(other.LockRecord(2, 1, LockMode::Wait)),
                     "locks are taken header, record, memo");
  EXPECT_DEBUG_DEATH(static_cast<void>(other.LockHeader(LockMode::NoWait)),
                     "locks are taken header, record, memo");
  EXPECT_EQ(m.Lock(LockMode::Release), Status::Ok);
  // The append's order: the header lock, then the record lock of the place it writes.
  ASSERT_EQ(t.LockRecord(1, 1, LockMode::Wait), Status::Ok);
  EXPECT_DEBUG_DEATH(static_cast<void>(t.AppendRecord(Bytes(83, ' '))),
                     "locks are taken header, record, memo");
  EXPECT_EQ(t.LockRecord(1, 1, LockMode::Release), Status::Ok);
}

// Record locks of the largest table (record numbers to 2^31 - 1, 83 bytes each) never
// touch the station's bytes: with another station joined, records 25,873,293 (where the
// station's bytes once lay) and 2^31 - 1 are locked at once, and the pack mutex and the
// presence byte stay as the stations hold them.
TEST_F(Locks, RecordLocksOfTheLargestTableLeaveTheStationsBytesAlone) {
  Table& t = Open(Sharing::Shared);
  storage::Station other;
  ASSERT_EQ(other.Join(files, dir / "QRK.DBF"), Status::Ok);
  for (const storage::RecordNo n : {storage::RecordNo{25'873'293}, storage::MaxRecordNo}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(t.LockRecord(n, 1, LockMode::NoWait), Status::Ok);
    EXPECT_FALSE(HeldElsewhere(dir / "QRK.DBF", static_cast<off_t>(storage::PackMutexOffset), 1));
    EXPECT_TRUE(HeldElsewhere(dir / "QRK.DBF", 97 + (static_cast<off_t>(n) - 1) * 83, 83));
    EXPECT_EQ(t.LockRecord(0, 0, LockMode::Release), Status::Ok);
  }
  // The whole table's record region, from record 1 to 2^31 - 1, ends before them.
  ASSERT_EQ(t.LockRecord(1, storage::MaxRecordNo, LockMode::NoWait), Status::Ok);
  EXPECT_EQ(t.LockRecord(0, 0, LockMode::Release), Status::Ok);
}

TEST_F(Locks, TwoTablesConflict) {
  Table& a = Open(Sharing::Shared);
  Table& b = Open(Sharing::Shared);
  ASSERT_EQ(a.LockRecord(2, 1, LockMode::Wait), Status::Ok);
  EXPECT_EQ(b.LockRecord(2, 1, LockMode::NoWait), Status::LockRefused);
  EXPECT_EQ(b.LockRecord(2, 1, LockMode::Test), Status::LockRefused);
  EXPECT_EQ(b.LockedRecord(), 0u);
  EXPECT_EQ(b.LockRecord(1, 2, LockMode::NoWait), Status::LockRefused);  // 1-2 overlap 2
  EXPECT_EQ(b.LockRecord(3, 1, LockMode::NoWait), Status::Ok);
  EXPECT_EQ(b.LockRecord(3, 1, LockMode::Release), Status::Ok);
  EXPECT_EQ(a.LockRecord(2, 1, LockMode::Release), Status::Ok);
  EXPECT_EQ(b.LockRecord(2, 1, LockMode::NoWait), Status::Ok);
  EXPECT_EQ(b.LockRecord(2, 1, LockMode::Release), Status::Ok);

  ASSERT_EQ(a.LockHeader(LockMode::Wait), Status::Ok);
  EXPECT_EQ(b.LockHeader(LockMode::NoWait), Status::LockRefused);
  EXPECT_EQ(b.LockHeader(LockMode::Test), Status::LockRefused);
  EXPECT_EQ(a.LockHeader(LockMode::Release), Status::Ok);

  MemoFile& m1 = OpenMemo(Sharing::Shared);
  MemoFile& m2 = OpenMemo(Sharing::Shared);
  ASSERT_EQ(m1.Lock(LockMode::Wait), Status::Ok);
  EXPECT_EQ(m2.Lock(LockMode::NoWait), Status::LockRefused);
  EXPECT_EQ(m2.Lock(LockMode::Test), Status::LockRefused);
  EXPECT_FALSE(m2.HoldsLock());
  EXPECT_EQ(m1.Lock(LockMode::Release), Status::Ok);
  EXPECT_EQ(m2.Lock(LockMode::NoWait), Status::Ok);
  EXPECT_EQ(m2.Lock(LockMode::Release), Status::Ok);
}

// Record 3 at 263, and record 395 at 97 + 394 * 83 = 32799: its low offset word is above
// 32767 and must reach the system unchanged.
TEST_F(Locks, ExactRecordRegions) {
  Table& t = Open(Sharing::Shared);
  struct RegionCase {
    RecordNo n;
    RecordNo count;
    off_t offset;
    off_t length;
  };
  const RegionCase cases[] = {{3, 1, 263, 83},
                              {395, 1, 32799, 83},
                              {395, 3, 32799, 249},
                              {2147483647u, 1, 97 + 2147483646LL * 83, 83}};
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.n);
    ASSERT_EQ(t.LockRecord(c.n, c.count, LockMode::NoWait), Status::Ok);
    EXPECT_TRUE(HeldElsewhere(dir / "QRK.DBF", c.offset, 1));
    EXPECT_TRUE(HeldElsewhere(dir / "QRK.DBF", c.offset + c.length - 1, 1));
    EXPECT_FALSE(HeldElsewhere(dir / "QRK.DBF", c.offset - 1, 1));
    EXPECT_FALSE(HeldElsewhere(dir / "QRK.DBF", c.offset + c.length, 1));
    ASSERT_EQ(t.LockRecord(0, 0, LockMode::Release), Status::Ok);
    EXPECT_FALSE(HeldElsewhere(dir / "QRK.DBF", c.offset, c.length));
  }
  EXPECT_EQ(t.LockRecord(2, 0, LockMode::NoWait), Status::RecordRange);
}

// A test never releases a lock this file holds on the same region.
TEST_F(Locks, TestLeavesOwnLocksAlone) {
  WriteFileBytes(dir / "F", std::string(400, 'x'));
  storage::Result<storage::File> f = files.Open(dir / "F");
  ASSERT_TRUE(f.ok());
  ASSERT_EQ(storage::LockRegion(*f, LockMode::Wait, 97 + 83, 83), Status::Ok);
  EXPECT_EQ(storage::LockRegion(*f, LockMode::Test, 97 + 83, 83), Status::RegionFree);
  EXPECT_TRUE(HeldElsewhere(dir / "F", 97 + 83, 83));
  EXPECT_EQ(storage::LockRegion(*f, LockMode::NoWait, 0, 0), Status::LockRefused);
  EXPECT_EQ(storage::LockRegion(*f, LockMode::Test, 0, 0), Status::RegionFree);
  EXPECT_EQ(storage::LockRegion(*f, LockMode::Release, 97 + 83, 83), Status::Ok);
  EXPECT_FALSE(HeldElsewhere(dir / "F", 97 + 83, 83));
}

// Wait waits until the holder lets go: the waiter sees the holder's "released" mark,
// which is set just before the unlock. Thread and process stations alike.
TEST_F(Locks, WaitingLockIsGrantedOnRelease) {
  Table& holder = Open(Sharing::Shared);
  Table& waiter = Open(Sharing::Shared);
  ASSERT_EQ(holder.LockRecord(1, 1, LockMode::Wait), Status::Ok);
  std::atomic<bool> released{false};
  std::atomic<bool> sawRelease{false};
  std::atomic<Status> status{Status::GeneralFailure};
  std::thread other([&] {
    storage::RecordLock lock(waiter, 1);
    status.store(lock.status());
    sawRelease = released.load();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  released = true;
  EXPECT_EQ(holder.LockRecord(1, 1, LockMode::Release), Status::Ok);
  other.join();
  EXPECT_EQ(status.load(), Status::Ok);
  EXPECT_TRUE(sawRelease.load());
  EXPECT_EQ(waiter.LockedRecord(), 0u);

  // The memo-file lock across processes: the child reports through a pipe.
  MemoFile& memo = OpenMemo(Sharing::Shared);
  ASSERT_EQ(memo.Lock(LockMode::Wait), Status::Ok);
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  if (child == 0) {
    storage::Result<MemoFile> mine = MemoFile::Open(files, dir / "QRK.DBT", Sharing::Shared);
    if (!mine) _exit(2);
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(3);
    if (mine->Lock(LockMode::Wait) != Status::Ok) _exit(4);
    // Granted: the parent must already have written its mark.
    char mark = 0;
    int flags = fcntl(done[0], F_GETFL);
    fcntl(done[0], F_SETFL, flags | O_NONBLOCK);
    _exit(read(done[0], &mark, 1) == 1 && mark == 'u' ? 0 : 5);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(write(done[1], "u", 1), 1);
  EXPECT_EQ(memo.Lock(LockMode::Release), Status::Ok);
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  EXPECT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

}  // namespace
