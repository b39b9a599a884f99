// The file layer: statuses, short reads and writes, shared locks, moves and closes of
// files, and the fault switches that the pack and crash tests rely on.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "storage/file_system.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/second_user.h"

namespace {

using storage::Blocking;
using storage::File;
using storage::FileOp;
using storage::Result;
using storage::Status;

std::span<const uint8_t> Text(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Changes the current directory for as long as it lives.
struct CurrentDirectory {
  explicit CurrentDirectory(const std::string& path) {
    EXPECT_NE(getcwd(old, sizeof old), nullptr);
    EXPECT_EQ(chdir(path.c_str()), 0);
  }
  ~CurrentDirectory() { EXPECT_EQ(chdir(old), 0); }
  char old[4096];
};

class FileLayer : public testing::Test {
 protected:
  File Open(const std::string& name) {
    Result<File> f = files.Open(name);
    EXPECT_TRUE(f.ok()) << name;
    return f ? std::move(*f) : File();
  }
  TempDir dir;
  storage::FaultyFileSystem files;
};

TEST_F(FileLayer, ErrnoTable) {
  // Each errno the file layer meets and the number its panel shows; one it does not know
  // is a general failure.
  const std::pair<int, int> cases[] = {
      {EPERM, 5},    {ENOENT, 2},  {EIO, 31},         {ENXIO, 2},   {EBADF, 6},   {ENOMEM, 8},
      {EACCES, 5},   {EEXIST, 80}, {EXDEV, 17},       {ENOTDIR, 3}, {EISDIR, 5},  {EINVAL, 1},
      {ENFILE, 4},   {EMFILE, 4},  {ETXTBSY, 32},     {EBUSY, 32},  {EFBIG, 101}, {ENOSPC, 101},
      {EDQUOT, 101}, {EROFS, 19},  {ELOOP, 3},        {ENOLCK, 36}, {EAGAIN, 33}, {EDEADLK, 33},
      {ESTALE, 31},  {EPIPE, 31},  {ENAMETOOLONG, 3},
  };
  for (auto [err, code] : cases) EXPECT_EQ(StatusCode(storage::StatusFromErrno(err)), code) << err;
  // The numbers the panels show.
  EXPECT_EQ(StatusCode(Status::FileNotFound), 2);
  EXPECT_EQ(StatusCode(Status::LockViolation), 33);
  EXPECT_EQ(StatusCode(Status::ShortWrite), 101);
  EXPECT_EQ(StatusCode(Status::NoLocking), -1);
}

TEST_F(FileLayer, OpenReadWriteStatuses) {
  EXPECT_EQ(files.Open(dir / "none").status(), Status::FileNotFound);
  EXPECT_EQ(files.Open(dir / "none/x").status(), Status::PathNotFound);
  EXPECT_EQ(files.Open(dir.path).status(), Status::AccessDenied);  // a directory is no data file
  EXPECT_EQ(files.Open(std::string(300, 'a')).status(), Status::PathNotFound);
  Result<File> created = files.CreateNew(dir / "f");
  ASSERT_TRUE(created.ok());
  File f = std::move(*created);
  ASSERT_EQ(f.Write(10, Text("abc")), Status::Ok);
  ASSERT_EQ(*f.Size(), 13u);
  Bytes buf(8);
  const storage::Partial partial = f.ReadUpTo(11, buf);
  EXPECT_EQ(partial.status, Status::ShortRead);
  EXPECT_EQ(partial.done, 2u);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 2), "bc");
  EXPECT_EQ(f.ReadUpTo(1000, buf).done, 0u);
  EXPECT_EQ(f.Read(1000, buf), Status::ShortRead);
  ASSERT_EQ(f.Truncate(11), Status::Ok);
  ASSERT_EQ(*f.Size(), 11u);
  EXPECT_EQ(f.Close(), Status::Ok);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(files.CreateNew(dir / "f").status(), Status::FileExists);
  Result<File> readOnly = files.Open(dir / "f", storage::Access::ReadOnly);
  ASSERT_TRUE(readOnly.ok());
  EXPECT_EQ(readOnly->Write(0, Text("x")), Status::InvalidHandle);
  EXPECT_EQ(readOnly->Close(), Status::Ok);
  EXPECT_EQ(files.Rename(dir / "f", dir / "g"), Status::Ok);
  EXPECT_TRUE(files.Exists(dir / "g"));
  EXPECT_EQ(files.Rename(dir / "f", dir / "h"), Status::FileNotFound);
  EXPECT_EQ(files.Unlink(dir / "g"), Status::Ok);
  EXPECT_EQ(files.Unlink(dir / "g"), Status::FileNotFound);
}

