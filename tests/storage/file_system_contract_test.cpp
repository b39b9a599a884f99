// The file layer's promises (storage/file_system.h) held by both file systems the tests
// hand the engines: the POSIX one on a temporary directory and the in-memory one. Each
// case runs on both, so the in-memory file system answers as the system does: names,
// creates, renames and unlinks, links, positioned transfers, and region locks between
// open files and between stations, waits included. The reading POSIX file system refuses
// every change.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "storage/file_system.h"
#include "storage/locks.h"
#include "storage/posix_file_system.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/memory_file_system.h"

namespace {

using storage::Access;
using storage::Blocking;
using storage::File;
using storage::NameKind;
using storage::Result;
using storage::Status;

std::span<const uint8_t> Text(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

enum class Kind { Posix, Memory };

// Two stations on one set of files, and what a test does past them.
class Backing {
 public:
  virtual ~Backing() = default;
  virtual storage::FileSystem& Station(int n) = 0;  // 0 or 1; the data directory set
  virtual void Put(const std::string& name, const std::string& bytes) = 0;
  virtual std::string Bytes(const std::string& name) = 0;
  virtual void Link(const std::string& name, const std::string& target) = 0;
  virtual void Directory(const std::string& name) = 0;
};

class PosixBacking final : public Backing {
 public:
  PosixBacking() {
    for (storage::PosixFileSystem& s : stations_)
      EXPECT_EQ(s.SetDataDirectory(dir_.path), Status::Ok);
  }
  storage::FileSystem& Station(int n) override { return stations_[n]; }
  void Put(const std::string& name, const std::string& bytes) override {
    WriteFileBytes(dir_ / name, bytes);
  }
  std::string Bytes(const std::string& name) override { return ReadFileBytes(dir_ / name); }
  void Link(const std::string& name, const std::string& target) override {
    ASSERT_EQ(symlink(target.c_str(), (dir_ / name).c_str()), 0);
  }
  void Directory(const std::string& name) override {
    ASSERT_EQ(mkdir((dir_ / name).c_str(), 0700), 0);
  }

 private:
  TempDir dir_;
  storage::PosixFileSystem stations_[2];
};

class MemoryBacking final : public Backing {
 public:
  MemoryBacking() {
    EXPECT_EQ(disk_.MakeDirectory("/data"), Status::Ok);
    for (storage::MemoryFileSystem& s : stations_)
      EXPECT_EQ(s.SetDataDirectory("/data"), Status::Ok);
  }
  storage::FileSystem& Station(int n) override { return stations_[n]; }
  void Put(const std::string& name, const std::string& bytes) override {
    disk_.Put("/data/" + name, bytes);
  }
  std::string Bytes(const std::string& name) override {
    return disk_.Bytes("/data/" + name).value_or("<none>");
  }
  void Link(const std::string& name, const std::string& target) override {
    ASSERT_EQ(disk_.MakeSymbolicLink("/data/" + name, target), Status::Ok);
  }
  void Directory(const std::string& name) override {
    ASSERT_EQ(disk_.MakeDirectory("/data/" + name), Status::Ok);
  }

 private:
  storage::MemoryDisk disk_;
  storage::MemoryFileSystem stations_[2] = {storage::MemoryFileSystem(disk_),
                                            storage::MemoryFileSystem(disk_)};
};

class Contract : public testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::Posix) {
      backing = std::make_unique<PosixBacking>();
    } else {
      backing = std::make_unique<MemoryBacking>();
    }
  }
  storage::FileSystem& Files(int station = 0) { return backing->Station(station); }
  File Open(const std::string& name, Access access = Access::ReadWrite, int station = 0) {
    Result<File> f = Files(station).Open(name, access);
    EXPECT_TRUE(f.ok()) << name << " " << StatusCode(f.status());
    return f ? std::move(*f) : File();
  }
  std::unique_ptr<Backing> backing;
};

