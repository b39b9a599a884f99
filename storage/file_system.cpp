// The file system side of the file layer: names, opens and creates, renames and unlinks,
// the errno table and the fault switches.
//
// Every call first asks the fault switch of its kind (Gate), so that a test can make the
// nth call fail or end the process before it is made; then it makes exactly one system
// call (retried on EINTR) and turns errno into a status through the one table below.
#include "storage/file_system.h"
#include "storage/path_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace storage {

namespace {

struct ErrnoStatus {
  int err;
  Status status;
};

constexpr ErrnoStatus ErrnoTable[] = {
    {EPERM, Status::AccessDenied},
    {ENOENT, Status::FileNotFound},
    {EIO, Status::GeneralFailure},
    {ENXIO, Status::FileNotFound},   // no such device: as a missing file
    {EBADF, Status::InvalidHandle},  // also a write on a file opened for reading
    {ENOMEM, Status::InsufficientMemory},
    {EACCES, Status::AccessDenied},
    {EEXIST, Status::FileExists},
    {EXDEV, Status::NotSameDevice},
    {ENOTDIR, Status::PathNotFound},
    {EISDIR, Status::AccessDenied},
    {EINVAL, Status::InvalidFunction},
    {ENFILE, Status::TooManyOpenFiles},
    {EMFILE, Status::TooManyOpenFiles},
    {ETXTBSY, Status::SharingViolation},
    {EBUSY, Status::SharingViolation},
    {EFBIG, Status::ShortWrite},  // no room for the write
    {ENOSPC, Status::ShortWrite},
    {EDQUOT, Status::ShortWrite},  // no room for this user
    {EROFS, Status::WriteProtected},
    {ENAMETOOLONG, Status::PathNotFound},
    {ELOOP, Status::PathNotFound},
    {ENOLCK, Status::SharingBufferOverflow},
    {EAGAIN, Status::LockViolation},
    {EDEADLK, Status::LockViolation},
    {ESTALE, Status::GeneralFailure},
};

// A missing file (FileNotFound) is told from a missing directory on the way
// (PathNotFound), as the user is told.
Status MissingStatus(int dirFd, const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr || slash == path) return Status::FileNotFound;
  struct stat st {};
  if (!ParentStat(dirFd, path, st) || !S_ISDIR(st.st_mode)) return Status::PathNotFound;
  return Status::FileNotFound;
}

