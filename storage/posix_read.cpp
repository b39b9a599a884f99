// The reading POSIX file system: names, opens for reading, reads, sizes and region locks.
// Nothing here changes a file or a name: the calls that would are refused before any
// system call (posix_write.cpp makes them for PosixFileSystem).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "storage/posix_file_system.h"
#include "storage/posix_internal.h"

namespace storage {

namespace posix {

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

Status MissingStatus(int dirFd, const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr || slash == path) return Status::FileNotFound;
  struct stat st {};
  if (!ParentStat(dirFd, path, st) || !S_ISDIR(st.st_mode)) return Status::PathNotFound;
  return Status::FileNotFound;
}

bool PathExists(int dirFd, const char* path) {
  struct stat st {};
  return fstatat(dirFd, path, &st, AT_SYMLINK_NOFOLLOW) == 0;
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
  entry.file = IdOf(st);
  entry.owner = st.st_uid;
  entry.group = st.st_gid;
  entry.mode = st.st_mode & 07777;
  // The sticky bit's rule for renames and unlinks; root stands for the privilege that
  // overrides it.
  struct stat parent {};
  const uid_t me = geteuid();
  entry.movable = !ParentStat(dirFd, path, parent) || (parent.st_mode & S_ISVTX) == 0 || me == 0 ||
                  st.st_uid == me || parent.st_uid == me;
  return entry;
}

Status NameFailure(int err, int dirFd, const char* path) {
  return err == ENOENT ? MissingStatus(dirFd, path) : StatusFromErrno(err);
}

}  // namespace posix

namespace {

using posix::Descriptor;

constexpr uint64_t MaxOffset = static_cast<uint64_t>(INT64_MAX);

bool CopyPath(std::string_view name, std::size_t limit, std::array<char, MaxUserPath + 1>& text) {
  if (name.empty() || name.size() > limit) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  std::memcpy(text.data(), name.data(), name.size());
  text[name.size()] = '\0';
  return true;
}

// The lock request for a region; false for a region the kernel cannot take as asked (a
// length of 0 means "to the end of the file" there, and offsets must fit off_t).
bool RegionRequest(short type, uint64_t offset, uint64_t length, struct flock& fl) {
  if (length == 0 || offset > MaxOffset || length > MaxOffset - offset) return false;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required for open-file-description locks
  return true;
}

short LockType(RegionLock lock) {
  switch (lock) {
    case RegionLock::Exclusive: return F_WRLCK;
    case RegionLock::Shared: return F_RDLCK;
    case RegionLock::Unlock: break;
  }
  return F_UNLCK;
}

}  // namespace

PosixReadFileSystem::~PosixReadFileSystem() {
  if (dataDir_ >= 0) ::close(dataDir_);
}

