// The file layer: DOS codes, short reads and writes, shared locks, and the fault switches
// that the pack and crash tests rely on.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "storage/dos_file.h"
#include "storage/engine_alloc.h"
#include "storage/locks.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"

namespace {

// Checks the file calls by their plain numeric codes, 0 for success, on real files in a fresh
// directory. The fault switches are set through free functions and not on a handle, so an armed
// fault would outlive its test; TearDown clears both kinds even when an ASSERT has ended the test
// early. Call counts run until the next FileFaultClear and show which calls were made.
class DosFiles : public testing::Test {
 protected:
  void TearDown() override {
    FileFaultClear();
    AllocFaultClear();
  }
  TempDir dir;
};

TEST_F(DosFiles, ErrnoTable) {
  const std::pair<int, EngineStatus> cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4}, {EACCES, 5}, {EPERM, 5},
      {EBADF, 6},  {EAGAIN, 33}, {ENOSPC, 101}, {EDQUOT, 101}, {EEXIST, 80}, {EPIPE, 31},
  };
  for (auto [err, code] : cases) EXPECT_EQ(DosErrorFromErrno(err), code) << err;
}

TEST_F(DosFiles, OpenReadWriteStatuses) {
  DosFile f;
  EXPECT_EQ(DosOpen(dir / "none", f), 2);
  EXPECT_EQ(f.fd, -1);
  EXPECT_EQ(DosOpen(dir / "none/x", f), 3);
  EXPECT_EQ(DosOpen(dir.path, f), 5);  // a directory is no data file
  // A name over the 255 bytes Linux allows counts as a bad path, 3, not as a missing file, 2.
  EXPECT_EQ(DosOpen(std::string(300, 'a'), f), 3);
  ASSERT_EQ(DosCreate(dir / "f", f), 0);
  ASSERT_EQ(DosWrite(f, 10, "abc", 3), 0);
  uint64_t size = 0;
  ASSERT_EQ(DosFileSize(f, size), 0);
  EXPECT_EQ(size, 13u);
  char buf[8] = {};
  size_t got = 99;
  // The write at 10 made the file 13 bytes long, so only bytes 11 and 12 are left to read: the
  // code is 100, yet both bytes are delivered and counted.
  EXPECT_EQ(DosRead(f, 11, buf, 8, &got), 100);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(std::string(buf, 2), "bc");
  EXPECT_EQ(DosRead(f, 1000, buf, 8, &got), 100);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(DosTruncate(f, 11), 0);
  ASSERT_EQ(DosFileSize(f, size), 0);
  EXPECT_EQ(size, 11u);
  EXPECT_EQ(DosClose(f), 0);
  EXPECT_EQ(f.fd, -1);
  DosFile again;
  EXPECT_EQ(DosCreateNew(dir / "f", again), 80);
  ASSERT_EQ(DosOpenRead(dir / "f", again), 0);
  EXPECT_EQ(DosWrite(again, 0, "x", 1), 6);  // read-only
  EXPECT_EQ(DosClose(again), 0);
  EXPECT_EQ(DosRename(dir / "f", dir / "g"), 0);
  EXPECT_TRUE(DosExists(dir / "g"));
  EXPECT_EQ(DosRename(dir / "f", dir / "h"), 2);
  EXPECT_EQ(DosUnlink(dir / "g"), 0);
  EXPECT_EQ(DosUnlink(dir / "g"), 2);
}

TEST_F(DosFiles, SharedLocks) {
  WriteFileBytes(dir / "f", "0123456789");
  DosFile a, b, c;
  ASSERT_EQ(DosOpen(dir / "f", a), 0);
  ASSERT_EQ(DosOpen(dir / "f", b), 0);
  ASSERT_EQ(DosOpen(dir / "f", c), 0);
  EXPECT_EQ(DosLockRegionShared(a, 0, 4, false), 0);
  EXPECT_EQ(DosLockRegionShared(b, 2, 4, false), 0);
  // Byte 3 lies in both shared regions, 0 to 3 and 2 to 5. All three handles are in one process,
  // so the conflict needs locks that belong to the open file and not to the process.
  EXPECT_EQ(DosLockRegion(c, 3, 1, false), 33);
  bool free = true;
  EXPECT_EQ(DosTestRegion(c, 0, 1, free), 0);
  EXPECT_FALSE(free);
  EXPECT_EQ(DosTestRegion(c, 6, 4, free), 0);
  EXPECT_TRUE(free);
  EXPECT_EQ(DosLockRegion(c, 0, 0, false), 1);  // no lock "to the end of the file"
  EXPECT_EQ(DosUnlockRegion(a, 0, 4), 0);
  EXPECT_EQ(DosUnlockRegion(b, 2, 4), 0);
  EXPECT_EQ(DosLockRegion(c, 3, 1, false), 0);
  for (DosFile* f : {&a, &b, &c}) EXPECT_EQ(DosClose(*f), 0);
}