bool PathExists(int dir, const char* path) {
  struct stat st {};
  return fstatat(dir, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

NameEntry EntryAt(int dirFd, const char* path) {
  struct stat st {};
  if (fstatat(dirFd, path, &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  NameEntry entry;
  if (S_ISREG(st.st_mode)) {
    entry.kind = NameKind::PlainFile;
  } else if (S_ISLNK(st.st_mode)) {
    entry.kind = NameKind::SymbolicLink;
  } else {
    entry.kind = NameKind::Other;
  }
  entry.file = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  // The sticky bit's rule for renames and unlinks; root stands for the privilege that
  // overrides it.
  struct stat parent {};
  const uid_t me = geteuid();
  entry.movable = !ParentStat(dirFd, path, parent) || (parent.st_mode & S_ISVTX) == 0 || me == 0 ||
                  st.st_uid == me || parent.st_uid == me;
  return entry;
}

// Where a name must be a plain file (the ends of a rename, an unlink), the status for one
// that is not; Ok for a plain file or a missing name (the call itself then says so).
Status PlainOrMissing(int dirFd, const char* path) {
  switch (EntryAt(dirFd, path).kind) {
    case NameKind::SymbolicLink: return Status::SymbolicLink;
    case NameKind::Other: return Status::AccessDenied;
    case NameKind::Missing:
    case NameKind::PlainFile: break;
  }
  return Status::Ok;
}

bool CopyPath(std::string_view name, std::size_t limit, std::array<char, MaxUserPath + 1>& text) {
  if (name.empty() || name.size() > limit) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  std::memcpy(text.data(), name.data(), name.size());
  text[name.size()] = '\0';
  return true;
}

}  // namespace

bool ParentStat(int dirFd, const char* path, struct stat& st) {
  const char* slash = std::strrchr(path, '/');
  std::array<char, MaxUserPath + 1> dir{};
  if (slash == nullptr) {
    dir[0] = '.';
  } else if (slash == path) {
    dir[0] = '/';
  } else {
    std::memcpy(dir.data(), path, static_cast<std::size_t>(slash - path));
  }
  return fstatat(dirFd, dir.data(), &st, 0) == 0;
}

Status StatusFromErrno(int err) {
  for (const ErrnoStatus& e : ErrnoTable) {
    if (e.err == err) return e.status;
  }
  return Status::GeneralFailure;
}

FileSystem::~FileSystem() {
  if (dataDir_ >= 0) ::close(dataDir_);
}

Status FileSystem::SetDataDirectory(std::string_view dir) {
  Path path;
  if (!UserPath(dir, path)) return Status::PathNotFound;
  int fd;
  do {
    fd = ::open(path.text.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // A directory the user may search but not list still holds a data set: a path
  // descriptor reaches its files all the same.
  if (fd < 0 && errno == EACCES) fd = ::open(path.text.data(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return MissingStatus(AT_FDCWD, path.text.data());
    return StatusFromErrno(errno);
  }
  if (dataDir_ >= 0) ::close(dataDir_);
  dataDir_ = fd;
  return Status::Ok;
}

bool FileSystem::DataPath(std::string_view name, Path& path) const {
  path.dir = dataDir_ >= 0 ? dataDir_ : AT_FDCWD;
  return CopyPath(name, MaxFileName, path.text);
}

bool FileSystem::UserPath(std::string_view name, Path& path) {
  path.dir = AT_FDCWD;
  return CopyPath(name, MaxUserPath, path.text);
}

Status FileSystem::Gate(FileOp op) {
  FaultSwitch& f = faults_[static_cast<std::size_t>(op)];
  const int call = f.calls.fetch_add(1) + 1;
  const int target = f.target.load();
  if (target == 0) return Status::Ok;
  const bool hit = f.fromThenOn.load() ? call >= target : call == target;
  if (!hit) return Status::Ok;
  if (f.exit.load()) _exit(f.code.load());
  if (f.call) {
    // Taken out first: the work may itself call this FileSystem, and runs only once.
    const std::function<void()> work = std::move(f.call);
    f.call = nullptr;
    f.target.store(0);
    work();
    return Status::Ok;
  }
  return static_cast<Status>(f.code.load());
}

void FileSystem::Arm(FileOp op, int nth, bool fromThenOn, bool exit, int code,
                     std::function<void()> call) {
  FaultSwitch& f = faults_[static_cast<std::size_t>(op)];
  f.target.store(0);
  f.call = std::move(call);
  f.fromThenOn.store(fromThenOn);
  f.exit.store(exit);
  f.code.store(code);
  f.target.store(nth < 1 ? 0 : f.calls.load() + nth);
}

void FileSystem::ArmFault(FileOp op, int nth, FaultAction action, Status code) {
  Arm(op, nth, action == FaultAction::FailFromThenOn, false, StatusCode(code));
}

void FileSystem::ArmExit(FileOp op, int nth, int exitCode) { Arm(op, nth, false, true, exitCode); }

void FileSystem::ArmCall(FileOp op, int nth, std::function<void()> call) {
  Arm(op, nth, false, false, 0, std::move(call));
}

void FileSystem::ClearFaults() {
  for (FaultSwitch& f : faults_) {
    f.target.store(0);
    f.call = nullptr;
    f.calls.store(0);
  }
}

int FileSystem::Calls(FileOp op) const {
  return faults_[static_cast<std::size_t>(op)].calls.load();
}

Result<File> FileSystem::OpenWith(const Path& path, bool valid, int flags) {
  const bool creating = (flags & O_CREAT) != 0;
  const Status gate = Gate(creating ? FileOp::Create : FileOp::Open);
  if (!IsOk(gate)) return gate;
  if (!valid) return Status::PathNotFound;
  // An open does not wait: a FIFO opened for reading would wait for a writer before its
  // refusal below, a terminal would become the controlling one.
  const int waitless = creating ? 0 : O_NONBLOCK | O_NOCTTY;
  int fd;
  do {
    fd = ::openat(path.dir, path.text.data(), flags | O_CLOEXEC | waitless, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return MissingStatus(path.dir, path.text.data());
    // A link at the name itself, as against too many links on the way.
    if (err == ELOOP && (flags & O_NOFOLLOW) != 0 &&
        EntryAt(path.dir, path.text.data()).kind == NameKind::SymbolicLink) {
      return Status::SymbolicLink;
    }
    return StatusFromErrno(err);
  }
  // Only plain files hold tables and memos: an existing directory, device or FIFO is
  // refused before anything is read of it. (A create may name a device on purpose.)
  struct stat st {};
  if (!creating && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return Status::AccessDenied;
  }
  // The open did not wait; the file's transfers do. Flags that cannot be read are not
  // guessed at (all bits set would be written back).
  const int status = creating ? 0 : fcntl(fd, F_GETFL);
  if (!creating && (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)) {
    const int err = errno;
    ::close(fd);
    return StatusFromErrno(err);
  }
  if (creating) NoteCreate(path, fd);
  return File(*this, fd);
}

Result<File> FileSystem::Open(std::string_view name, Access access) {
  Path path;
  const bool valid = DataPath(name, path);
  return OpenWith(path, valid, access == Access::ReadOnly ? O_RDONLY : O_RDWR | O_NOFOLLOW);
}

Result<File> FileSystem::CreateNew(std::string_view name) {
  Path path;
  const bool valid = DataPath(name, path);
  // O_EXCL already refuses every name that exists, a link too; O_NOFOLLOW makes it plain.
  return OpenWith(path, valid, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
}

Result<File> FileSystem::OpenUserPath(std::string_view path, Access access) {
  Path user;
  const bool valid = UserPath(path, user);
  return OpenWith(user, valid, access == Access::ReadOnly ? O_RDONLY : O_RDWR);
}

Status FileSystem::Rename(std::string_view from, std::string_view to) {
  const Status gate = Gate(FileOp::Rename);
  if (!IsOk(gate)) return gate;
  Path a, b;
  if (!DataPath(from, a) || !DataPath(to, b)) return Status::PathNotFound;
  const Status fromPlain = PlainOrMissing(a.dir, a.text.data());
  if (!IsOk(fromPlain)) return fromPlain;
  const Status toPlain = PlainOrMissing(b.dir, b.text.data());
  if (!IsOk(toPlain)) return toPlain;
  const FileId file = Recording() ? IdentityOf(a) : FileId{};
  if (::renameat(a.dir, a.text.data(), b.dir, b.text.data()) != 0) {
    if (errno == ENOENT) return MissingStatus(a.dir, a.text.data());
    return StatusFromErrno(errno);
  }
  NoteRename(a, b, file);
  return Status::Ok;
}

Status FileSystem::Unlink(std::string_view name) {
  const Status gate = Gate(FileOp::Unlink);
  if (!IsOk(gate)) return gate;
  Path path;
  if (!DataPath(name, path)) return Status::PathNotFound;
  const Status plain = PlainOrMissing(path.dir, path.text.data());
  if (!IsOk(plain)) return plain;
  const FileId file = Recording() ? IdentityOf(path) : FileId{};
  if (::unlinkat(path.dir, path.text.data(), 0) != 0) {
    if (errno == ENOENT) return MissingStatus(path.dir, path.text.data());
    return StatusFromErrno(errno);
  }
  NoteUnlink(path, file);
  return Status::Ok;
}

Status FileSystem::SyncDirectory(std::string_view name) {
  const Status gate = Gate(FileOp::SyncDirectory);
  if (!IsOk(gate)) return gate;
  Path path;
  if (!DataPath(name, path)) return Status::PathNotFound;
  int fd;
  do {
    fd = ::openat(path.dir, path.text.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return MissingStatus(path.dir, path.text.data());
    // A name that is there but no directory, as Open refuses a directory.
    if (err == ENOTDIR && PathExists(path.dir, path.text.data())) return Status::AccessDenied;
    return StatusFromErrno(err);
  }
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  const Status synced = r == 0 ? Status::Ok : StatusFromErrno(errno);
  if (IsOk(synced)) NoteSyncDirectory(fd);
  const Status closed = ::close(fd) == 0 || errno == EINTR ? Status::Ok : StatusFromErrno(errno);
  return FirstFailure(synced, closed);
}

bool FileSystem::Exists(std::string_view name) const {
  Path path;
  return DataPath(name, path) && PathExists(path.dir, path.text.data());
}

NameEntry FileSystem::Look(std::string_view name) const {
  Path path;
  return DataPath(name, path) ? EntryAt(path.dir, path.text.data()) : NameEntry{};
}

bool FileSystem::NamesFile(std::string_view name, int fd) const {
  Path path;
  struct stat named {
  }, open{};
  return DataPath(name, path) && fstatat(path.dir, path.text.data(), &named, 0) == 0 &&
         fstat(fd, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool FileSystem::IsDataDirectory(int fd) const {
  struct stat data {
  }, open{};
  return fstatat(dataDir_ >= 0 ? dataDir_ : AT_FDCWD, ".", &data, 0) == 0 &&
         fstat(fd, &open) == 0 && data.st_dev == open.st_dev && data.st_ino == open.st_ino;
}

std::string FileSystem::DataDirectoryName() const {
  std::array<char, MaxUserPath + 1> name{};
  if (dataDir_ < 0) return getcwd(name.data(), name.size()) != nullptr ? name.data() : "";
  std::array<char, 32> link{};
  std::snprintf(link.data(), link.size(), "/proc/self/fd/%d", dataDir_);
  const ssize_t n = readlink(link.data(), name.data(), name.size() - 1);
  return n > 0 ? std::string(name.data(), static_cast<std::size_t>(n)) : "";
}

bool FileSystem::UserPathExists(std::string_view path) const {
  Path user;
  return UserPath(path, user) && PathExists(user.dir, user.text.data());
}

}  // namespace storage