TEST_P(Contract, CreatesNeverOverwriteAndNamesMove) {
  backing->Put("old", "precious");
  EXPECT_EQ(Files().CreateNew("old").status(), Status::FileExists);
  EXPECT_EQ(backing->Bytes("old"), "precious");
  EXPECT_EQ(Files().Open("none").status(), Status::FileNotFound);
  EXPECT_EQ(Files().Open("nodir/none").status(), Status::PathNotFound);
  EXPECT_EQ(Files().CreateNew("nodir/new").status(), Status::PathNotFound);
  EXPECT_EQ(Files().Open("").status(), Status::PathNotFound);

  Result<File> made = Files().CreateNew("new");
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made->Write(0, Text("fresh")), Status::Ok);
  EXPECT_TRUE(Files().Exists("new"));
  EXPECT_EQ(Files().Look("new").kind, NameKind::PlainFile);
  EXPECT_EQ(Files().Look("new").file, made->Identity());
  EXPECT_TRUE(made->SameFileAs("new"));
  EXPECT_FALSE(made->SameFileAs("old"));
  // A rename over a plain file replaces it; the open file goes with its new name, and
  // stays readable after its name is gone.
  EXPECT_EQ(Files().Rename("new", "old"), Status::Ok);
  EXPECT_FALSE(Files().Exists("new"));
  EXPECT_EQ(backing->Bytes("old"), "fresh");
  EXPECT_TRUE(made->SameFileAs("old"));
  EXPECT_EQ(Files().Rename("new", "other"), Status::FileNotFound);
  EXPECT_EQ(Files().Unlink("old"), Status::Ok);
  EXPECT_EQ(Files().Unlink("old"), Status::FileNotFound);
  EXPECT_EQ(Files().Look("old").kind, NameKind::Missing);
  Bytes back(5);
  EXPECT_EQ(made->Read(0, back), Status::Ok);
  EXPECT_EQ(std::string(back.begin(), back.end()), "fresh");
  EXPECT_EQ(made->Close(), Status::Ok);
  // Directories: not opened as files, not renamed or unlinked, synced.
  backing->Directory("sub");
  EXPECT_EQ(Files().Open("sub").status(), Status::AccessDenied);
  EXPECT_EQ(Files().Unlink("sub"), Status::AccessDenied);
  EXPECT_EQ(Files().SyncDirectory("."), Status::Ok);
  EXPECT_EQ(Files().SyncDirectory("sub"), Status::Ok);
  EXPECT_EQ(Files().SyncDirectory("none"), Status::FileNotFound);
  backing->Put("sub/f", "in sub");
  EXPECT_EQ(Files().SyncDirectory("sub/f"), Status::AccessDenied);
  EXPECT_EQ(Files().Rename("sub/f", "f"), Status::Ok);
  EXPECT_EQ(backing->Bytes("f"), "in sub");
}

TEST_P(Contract, LinksAreFollowedOnlyForReading) {
  backing->Put("target", "target's");
  backing->Link("link", "target");
  backing->Link("dangling", "none");
  EXPECT_EQ(Files().Look("link").kind, NameKind::SymbolicLink);
  EXPECT_TRUE(Files().Exists("dangling"));
  EXPECT_EQ(Files().Open("link").status(), Status::SymbolicLink);
  EXPECT_EQ(Files().CreateNew("dangling").status(), Status::FileExists);
  EXPECT_EQ(Files().Rename("target", "link"), Status::SymbolicLink);
  EXPECT_EQ(Files().Rename("link", "moved"), Status::SymbolicLink);
  EXPECT_EQ(Files().Unlink("link"), Status::SymbolicLink);
  File read = Open("link", Access::ReadOnly);
  EXPECT_FALSE(read.SameFileAs("link"));  // a link is never the open file
  EXPECT_TRUE(read.SameFileAs("target"));
  EXPECT_EQ(Files().Open("dangling", Access::ReadOnly).status(), Status::FileNotFound);
  EXPECT_EQ(backing->Bytes("target"), "target's");
}

TEST_P(Contract, PositionedTransfers) {
  backing->Put("f", "0123456789");
  File f = Open("f");
  EXPECT_EQ(f.Write(12, Text("AB")), Status::Ok);  // past the end: zeros between
  EXPECT_EQ(backing->Bytes("f"), std::string("0123456789\0\0AB", 14));
  EXPECT_EQ(*f.Size(), 14u);
  Bytes four(4);
  const storage::Partial tail = f.ReadUpTo(12, four);
  EXPECT_EQ(tail.status, Status::ShortRead);
  EXPECT_EQ(tail.done, 2u);
  EXPECT_EQ(f.Read(20, four), Status::ShortRead);
  EXPECT_EQ(f.Truncate(3), Status::Ok);
  EXPECT_EQ(backing->Bytes("f"), "012");
  EXPECT_EQ(f.Truncate(5), Status::Ok);
  EXPECT_EQ(backing->Bytes("f"), std::string("012\0\0", 5));
  EXPECT_EQ(f.Sync(), Status::Ok);
  EXPECT_EQ(*f.DataFrom(1), 1u);
  // A file opened for reading takes no write, cut or exclusive lock.
  File r = Open("f", Access::ReadOnly);
  EXPECT_EQ(r.Write(0, Text("x")), Status::InvalidHandle);
  EXPECT_EQ(r.Truncate(0), Status::InvalidFunction);
  EXPECT_EQ(r.Lock(0, 1, Blocking::NoWait), Status::InvalidHandle);
  EXPECT_EQ(r.LockShared(0, 1, Blocking::NoWait), Status::Ok);
  EXPECT_EQ(backing->Bytes("f"), std::string("012\0\0", 5));
}

