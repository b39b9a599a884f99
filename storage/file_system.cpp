// The file system side of the file layer: names, opens and creates, renames and unlinks,
// the errno table and the fault switches.
//
// Every call first asks the fault switch of its kind (Gate), so that a test can make the
// nth call fail or end the process before it is made; then it makes exactly one system
// call (retried on EINTR) and turns errno into a status through the one table below.
#include "storage/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
Status MissingStatus(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr || slash == path) return Status::FileNotFound;
  std::array<char, MaxFileName + 1> dir{};
  const auto n = static_cast<std::size_t>(slash - path);
  std::memcpy(dir.data(), path, n);
  dir[n] = '\0';
  struct stat st {};
  if (stat(dir.data(), &st) != 0 || !S_ISDIR(st.st_mode)) return Status::PathNotFound;
  return Status::FileNotFound;
}

}  // namespace

Status StatusFromErrno(int err) {
  for (const ErrnoStatus& e : ErrnoTable) {
    if (e.err == err) return e.status;
  }
  return Status::GeneralFailure;
}

bool FileSystem::PathOf(std::string_view name, Path& path) const {
  if (name.empty() || name.size() > MaxFileName) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  std::memcpy(path.data(), name.data(), name.size());
  path[name.size()] = '\0';
  return true;
}

Status FileSystem::Gate(FileOp op) {
  FaultSwitch& f = faults_[static_cast<std::size_t>(op)];
  const int call = f.calls.fetch_add(1) + 1;
  const int target = f.target.load();
  if (target == 0) return Status::Ok;
  const bool hit = f.fromThenOn.load() ? call >= target : call == target;
  if (!hit) return Status::Ok;
  if (f.exit.load()) _exit(f.code.load());
  return static_cast<Status>(f.code.load());
}

void FileSystem::Arm(FileOp op, int nth, bool fromThenOn, bool exit, int code) {
  FaultSwitch& f = faults_[static_cast<std::size_t>(op)];
  f.target.store(0);
  f.fromThenOn.store(fromThenOn);
  f.exit.store(exit);
  f.code.store(code);
  f.target.store(nth < 1 ? 0 : f.calls.load() + nth);
}

void FileSystem::ArmFault(FileOp op, int nth, FaultAction action, Status code) {
  Arm(op, nth, action == FaultAction::FailFromThenOn, false, StatusCode(code));
}

void FileSystem::ArmExit(FileOp op, int nth, int exitCode) { Arm(op, nth, false, true, exitCode); }

void FileSystem::ClearFaults() {
  for (FaultSwitch& f : faults_) {
    f.target.store(0);
    f.calls.store(0);
  }
}

int FileSystem::Calls(FileOp op) const {
  return faults_[static_cast<std::size_t>(op)].calls.load();
}

Result<File> FileSystem::OpenWith(std::string_view name, int flags) {
  const bool creating = (flags & O_CREAT) != 0;
  const Status gate = Gate(creating ? FileOp::Create : FileOp::Open);
  if (!IsOk(gate)) return gate;
  Path path;
  if (!PathOf(name, path)) return Status::PathNotFound;
  int fd;
  do {
    fd = ::open(path.data(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return MissingStatus(path.data());
    return StatusFromErrno(errno);
  }
  // Only plain files hold tables and memos: an existing directory or device is refused
  // before anything is read of it. (A create may name a device on purpose.)
  struct stat st {};
  if (!creating && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return Status::AccessDenied;
  }
  return File(*this, fd);
}

Result<File> FileSystem::Open(std::string_view name, Access access) {
  return OpenWith(name, access == Access::ReadOnly ? O_RDONLY : O_RDWR);
}

Result<File> FileSystem::Create(std::string_view name) {
  return OpenWith(name, O_RDWR | O_CREAT | O_TRUNC);
}

Result<File> FileSystem::CreateNew(std::string_view name) {
  return OpenWith(name, O_RDWR | O_CREAT | O_EXCL);
}

Status FileSystem::Rename(std::string_view from, std::string_view to) {
  const Status gate = Gate(FileOp::Rename);
  if (!IsOk(gate)) return gate;
  Path a, b;
  if (!PathOf(from, a) || !PathOf(to, b)) return Status::PathNotFound;
  if (::rename(a.data(), b.data()) != 0) {
    if (errno == ENOENT) return MissingStatus(a.data());
    return StatusFromErrno(errno);
  }
  return Status::Ok;
}

Status FileSystem::Unlink(std::string_view name) {
  const Status gate = Gate(FileOp::Unlink);
  if (!IsOk(gate)) return gate;
  Path path;
  if (!PathOf(name, path)) return Status::PathNotFound;
  if (::unlink(path.data()) != 0) {
    if (errno == ENOENT) return MissingStatus(path.data());
    return StatusFromErrno(errno);
  }
  return Status::Ok;
}

bool FileSystem::Exists(std::string_view name) const {
  Path path;
  if (!PathOf(name, path)) return false;
  struct stat st {};
  return lstat(path.data(), &st) == 0;
}

}  // namespace storage
