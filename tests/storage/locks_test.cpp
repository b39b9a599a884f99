// Region locks: the state rules of each lock, conflicts between two handles on one file,
// the exact regions, and a waiting lock that is granted when the holder lets go.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "storage/memo.h"
#include "storage/locks.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"

namespace {

class Locks : public testing::Test {
 protected:
  void SetUp() override {
    TableSpec spec;
    spec.fields = QrkFields();
    for (int i = 1; i <= 3; ++i) spec.records.push_back(QrkRecord("R" + std::to_string(i), "1"));
    WriteFileBytes(dir / "T.DBF", MakeTable(spec));
    ASSERT_EQ(CreateMemoFile(dir / "T.DBT"), 0);
  }
  TableHandle* Open(int mode) {
    TableHandle* t = nullptr;
    EXPECT_EQ(OpenTable(dir / "T.DBF", mode, t), 0);
    tables.push_back(t);
    return t;
  }
  MemoHandle* OpenMemo(int mode) {
    MemoHandle* m = nullptr;
    EXPECT_EQ(OpenMemoFile(dir / "T.DBT", mode, m), 0);
    memos.push_back(m);
    return m;
  }
  void TearDown() override {
    for (TableHandle*& t : tables) EXPECT_EQ(CloseTable(t), 0);
    for (MemoHandle*& m : memos) EXPECT_EQ(CloseMemoFile(m), 0);
  }
  TempDir dir;
  std::vector<TableHandle*> tables;
  std::vector<MemoHandle*> memos;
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

TEST_F(Locks, UnsharedHandlesAnswerMinusOne) {
  TableHandle* t = Open(OpenUnshared);
  MemoHandle* m = OpenMemo(OpenUnshared);
  for (int16_t mode : {0, 1, 2, 3, 5}) {
    EXPECT_EQ(LockRecord(*t, 1, 1, mode), -1);
    EXPECT_EQ(LockTableHeader(*t, mode), -1);
    EXPECT_EQ(LockMemoFile(*m, mode), -1);
  }
  EXPECT_EQ(t->lockFlags, 0);
  EXPECT_EQ(t->lockedRecord, 0);
  EXPECT_FALSE(m->lockHeld);
}

// Each step of a lock's state table: the call, its status, and the state afterwards.
TEST_F(Locks, RecordLockStates) {
  TableHandle* t = Open(OpenShared);
  struct Step {
    RecordNumber n;
    int16_t mode;
    EngineStatus status;
    RecordNumber lockedAfter;
  };
  const Step steps[] = {
      {3, LockTest, 546, 0},     // free region: tested and left unlocked
      {2, LockRelease, 545, 0},  // nothing held
      {5, LockWait, 0, 5},
      {6, LockWait, 542, 5},
      {6, LockNoWait, 542, 5},
      {6, LockTest, 542, 5},     // a test while holding asks nothing
      {9, LockRelease, 0, 0},    // releases record 5, whatever number is given
      {9, LockRelease, 545, 0},
      {0, LockWait, 502, 0},     // no region for record 0 or a fraction
      {1.5, LockNoWait, 502, 0},
      {2, 4, 547, 0},
      {2, -1, 547, 0},
      {2, LockNoWait, 0, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "record " << s.n << " mode " << s.mode);
    EXPECT_EQ(LockRecord(*t, s.n, 1, s.mode), s.status);
    EXPECT_EQ(t->lockedRecord, s.lockedAfter);
    EXPECT_EQ((t->lockFlags & LockFlagRecord) != 0, s.lockedAfter != 0);
  }
  EXPECT_FALSE(HeldElsewhere(dir / "T.DBF", 97 + 4 * 83, 83));  // record 5 was released
  EXPECT_TRUE(HeldElsewhere(dir / "T.DBF", 97 + 83, 83));       // record 2 is held
  EXPECT_EQ(LockRecord(*t, 2, 1, LockRelease), 0);
}

TEST_F(Locks, HeaderLockStates) {
  TableHandle* t = Open(OpenShared);
  struct Step {
    int16_t mode;
    EngineStatus status;
    bool heldAfter;
  };
  const Step steps[] = {
      {LockRelease, 545, false}, {5, 547, false}, {LockTest, 546, false},
      {LockWait, 0, true},       {LockWait, 541, true}, {LockNoWait, 541, true},
      {LockTest, 544, true},     {LockRelease, 0, false}, {LockNoWait, 0, true},
      {LockRelease, 0, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.mode);
    EXPECT_EQ(LockTableHeader(*t, s.mode), s.status);
    EXPECT_EQ((t->lockFlags & LockFlagHeader) != 0, s.heldAfter);
  }
  // A record test while the header lock is held.
  ASSERT_EQ(LockTableHeader(*t, LockWait), 0);
  EXPECT_TRUE(HeldElsewhere(dir / "T.DBF", 4, 4));
  EXPECT_FALSE(HeldElsewhere(dir / "T.DBF", 0, 4));
  EXPECT_FALSE(HeldElsewhere(dir / "T.DBF", 8, 4));
  EXPECT_EQ(LockRecord(*t, 1, 1, LockTest), 544);
  EXPECT_EQ(LockTableHeader(*t, LockRelease), 0);
}

TEST_F(Locks, MemoLockStates) {
  MemoHandle* m = OpenMemo(OpenShared);
  struct Step {
    int16_t mode;
    EngineStatus status;
    bool heldAfter;
  };
  const Step steps[] = {
      {LockRelease, 545, false}, {7, 547, false},  {LockTest, 546, false},
      {LockWait, 0, true},       {LockWait, 541, true}, {LockTest, 541, true},
      {7, 541, true},            {LockRelease, 0, false}, {LockRelease, 545, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.mode);
    EXPECT_EQ(LockMemoFile(*m, s.mode), s.status);
    EXPECT_EQ(m->lockHeld, s.heldAfter);
  }
  ASSERT_EQ(LockMemoFile(*m, LockWait), 0);
  EXPECT_TRUE(HeldElsewhere(dir / "T.DBT", 2147483645, 1));
  EXPECT_FALSE(HeldElsewhere(dir / "T.DBT", 2147483647, 1));
  EXPECT_EQ(LockMemoFile(*m, LockRelease), 0);
}

// Two handles on one file in one process conflict as two stations do.
TEST_F(Locks, TwoHandlesConflict) {
  TableHandle* a = Open(OpenShared);
  TableHandle* b = Open(OpenShared2);
  ASSERT_EQ(LockRecord(*a, 2, 1, LockWait), 0);
  EXPECT_EQ(LockRecord(*b, 2, 1, LockNoWait), 540);
  EXPECT_EQ(LockRecord(*b, 2, 1, LockTest), 540);
  EXPECT_EQ(b->lockedRecord, 0);
  EXPECT_EQ(LockRecord(*b, 1, 2, LockNoWait), 540);  // records 1-2 overlap record 2
  EXPECT_EQ(LockRecord(*b, 3, 1, LockNoWait), 0);
  EXPECT_EQ(LockRecord(*b, 3, 1, LockRelease), 0);
  EXPECT_EQ(LockRecord(*a, 2, 1, LockRelease), 0);
  EXPECT_EQ(LockRecord(*b, 2, 1, LockNoWait), 0);
  EXPECT_EQ(LockRecord(*b, 2, 1, LockRelease), 0);

  ASSERT_EQ(LockTableHeader(*a, LockWait), 0);
  EXPECT_EQ(LockTableHeader(*b, LockNoWait), 540);
  EXPECT_EQ(LockTableHeader(*b, LockTest), 540);
  EXPECT_EQ(LockTableHeader(*a, LockRelease), 0);

  MemoHandle* m1 = OpenMemo(OpenShared);
  MemoHandle* m2 = OpenMemo(OpenShared);
  ASSERT_EQ(LockMemoFile(*m1, LockWait), 0);
  EXPECT_EQ(LockMemoFile(*m2, LockNoWait), 540);
  EXPECT_EQ(LockMemoFile(*m2, LockTest), 540);
  EXPECT_FALSE(m2->lockHeld);
  EXPECT_EQ(LockMemoFile(*m1, LockRelease), 0);
  EXPECT_EQ(LockMemoFile(*m2, LockNoWait), 0);
  EXPECT_EQ(LockMemoFile(*m2, LockRelease), 0);
}

// Record 3 at 263, and record 395 at 97 + 394 * 83 = 32799: its low offset word is above
// 32767 and must reach the system unchanged.
TEST_F(Locks, ExactRecordRegions) {
  TableHandle* t = Open(OpenShared);
  struct RegionCase {
    RecordNumber n;
    int32_t count;
    off_t offset;
    off_t length;
  };
  const RegionCase cases[] = {{3, 1, 263, 83}, {395, 1, 32799, 83}, {395, 3, 32799, 249},
                              {2147483647.0, 1, 97 + 2147483646LL * 83, 83}};
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.n);
    ASSERT_EQ(LockRecord(*t, c.n, c.count, LockNoWait), 0);
    EXPECT_TRUE(HeldElsewhere(dir / "T.DBF", c.offset, 1));
    EXPECT_TRUE(HeldElsewhere(dir / "T.DBF", c.offset + c.length - 1, 1));
    EXPECT_FALSE(HeldElsewhere(dir / "T.DBF", c.offset - 1, 1));
    EXPECT_FALSE(HeldElsewhere(dir / "T.DBF", c.offset + c.length, 1));
    ASSERT_EQ(LockRecord(*t, 0, 0, LockRelease), 0);
    EXPECT_FALSE(HeldElsewhere(dir / "T.DBF", c.offset, c.length));
  }
  EXPECT_EQ(LockRecord(*t, 2, 0, LockNoWait), 502);
}