// A File owns its descriptor: a move hands it on, the destructor closes it, and the
// same-file tests see through names and descriptors.
TEST_F(FileLayer, FilesOwnTheirDescriptors) {
  WriteFileBytes(dir / "f", "0123456789");
  WriteFileBytes(dir / "other", "x");
  const int fds = OpenDescriptorCount();
  {
    File a = Open(dir / "f");
    File b = std::move(a);
    EXPECT_FALSE(a.IsOpen());
    EXPECT_TRUE(b.IsOpen());
    EXPECT_EQ(OpenDescriptorCount(), fds + 1);
    EXPECT_TRUE(b.SameFileAs(dir / "f"));
    EXPECT_FALSE(b.SameFileAs(dir / "other"));
    EXPECT_FALSE(b.SameFileAs(dir / "none"));
    File c = Open(dir / "other");
    b = std::move(c);  // the file b held is closed
    EXPECT_EQ(OpenDescriptorCount(), fds + 1);
    EXPECT_TRUE(b.SameFileAs(dir / "other"));
  }
  EXPECT_EQ(OpenDescriptorCount(), fds);
  EXPECT_EQ(files.Calls(FileOp::Close), 2);
}

TEST_F(FileLayer, SharedLocks) {
  WriteFileBytes(dir / "f", "0123456789");
  File a = Open(dir / "f");
  File b = Open(dir / "f");
  File c = Open(dir / "f");
  EXPECT_EQ(a.LockShared(0, 4, Blocking::NoWait), Status::Ok);
  EXPECT_EQ(b.LockShared(2, 4, Blocking::NoWait), Status::Ok);
  EXPECT_EQ(c.Lock(3, 1, Blocking::NoWait), Status::LockViolation);
  EXPECT_FALSE(*c.RegionFree(0, 1));
  EXPECT_TRUE(*c.RegionFree(6, 4));
  EXPECT_EQ(c.Lock(0, 0, Blocking::NoWait), Status::InvalidFunction);  // no lock "to the end"
  EXPECT_EQ(a.Unlock(0, 4), Status::Ok);
  EXPECT_EQ(b.Unlock(2, 4), Status::Ok);
  EXPECT_EQ(c.Lock(3, 1, Blocking::NoWait), Status::Ok);
  for (File* f : {&a, &b, &c}) EXPECT_EQ(f->Close(), Status::Ok);
}