TEST_F(DosFiles, FaultSwitches) {
  WriteFileBytes(dir / "f", "0123456789");
  DosFile f;
  ASSERT_EQ(DosOpen(dir / "f", f), 0);
  char buf[4];
  FileFaultClear();
  FileFaultArm(FileOp::Read, 2, FaultAction::Fail, 30);
  EXPECT_EQ(DosRead(f, 0, buf, 4), 0);
  EXPECT_EQ(DosRead(f, 0, buf, 4), 30);
  EXPECT_EQ(DosRead(f, 0, buf, 4), 0);  // once only
  EXPECT_EQ(FileCallCount(FileOp::Read), 3);
  FileFaultArm(FileOp::Write, 1, FaultAction::FailFromThenOn, 101);
  EXPECT_EQ(DosWrite(f, 0, "ab", 2), 101);
  EXPECT_EQ(DosWrite(f, 0, "ab", 2), 101);
  EXPECT_EQ(ReadFileBytes(dir / "f"), "0123456789");  // a failed call writes nothing
  FileFaultClear();
  // Leaves ab23456789 in the file, which the check after the child's writes builds on.
  EXPECT_EQ(DosWrite(f, 0, "ab", 2), 0);
  EXPECT_EQ(FileCallCount(FileOp::Read), 0);
  // A failed close still gives the descriptor back.
  const int fds = OpenDescriptorCount();
  FileFaultArm(FileOp::Close, 1, FaultAction::Fail, 6);
  EXPECT_EQ(DosClose(f), 6);
  EXPECT_EQ(OpenDescriptorCount(), fds - 1);

  // Exit ends the process before the call is made.
  pid_t child = fork();
  if (child == 0) {
    DosFile g;
    if (DosOpen(dir / "f", g) != 0) _exit(1);
    // The count starts at the arming: the write of "ab" above does not count, so X goes through
    // and the process ends at Y. Being armed in the child, the switch does not touch the parent's.
    FileFaultArm(FileOp::Write, 2, FaultAction::Exit, 77);
    DosWrite(g, 0, "X", 1);
    DosWrite(g, 1, "Y", 1);  // never made
    // Reached only if the exit did not fire. _exit skips the destructors, which would remove the
    // directory the parent still reads.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 77);
  EXPECT_EQ(ReadFileBytes(dir / "f"), "Xb23456789");
}

TEST_F(DosFiles, AllocFaultSwitch) {
  // With true the failure lasts from the second call until the clear, hence two null results.
  AllocFaultArm(2, true);
  void* first = EngineAlloc(8);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(EngineAlloc(8), nullptr);
  EXPECT_EQ(EngineAlloc(8), nullptr);
  AllocFaultClear();
  void* later = EngineAlloc(8);
  EXPECT_NE(later, nullptr);
  EngineFree(first);
  EngineFree(later);
}

// A shared open reads the header under the header lock: lock, read, unlock.
TEST_F(DosFiles, SharedOpenTakesTheHeaderLock) {
  TableSpec spec;
  spec.fields = QrkFields();
  WriteFileBytes(dir / "T.DBF", MakeTable(spec));
  for (int mode : {OpenUnshared, OpenShared, OpenShared2}) {
    FileFaultClear();
    TableHandle* t = nullptr;
    ASSERT_EQ(OpenTable(dir / "T.DBF", mode, t), 0);
    // Lock and unlock both count as FileOp::Lock, which makes 2 for a shared open; the clear in
    // each round keeps the modes from adding up.
    EXPECT_EQ(FileCallCount(FileOp::Lock), mode == OpenUnshared ? 0 : 2) << mode;
    EXPECT_EQ(t->lockFlags, 0);
    EXPECT_EQ(CloseTable(t), 0);
  }
}

}  // namespace