// A test never releases a lock this handle holds on the same region.
TEST_F(Locks, TestLeavesOwnLocksAlone) {
  TableHandle* t = Open(OpenShared);
  ASSERT_EQ(LockRecord(*t, 2, 1, LockWait), 0);
  EXPECT_EQ(LockRegion(t->file, LockTest, 97 + 83, 83), 546);
  EXPECT_TRUE(HeldElsewhere(dir / "T.DBF", 97 + 83, 83));
  EXPECT_EQ(LockRegion(t->file, 9, 0, 1), 547);
  EXPECT_EQ(LockRegion(t->file, LockNoWait, 0, 0), 540);
  EXPECT_EQ(LockRecord(*t, 2, 1, LockRelease), 0);
}

// Mode 0 waits until the holder lets go: the waiter sees the holder's "released" mark,
// which is set just before the unlock. Thread and process stations alike.
TEST_F(Locks, WaitingLockIsGrantedOnRelease) {
  TableHandle* holder = Open(OpenShared);
  TableHandle* waiter = Open(OpenShared);
  ASSERT_EQ(LockRecord(*holder, 1, 1, LockWait), 0);
  std::atomic<bool> released{false};
  std::atomic<bool> sawRelease{false};
  std::atomic<EngineStatus> status{-99};
  std::thread other([&] {
    status = LockRecord(*waiter, 1, 1, LockWait);
    sawRelease = released.load();
    LockRecord(*waiter, 1, 1, LockRelease);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  released = true;
  EXPECT_EQ(LockRecord(*holder, 1, 1, LockRelease), 0);
  other.join();
  EXPECT_EQ(status.load(), 0);
  EXPECT_TRUE(sawRelease.load());

  // The memo-file lock across processes: the child reports through a pipe.
  MemoHandle* memo = OpenMemo(OpenShared);
  ASSERT_EQ(LockMemoFile(*memo, LockWait), 0);
  int ready[2], done[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  if (child == 0) {
    MemoHandle* mine = nullptr;
    if (OpenMemoFile(dir / "T.DBT", OpenShared, mine) != 0) _exit(2);
    char c = 'r';
    if (write(ready[1], &c, 1) != 1) _exit(3);
    if (LockMemoFile(*mine, LockWait) != 0) _exit(4);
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
  EXPECT_EQ(LockMemoFile(*memo, LockRelease), 0);
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  EXPECT_TRUE(WIFEXITED(wstatus));
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
}

}  // namespace