TEST_F(FileLayer, FaultSwitches) {
  WriteFileBytes(dir / "f", "0123456789");
  File f = Open(dir / "f");
  Bytes buf(4);
  files.ClearFaults();
  files.ArmFault(FileOp::Read, 2, storage::FaultAction::Fail, Status::GeneralFailure);
  EXPECT_EQ(f.Read(0, buf), Status::Ok);
  EXPECT_EQ(f.Read(0, buf), Status::GeneralFailure);
  EXPECT_EQ(f.Read(0, buf), Status::Ok);  // once only
  EXPECT_EQ(files.Calls(FileOp::Read), 3);
  files.ArmFault(FileOp::Write, 1, storage::FaultAction::FailFromThenOn, Status::ShortWrite);
  EXPECT_EQ(f.Write(0, Text("ab")), Status::ShortWrite);
  EXPECT_EQ(f.Write(0, Text("ab")), Status::ShortWrite);
  EXPECT_EQ(ReadFileBytes(dir / "f"), "0123456789");  // a failed call writes nothing
  files.ClearFaults();
  EXPECT_EQ(f.Write(0, Text("ab")), Status::Ok);
  EXPECT_EQ(files.Calls(FileOp::Read), 0);
  // A failed close still gives the descriptor back.
  const int fds = OpenDescriptorCount();
  files.ArmFault(FileOp::Close, 1, storage::FaultAction::Fail, Status::InvalidHandle);
  EXPECT_EQ(f.Close(), Status::InvalidHandle);
  EXPECT_EQ(OpenDescriptorCount(), fds - 1);

  // Each file system has switches of its own.
  storage::FaultyFileSystem other;
  files.ArmFault(FileOp::Open, 1, storage::FaultAction::FailFromThenOn, Status::AccessDenied);
  EXPECT_EQ(files.Open(dir / "f").status(), Status::AccessDenied);
  EXPECT_TRUE(other.Open(dir / "f").ok());
  files.ClearFaults();

  // An armed exit ends the process before the call is made.
  pid_t child = fork();
  if (child == 0) {
    Result<File> g = files.Open(dir / "f");
    if (!g) _exit(1);
    files.ArmExit(FileOp::Write, 2, 77);
    static_cast<void>(g->Write(0, Text("X")));
    static_cast<void>(g->Write(1, Text("Y")));  // never made
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 77);
  EXPECT_EQ(ReadFileBytes(dir / "f"), "Xb23456789");
}

// The data set's names are taken relative to the data directory, through its descriptor;
// a user's path relative to the current directory. An absolute name is itself either way.
TEST_F(FileLayer, DataDirectoryAndUserPaths) {
  const std::string data = dir / "data";
  const std::string work = dir / "work";
  ASSERT_EQ(mkdir(data.c_str(), 0777), 0);
  ASSERT_EQ(mkdir(work.c_str(), 0777), 0);
  WriteFileBytes(work + "/typed.txt", "typed");
  WriteFileBytes(data + "/typed.txt", "in the data directory");
  const CurrentDirectory cwd(work);

  EXPECT_EQ(files.SetDataDirectory(dir / "none"), Status::FileNotFound);
  EXPECT_EQ(files.SetDataDirectory(dir / "none/deeper"), Status::PathNotFound);
  EXPECT_EQ(files.SetDataDirectory(work + "/typed.txt"), Status::PathNotFound);
  EXPECT_EQ(files.SetDataDirectory(""), Status::PathNotFound);
  ASSERT_EQ(files.SetDataDirectory("../data"), Status::Ok);  // as typed: from the current one
  ASSERT_EQ(chdir(dir.path.c_str()), 0);  // a later change of the current directory changes nothing

  Result<File> created = files.CreateNew("QRK.DBF");
  ASSERT_TRUE(created.ok());
  ASSERT_EQ(created->Write(0, Text("table")), Status::Ok);
  EXPECT_EQ(created->Close(), Status::Ok);
  EXPECT_EQ(ReadFileBytes(data + "/QRK.DBF"), "table");
  EXPECT_TRUE(files.Exists("QRK.DBF"));
  EXPECT_EQ(files.Rename("QRK.DBF", "QRK.BAK"), Status::Ok);
  EXPECT_EQ(ReadFileBytes(data + "/QRK.BAK"), "table");
  EXPECT_TRUE(Open("QRK.BAK").SameFileAs("QRK.BAK"));
  EXPECT_EQ(files.Open("QRK.DBF").status(), Status::FileNotFound);
  EXPECT_EQ(files.Open("sub/QRK.DBF").status(), Status::PathNotFound);
  EXPECT_EQ(files.Unlink("QRK.BAK"), Status::Ok);
  EXPECT_FALSE(files.Exists("QRK.BAK"));
  EXPECT_TRUE(files.Exists(work + "/typed.txt"));  // an absolute name is itself

  // The user's path: from the current directory, now dir.
  Result<File> typed = files.OpenUserPath("work/typed.txt");
  ASSERT_TRUE(typed.ok());
  Bytes bytes(5);
  EXPECT_EQ(typed->Read(0, bytes), Status::Ok);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "typed");
  EXPECT_TRUE(files.UserPathExists("work/typed.txt"));
  EXPECT_FALSE(files.UserPathExists("typed.txt"));
  EXPECT_EQ(files.OpenUserPath("typed.txt").status(), Status::FileNotFound);
  EXPECT_EQ(files.OpenUserPath("work").status(), Status::AccessDenied);
  EXPECT_EQ(files.OpenUserPath(std::string(storage::MaxUserPath + 1, 'a')).status(),
            Status::PathNotFound);
  // Nothing of the data set was made anywhere but in the data directory.
  EXPECT_FALSE(files.UserPathExists("QRK.DBF"));
  EXPECT_FALSE(files.UserPathExists("work/QRK.DBF"));
}