// Locks belong to the open file: two Files of one station conflict as two stations' do,
// a File's own locks never refuse it, and an unlock of part of a lock keeps the rest.
TEST_P(Contract, RegionLocksOfOpenFiles) {
  backing->Put("f", std::string(100, 'x'));
  for (const int second : {0, 1}) {
    SCOPED_TRACE(second == 0 ? "two files of one station" : "two stations");
    File a = Open("f");
    File b = Open("f", Access::ReadWrite, second);
    EXPECT_EQ(a.Lock(10, 10, Blocking::NoWait), Status::Ok);
    EXPECT_EQ(a.Lock(15, 10, Blocking::NoWait), Status::Ok);  // its own: no conflict
    EXPECT_EQ(b.Lock(24, 1, Blocking::NoWait), Status::LockViolation);
    EXPECT_EQ(b.LockShared(10, 1, Blocking::NoWait), Status::LockViolation);
    EXPECT_TRUE(*b.RegionFree(25, 75));
    EXPECT_FALSE(*b.RegionFree(0, 11));
    EXPECT_TRUE(*a.RegionFree(10, 15));  // its own locks are not seen
    EXPECT_EQ(a.Unlock(12, 2), Status::Ok);
    EXPECT_EQ(b.Lock(12, 2, Blocking::NoWait), Status::Ok);
    EXPECT_EQ(b.Lock(11, 1, Blocking::NoWait), Status::LockViolation);
    EXPECT_EQ(b.Lock(14, 1, Blocking::NoWait), Status::LockViolation);
    EXPECT_EQ(b.Unlock(12, 2), Status::Ok);
    // An exclusive lock made shared again lets the other share it.
    EXPECT_EQ(a.LockShared(10, 15, Blocking::NoWait), Status::Ok);
    EXPECT_EQ(b.LockShared(20, 1, Blocking::NoWait), Status::Ok);
    EXPECT_EQ(a.Lock(20, 1, Blocking::NoWait), Status::LockViolation);
    EXPECT_EQ(b.Unlock(20, 1), Status::Ok);
    EXPECT_EQ(a.Lock(0, 0, Blocking::NoWait), Status::InvalidFunction);
    EXPECT_EQ(a.Lock(uint64_t{1} << 63, 1, Blocking::NoWait), Status::InvalidFunction);
    // A close lets every lock of the file go.
    EXPECT_EQ(a.Close(), Status::Ok);
    EXPECT_EQ(b.Lock(0, 100, Blocking::NoWait), Status::Ok);
    EXPECT_EQ(b.Close(), Status::Ok);
  }
}