Status PosixReadFileSystem::DoSetDataDirectory(std::string_view dir) {
  Path path;
  if (!UserPath(dir, path)) return Status::PathNotFound;
  int fd;
  do {
    fd = ::open(path.text.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  // A directory the user may search but not list still holds a data set: a path
  // descriptor reaches its files all the same.
  if (fd < 0 && errno == EACCES) fd = ::open(path.text.data(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return posix::NameFailure(errno, AT_FDCWD, path.text.data());
  if (dataDir_ >= 0) ::close(dataDir_);
  dataDir_ = fd;
  return Status::Ok;
}

bool PosixReadFileSystem::DataPath(std::string_view name, Path& path) const {
  path.dir = dataDir_ >= 0 ? dataDir_ : AT_FDCWD;
  return CopyPath(name, MaxFileName, path.text);
}

bool PosixReadFileSystem::UserPath(std::string_view name, Path& path) {
  path.dir = AT_FDCWD;
  return CopyPath(name, MaxUserPath, path.text);
}

Result<File> PosixReadFileSystem::OpenWith(const Path& path, bool valid, int flags) {
  if (!valid) return Status::PathNotFound;
  const bool creating = (flags & O_CREAT) != 0;
  // An open does not wait: a FIFO opened for reading would wait for a writer before its
  // refusal below, a terminal would become the controlling one.
  const int waitless = creating ? 0 : O_NONBLOCK | O_NOCTTY;
  int fd;
  do {
    fd = ::openat(path.dir, path.text.data(), flags | O_CLOEXEC | waitless, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    // A link at the name itself, as against too many links on the way.
    if (err == ELOOP && (flags & O_NOFOLLOW) != 0 &&
        posix::EntryAt(path.dir, path.text.data()).kind == NameKind::SymbolicLink) {
      return Status::SymbolicLink;
    }
    return posix::NameFailure(err, path.dir, path.text.data());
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
  return MakeFile(static_cast<FileHandle>(fd));
}

Result<File> PosixReadFileSystem::DoOpen(std::string_view name, Access access) {
  if (access != Access::ReadOnly) return Status::WriteProtected;
  Path path;
  const bool valid = DataPath(name, path);
  return OpenWith(path, valid, O_RDONLY);
}

Result<File> PosixReadFileSystem::DoOpenUserPath(std::string_view path, Access access) {
  if (access != Access::ReadOnly) return Status::WriteProtected;
  Path user;
  const bool valid = UserPath(path, user);
  return OpenWith(user, valid, O_RDONLY);
}

Result<File> PosixReadFileSystem::DoCreateNew(std::string_view) { return Status::WriteProtected; }
Status PosixReadFileSystem::DoRename(std::string_view, std::string_view) {
  return Status::WriteProtected;
}
Status PosixReadFileSystem::DoUnlink(std::string_view) { return Status::WriteProtected; }
Status PosixReadFileSystem::DoSyncDirectory(std::string_view) { return Status::WriteProtected; }
Partial PosixReadFileSystem::Write(FileHandle, uint64_t, std::span<const uint8_t>) {
  return {Status::WriteProtected, 0};
}
Status PosixReadFileSystem::Truncate(FileHandle, uint64_t) { return Status::WriteProtected; }
Status PosixReadFileSystem::Sync(FileHandle) { return Status::WriteProtected; }

bool PosixReadFileSystem::DoExists(std::string_view name) const {
  Path path;
  return DataPath(name, path) && posix::PathExists(path.dir, path.text.data());
}

NameEntry PosixReadFileSystem::DoLook(std::string_view name) const {
  Path path;
  return DataPath(name, path) ? posix::EntryAt(path.dir, path.text.data()) : NameEntry{};
}

bool PosixReadFileSystem::DoNamesFile(std::string_view name, int fd) const {
  Path path;
  struct stat named {
  }, open{};
  return DataPath(name, path) && fstatat(path.dir, path.text.data(), &named, 0) == 0 &&
         fstat(fd, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

bool PosixReadFileSystem::DoIsDataDirectory(int fd) const {
  struct stat data {
  }, open{};
  return fstatat(dataDir_ >= 0 ? dataDir_ : AT_FDCWD, ".", &data, 0) == 0 &&
         fstat(fd, &open) == 0 && data.st_dev == open.st_dev && data.st_ino == open.st_ino;
}

FileId PosixReadFileSystem::DoDescriptorIdentity(int fd) const {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 ? posix::IdOf(st) : FileId{};
}

uint32_t PosixReadFileSystem::DoUserId() const { return geteuid(); }

std::string PosixReadFileSystem::DoDataDirectoryName() const {
  std::array<char, MaxUserPath + 1> name{};
  if (dataDir_ < 0) return getcwd(name.data(), name.size()) != nullptr ? name.data() : "";
  std::array<char, 32> link{};
  std::snprintf(link.data(), link.size(), "/proc/self/fd/%d", dataDir_);
  const ssize_t n = readlink(link.data(), name.data(), name.size() - 1);
  return n > 0 ? std::string(name.data(), static_cast<std::size_t>(n)) : "";
}

bool PosixReadFileSystem::DoUserPathExists(std::string_view path) const {
  Path user;
  return UserPath(path, user) && posix::PathExists(user.dir, user.text.data());
}

Status PosixReadFileSystem::Close(FileHandle file) {
  // Linux releases the descriptor even when close reports EINTR; nothing to retry.
  if (::close(Descriptor(file)) != 0 && errno != EINTR) return StatusFromErrno(errno);
  return Status::Ok;
}

Partial PosixReadFileSystem::ReadUpTo(FileHandle file, uint64_t offset, std::span<uint8_t> into) {
  if (offset > MaxOffset) return {Status::InvalidFunction, 0};
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t r = ::pread(Descriptor(file), into.data() + done, into.size() - done,
                              static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return {StatusFromErrno(errno), done};
    }
    if (r == 0) break;  // the end of the file
    done += static_cast<std::size_t>(r);
  }
  return {done == into.size() ? Status::Ok : Status::ShortRead, done};
}

Result<uint64_t> PosixReadFileSystem::Size(FileHandle file) {
  struct stat st {};
  if (fstat(Descriptor(file), &st) != 0) return StatusFromErrno(errno);
  return static_cast<uint64_t>(st.st_size);
}

Result<uint64_t> PosixReadFileSystem::DataFrom(FileHandle file, uint64_t offset) {
  const off_t data = ::lseek(Descriptor(file), static_cast<off_t>(offset), SEEK_DATA);
  if (data >= 0) return static_cast<uint64_t>(data);
  if (errno == ENXIO) {
    // Past the last data, or past the end: the size says which.
    struct stat st {};
    if (fstat(Descriptor(file), &st) != 0) return StatusFromErrno(errno);
    return std::max(offset, static_cast<uint64_t>(st.st_size));
  }
  if (errno == EINVAL) return offset;  // no holes known here
  return StatusFromErrno(errno);
}

Status PosixReadFileSystem::Lock(FileHandle file, RegionLock lock, uint64_t offset, uint64_t length,
                                 Blocking blocking) {
  struct flock fl;
  if (!RegionRequest(LockType(lock), offset, length, fl)) return Status::InvalidFunction;
  const int command =
      blocking == Blocking::Wait && lock != RegionLock::Unlock ? F_OFD_SETLKW : F_OFD_SETLK;
  int r;
  do {
    r = fcntl(Descriptor(file), command, &fl);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    // A refused lock is EAGAIN or EACCES depending on the system: both are a lock
    // violation for the user.
    if (errno == EACCES || errno == EAGAIN) return Status::LockViolation;
    return StatusFromErrno(errno);
  }
  return Status::Ok;
}

Result<bool> PosixReadFileSystem::RegionFree(FileHandle file, uint64_t offset, uint64_t length) {
  // F_OFD_GETLK asks without taking anything, so a test can never release a lock that
  // this file holds on an overlapping region (a lock-then-unlock test would).
  struct flock fl;
  if (!RegionRequest(F_WRLCK, offset, length, fl)) return Status::InvalidFunction;
  if (fcntl(Descriptor(file), F_OFD_GETLK, &fl) != 0) return StatusFromErrno(errno);
  return fl.l_type == F_UNLCK;
}

FileId PosixReadFileSystem::Identity(FileHandle file) {
  struct stat st {};
  return fstat(Descriptor(file), &st) == 0 ? posix::IdOf(st) : FileId{};
}

}  // namespace storage