// A FIFO or a device is refused at once, before anything is read (a FIFO opened for
// reading would wait for a writer), as a directory is.
TEST_F(FileLayer, OnlyPlainFilesOpen) {
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
  for (const std::string& path : {dir / "fifo", std::string("/dev/null"), dir.path}) {
    EXPECT_EQ(files.OpenUserPath(path).status(), Status::AccessDenied) << path;
    EXPECT_EQ(files.Open(path, storage::Access::ReadOnly).status(), Status::AccessDenied) << path;
  }
  EXPECT_EQ(files.Open(dir / "fifo").status(), Status::AccessDenied);
  // A plain file opens as ever.
  WriteFileBytes(dir / "plain", "x");
  Result<File> plain = files.OpenUserPath(dir / "plain");
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->Close(), Status::Ok);
}

// A link at a data-set name is never followed where something is written, never moved,
// replaced or removed; an open for reading follows it. The file it names never changes.
TEST_F(FileLayer, LinksAreNeverFollowedWhereWritten) {
  WriteFileBytes(dir / "precious", "precious");
  WriteFileBytes(dir / "plain", "plain");
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink((dir / "precious").c_str(), (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink((dir / "none").c_str(), (dir / "dangling").c_str()), 0);
  struct Case {
    const char* what;
    std::function<Status()> call;
    Status expected;
  };
  const auto open = [this](const std::string& name, storage::Access access) {
    Result<File> f = files.Open(name, access);
    return f ? f->Close() : f.status();
  };
  const auto create = [this](const std::string& name) { return files.CreateNew(name).status(); };
  const Case cases[] = {
      {"open for writing", [&] { return open(dir / "link", storage::Access::ReadWrite); },
       Status::SymbolicLink},
      {"open a dangling one", [&] { return open(dir / "dangling", storage::Access::ReadWrite); },
       Status::SymbolicLink},
      {"open for reading", [&] { return open(dir / "link", storage::Access::ReadOnly); },
       Status::Ok},
      {"create", [&] { return create(dir / "link"); }, Status::FileExists},
      {"create at a dangling one", [&] { return create(dir / "dangling"); }, Status::FileExists},
      {"memo file create", [&] { return storage::MemoFile::Create(files, dir / "dangling"); },
       Status::FileExists},
      {"table open",
       [&] {
         Result<storage::Table> t =
             storage::Table::Open(files, dir / "link", storage::Sharing::Shared);
         return t ? t->Close() : t.status();
       },
       Status::SymbolicLink},
      {"rename over one", [&] { return files.Rename(dir / "plain", dir / "link"); },
       Status::SymbolicLink},
      {"rename one", [&] { return files.Rename(dir / "link", dir / "moved"); },
       Status::SymbolicLink},
      {"rename over a directory", [&] { return files.Rename(dir / "plain", dir / "sub"); },
       Status::AccessDenied},
      {"rename a directory", [&] { return files.Rename(dir / "sub", dir / "moved"); },
       Status::AccessDenied},
      {"unlink one", [&] { return files.Unlink(dir / "link"); }, Status::SymbolicLink},
      {"unlink a dangling one", [&] { return files.Unlink(dir / "dangling"); },
       Status::SymbolicLink},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.expected);
    EXPECT_EQ(ReadFileBytes(dir / "precious"), "precious");
    EXPECT_EQ(ReadFileBytes(dir / "plain"), "plain");
    EXPECT_FALSE(files.Exists(dir / "none"));
    EXPECT_FALSE(files.Exists(dir / "moved"));
    EXPECT_EQ(files.Look(dir / "link").kind, storage::NameKind::SymbolicLink);
    EXPECT_EQ(files.Look(dir / "dangling").kind, storage::NameKind::SymbolicLink);
    EXPECT_EQ(files.Look(dir / "sub").kind, storage::NameKind::Other);
  }
  // What a name is, and that an open file is never the same as a link to it.
  EXPECT_EQ(files.Look(dir / "plain").kind, storage::NameKind::PlainFile);
  EXPECT_TRUE(files.Look(dir / "plain").movable);
  EXPECT_EQ(files.Look(dir / "none").kind, storage::NameKind::Missing);
  File precious = Open(dir / "precious");
  EXPECT_TRUE(precious.SameFileAs(dir / "precious"));
  EXPECT_FALSE(precious.SameFileAs(dir / "link"));
  EXPECT_TRUE(files.Look(dir / "precious").file == precious.Identity());
}