// A waiting lock is granted when the other station lets go, and not before.
TEST_P(Contract, AWaitingLockIsGrantedOnRelease) {
  backing->Put("f", "0123456789");
  File held = Open("f");
  File waiting = Open("f", Access::ReadWrite, 1);
  ASSERT_EQ(held.Lock(0, 4, Blocking::Wait), Status::Ok);
  std::atomic<bool> granted{false};
  std::thread other([&] {
    EXPECT_EQ(waiting.Lock(2, 4, Blocking::Wait), Status::Ok);
    granted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(granted);
  EXPECT_EQ(held.Unlock(0, 2), Status::Ok);  // not the part it waits for
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(granted);
  EXPECT_EQ(held.Unlock(2, 2), Status::Ok);
  other.join();
  EXPECT_TRUE(granted);
  EXPECT_EQ(held.Lock(0, 1, Blocking::NoWait), Status::Ok);
  EXPECT_EQ(held.Lock(2, 1, Blocking::NoWait), Status::LockViolation);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, Contract, testing::Values(Kind::Posix, Kind::Memory),
                         [](const testing::TestParamInfo<Kind>& param) {
                           return param.param == Kind::Posix ? "Posix" : "Memory";
                         });

// Two stations on one memory disk, each on a thread of its own, as the engines use them:
// the record and header locks of one refuse the other, and a waiting record lock is
// granted when the holder lets go.
TEST(MemoryDisk, EngineStationsOnThreads) {
  storage::MemoryDisk disk;
  TableSpec spec;
  spec.fields = QrkFields();
  for (int i = 1; i <= 3; ++i) spec.records.push_back(QrkRecord("R" + std::to_string(i), "1"));
  disk.Put("QRK.DBF", MakeTable(spec));
  storage::MemoryFileSystem one(disk), two(disk);
  Result<storage::Table> a = storage::Table::Open(one, "QRK.DBF", storage::Sharing::Shared);
  Result<storage::Table> b = storage::Table::Open(two, "QRK.DBF", storage::Sharing::Shared);
  ASSERT_TRUE(a.ok() && b.ok());
  ASSERT_EQ(a->LockRecord(2, 1, storage::LockMode::Wait), Status::Ok);
  EXPECT_EQ(b->LockRecord(2, 1, storage::LockMode::NoWait), Status::LockRefused);
  EXPECT_EQ(b->LockRecord(3, 1, storage::LockMode::NoWait), Status::Ok);
  EXPECT_EQ(b->LockRecord(0, 0, storage::LockMode::Release), Status::Ok);
  std::atomic<bool> released{false}, sawRelease{false};
  std::thread other([&] {
    const storage::RecordLock lock(*b, 2);
    EXPECT_EQ(lock.status(), Status::Ok);
    sawRelease = released.load();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  released = true;
  EXPECT_EQ(a->LockRecord(0, 0, storage::LockMode::Release), Status::Ok);
  other.join();
  EXPECT_TRUE(sawRelease);
  ASSERT_EQ(a->LockHeader(storage::LockMode::Wait), Status::Ok);
  EXPECT_EQ(b->LockHeader(storage::LockMode::NoWait), Status::LockRefused);
  EXPECT_EQ(a->LockHeader(storage::LockMode::Release), Status::Ok);
  EXPECT_EQ(b->LockHeader(storage::LockMode::NoWait), Status::Ok);
  EXPECT_EQ(b->LockHeader(storage::LockMode::Release), Status::Ok);
  EXPECT_EQ(a->Close(), Status::Ok);
  EXPECT_EQ(b->Close(), Status::Ok);
}

// The reading file system refuses every change, before anything reaches the file.
TEST(ReadingFileSystem, RefusesEveryChange) {
  TempDir dir;
  WriteFileBytes(dir / "f", "unchanged");
  storage::PosixReadFileSystem files;
  ASSERT_EQ(files.SetDataDirectory(dir.path), Status::Ok);
  EXPECT_EQ(files.Open("f").status(), Status::WriteProtected);
  EXPECT_EQ(files.OpenUserPath(dir / "f", Access::ReadWrite).status(), Status::WriteProtected);
  EXPECT_EQ(files.CreateNew("new").status(), Status::WriteProtected);
  EXPECT_EQ(files.Rename("f", "g"), Status::WriteProtected);
  EXPECT_EQ(files.Unlink("f"), Status::WriteProtected);
  EXPECT_EQ(files.SyncDirectory(), Status::WriteProtected);
  Result<File> f = files.Open("f", Access::ReadOnly);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->Write(0, Text("x")), Status::WriteProtected);
  EXPECT_EQ(f->Truncate(0), Status::WriteProtected);
  EXPECT_EQ(f->Sync(), Status::WriteProtected);
  EXPECT_EQ(f->LockShared(0, 1, Blocking::NoWait), Status::Ok);
  Bytes all(9);
  EXPECT_EQ(f->Read(0, all), Status::Ok);
  EXPECT_EQ(ReadFileBytes(dir / "f"), "unchanged");
  EXPECT_FALSE(files.Exists("new"));
  EXPECT_TRUE(files.Exists("f"));
}

// A memory disk keeps only the pages written, as a disk does with a sparse file, and a
// full one takes what fits of a write.
TEST(MemoryDisk, SparseFilesAndACapacity) {
  storage::MemoryDisk disk;
  disk.Put("f", "0123");
  disk.SetCapacity(2 * 4096);
  storage::MemoryFileSystem files(disk);
  Result<File> f = files.Open("f");
  ASSERT_TRUE(f.ok());
  // Far past the end: one page taken, the hole between reads as zeros.
  const uint64_t far = uint64_t{1} << 40;
  EXPECT_EQ(f->Write(far, Text("end")), Status::Ok);
  EXPECT_EQ(*f->Size(), far + 3);
  Bytes some(6, 0xEE);
  EXPECT_EQ(f->Read(far - 3, some), Status::Ok);
  EXPECT_EQ(std::string(some.begin(), some.end()), std::string("\0\0\0end", 6));
  EXPECT_EQ(*f->DataFrom(4096), far - far % 4096);  // the hole told, as SEEK_DATA tells it
  EXPECT_EQ(*f->DataFrom(1), 1u);
  // The disk is full now: a write that needs a new page takes what its held pages fit.
  EXPECT_EQ(f->Write(4090, Text("abcdefgh")), Status::ShortWrite);
  EXPECT_EQ(f->Write(4, Text("abcd")), Status::Ok);  // within a held page
  EXPECT_EQ(f->Truncate(8), Status::Ok);
  EXPECT_EQ(disk.Bytes("f"), std::string("0123abcd"));
  EXPECT_EQ(f->Truncate(far), Status::Ok);           // an extension is a hole: no page needed
  EXPECT_EQ(f->Write(5000, Text("x")), Status::Ok);  // the cut gave the far page back
  EXPECT_EQ(f->Close(), Status::Ok);
  EXPECT_EQ(disk.OpenFiles(), 0u);
}

}  // namespace