// In a sticky directory only the owner of a name (or of the directory) may rename or
// remove it: Look says so to a user who owns neither.
TEST_F(FileLayer, StickyDirectoryNamesOfOthersAreNotMovable) {
  WriteFileBytes(dir / "root's", "x");
  WriteFileBytes(dir / "theirs", "x");
  ASSERT_EQ(chown((dir / "theirs").c_str(), SecondUserId, SecondUserId), 0);
  ASSERT_EQ(chmod(dir.path.c_str(), 01777), 0);
  const std::string path = dir.path;
  const SecondUserRun look = RunAsSecondUser([&path] {
    storage::FaultyFileSystem theirs;
    std::string seen;
    for (const char* name : {"/root's", "/theirs"})
      seen += theirs.Look(path + name).movable ? "y" : "n";
    // What the kernel says to the same question.
    seen += rename((path + "/root's").c_str(), (path + "/moved").c_str()) == 0 ? "y" : "n";
    return seen;
  });
  ASSERT_EQ(chmod(dir.path.c_str(), 0700), 0);
  if (!look.ran) GTEST_SKIP() << "no second user: " << look.whyNot;
  EXPECT_EQ(look.output, "nyn");
}

// Look gives a name's group and permission bits; UserInGroup counts a user in their
// primary group and in the groups the group database lists them in, and a user the
// system does not know in none.
TEST_F(FileLayer, GroupsAndPermissionBits) {
  WriteFileBytes(dir / "shared", "x");
  ASSERT_EQ(chmod((dir / "shared").c_str(), 02664), 0);
  struct stat st {};
  ASSERT_EQ(stat((dir / "shared").c_str(), &st), 0);
  const storage::NameEntry look = files.Look(dir / "shared");
  EXPECT_EQ(look.group, st.st_gid);
  EXPECT_EQ(look.mode, 02664u);

  struct Membership {
    const char* what;
    uint32_t user, group;
    bool member;
  };
  std::vector<Membership> cases = {
      {"root in its primary group", 0, 0, true},
      {"root outside the group nobody's", 0, SecondUserId, false},
      {"a user the system does not know", 4000000000u, 0, false},
  };
  // A member the group database lists, of a group not their primary one, if there is one.
  setgrent();
  for (const group* g = getgrent(); g != nullptr && cases.size() == 3; g = getgrent()) {
    for (char** name = g->gr_mem; *name != nullptr; ++name) {
      const passwd* user = getpwnam(*name);
      if (user != nullptr && user->pw_gid != g->gr_gid) {
        cases.push_back({"a member by the group database", user->pw_uid, g->gr_gid, true});
        break;
      }
    }
  }
  endgrent();
  for (const Membership& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(files.UserInGroup(c.user, c.group), c.member);
  }
}

// The copy the pack makes of its packed table: all bytes, cut to their length, synced.
TEST_F(FileLayer, CopyWholeFile) {
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  WriteFileBytes(dir / "from", big);
  WriteFileBytes(dir / "to", std::string(300000, 'x'));
  File from = Open(dir / "from");
  File to = Open(dir / "to");
  // A chunk that does not divide the size, and one larger than the file.
  for (std::size_t chunkSize : {std::size_t{4093}, std::size_t{1} << 20}) {
    SCOPED_TRACE(chunkSize);
    Bytes chunk(chunkSize);
    WriteFileBytes(dir / "to", std::string(300000, 'x'));
    files.ClearFaults();
    EXPECT_EQ(storage::CopyWholeFile(from, to, big.size(), chunk), Status::Ok);
    EXPECT_EQ(ReadFileBytes(dir / "to"), big);
    EXPECT_EQ(files.Calls(FileOp::Sync), 1);
    files.ArmFault(FileOp::Truncate, 1, storage::FaultAction::Fail, Status::AccessDenied);
    EXPECT_EQ(storage::CopyWholeFile(from, to, 10, chunk), Status::AccessDenied);
  }
}

TEST_F(FileLayer, SyncDirectory) {
  WriteFileBytes(dir / "f", "x");
  files.ClearFaults();
  EXPECT_EQ(files.SyncDirectory(dir.path), Status::Ok);
  EXPECT_EQ(files.SyncDirectory(dir / "none"), Status::FileNotFound);
  EXPECT_EQ(files.SyncDirectory(dir / "none/deeper"), Status::PathNotFound);
  EXPECT_EQ(files.SyncDirectory(dir / "f"), Status::AccessDenied);  // no directory
  EXPECT_EQ(files.SyncDirectory(dir / "f/deeper"), Status::PathNotFound);
  EXPECT_EQ(files.Calls(FileOp::SyncDirectory), 5);
  EXPECT_EQ(files.Calls(FileOp::Sync), 0);
  const int fds = OpenDescriptorCount();
  files.ArmFault(FileOp::SyncDirectory, 1, storage::FaultAction::Fail, Status::GeneralFailure);
  EXPECT_EQ(files.SyncDirectory(dir.path), Status::GeneralFailure);
  EXPECT_EQ(files.SyncDirectory(dir.path), Status::Ok);
  EXPECT_EQ(OpenDescriptorCount(), fds);
}

storage::FileId IdOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Every change that reaches a file or a directory, in order, with the identities the disk
// knows them by; failed calls, reads and deferred syncs are no change.
TEST_F(FileLayer, RecorderSeesEveryChangeInOrder) {
  using storage::RecordedKind;
  WriteFileBytes(dir / "old", "old file");
  const storage::FileId dirId = IdOf(dir.path);
  storage::FileRecorder recorder;
  files.Record(&recorder);
  Result<File> created = files.CreateNew(dir / "a");
  ASSERT_TRUE(created.ok());
  File a = std::move(*created);
  const storage::FileId aId = IdOf(dir / "a");
  ASSERT_EQ(a.Write(0, Text("hello")), Status::Ok);
  File second = Open(dir / "a");  // another open file of the same file
  ASSERT_EQ(second.Write(5, Text("!")), Status::Ok);
  Bytes buf(3);
  ASSERT_EQ(a.Read(0, buf), Status::Ok);
  files.ArmFault(FileOp::Write, 1, storage::FaultAction::Fail, Status::ShortWrite);
  ASSERT_EQ(a.Write(0, Text("lost")), Status::ShortWrite);
  ASSERT_EQ(a.Sync(), Status::Ok);
  {
    const storage::DeferredSaveSyncs deferred(files);
    ASSERT_EQ(a.SaveSync(), Status::Ok);
  }
  ASSERT_EQ(a.SaveSync(), Status::Ok);
  ASSERT_EQ(a.Truncate(2), Status::Ok);
  Result<File> recreated = files.Open(dir / "old");  // an open changes nothing
  ASSERT_TRUE(recreated.ok());
  ASSERT_EQ(files.Rename(dir / "a", dir / "b"), Status::Ok);
  ASSERT_EQ(files.SyncDirectory(dir.path), Status::Ok);
  ASSERT_EQ(files.Unlink(dir / "b"), Status::Ok);
  ASSERT_EQ(files.Unlink(dir / "none"), Status::FileNotFound);
  files.Record(nullptr);
  ASSERT_EQ(recreated->Write(0, Text("not recorded")), Status::Ok);

  const std::vector<storage::RecordedOp> ops = recorder.Take();
  const struct {
    RecordedKind kind;
    storage::FileId file;
    uint64_t offset;
    std::string bytes;
    std::string name;
    std::string newName;
  } expected[] = {
      {RecordedKind::Create, aId, 0, "", "a", ""},
      {RecordedKind::Write, aId, 0, "hello", "", ""},
      {RecordedKind::Write, aId, 5, "!", "", ""},
      {RecordedKind::Sync, aId, 0, "", "", ""},
      {RecordedKind::Sync, aId, 0, "", "", ""},
      {RecordedKind::Truncate, aId, 2, "", "", ""},
      {RecordedKind::Rename, aId, 0, "", "a", "b"},
      {RecordedKind::SyncDirectory, dirId, 0, "", "", ""},
      {RecordedKind::Unlink, aId, 0, "", "b", ""},
  };
  ASSERT_EQ(ops.size(), std::size(expected));
  for (size_t i = 0; i < ops.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ops[i].kind, expected[i].kind);
    EXPECT_TRUE(ops[i].file == expected[i].file);
    EXPECT_EQ(ops[i].offset, expected[i].offset);
    EXPECT_EQ(std::string(ops[i].bytes.begin(), ops[i].bytes.end()), expected[i].bytes);
    EXPECT_EQ(ops[i].name.View(), expected[i].name);
    EXPECT_EQ(ops[i].newName.View(), expected[i].newName);
    const bool named = !expected[i].name.empty();
    EXPECT_TRUE(ops[i].directory == (named ? dirId : storage::FileId{}));
    EXPECT_TRUE(ops[i].newDirectory == (expected[i].newName.empty() ? storage::FileId{} : dirId));
  }
  EXPECT_TRUE(recorder.Take().empty());
  EXPECT_EQ(a.Close(), Status::Ok);
  EXPECT_EQ(second.Close(), Status::Ok);
  EXPECT_EQ(recreated->Close(), Status::Ok);

  // Names of the data set are relative to the data directory, and so is the directory
  // their changes are recorded in.
  ASSERT_EQ(files.SetDataDirectory(dir.path), Status::Ok);
  files.Record(&recorder);
  Result<File> relative = files.CreateNew("c");
  ASSERT_TRUE(relative.ok());
  ASSERT_EQ(files.SyncDirectory(), Status::Ok);
  files.Record(nullptr);
  const std::vector<storage::RecordedOp> more = recorder.Take();
  ASSERT_EQ(more.size(), 2u);
  EXPECT_EQ(more[0].kind, RecordedKind::Create);
  EXPECT_EQ(more[0].name.View(), "c");
  EXPECT_TRUE(more[0].directory == dirId);
  EXPECT_TRUE(more[0].file == IdOf(dir / "c"));
  EXPECT_EQ(more[1].kind, RecordedKind::SyncDirectory);
  EXPECT_TRUE(more[1].file == dirId);
  EXPECT_EQ(relative->Close(), Status::Ok);
}

// A shared open reads the header under the header lock: lock, read, unlock.
TEST_F(FileLayer, SharedOpenTakesTheHeaderLock) {
  TableSpec spec;
  spec.fields = QrkFields();
  WriteFileBytes(dir / "QRK.DBF", MakeTable(spec));
  for (storage::Sharing sharing : {storage::Sharing::Unshared, storage::Sharing::Shared}) {
    files.ClearFaults();
    Result<storage::Table> t = storage::Table::Open(files, dir / "QRK.DBF", sharing);
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(files.Calls(FileOp::Lock), sharing == storage::Sharing::Shared ? 2 : 0);
    EXPECT_FALSE(t->HoldsHeaderLock());
    EXPECT_EQ(t->Close(), Status::Ok);
  }
}

}  // namespace
