// The writing side of the POSIX file system: opens for writing, creates, writes, cuts,
// syncs, renames, unlinks and directory syncs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "storage/posix_file_system.h"
#include "storage/posix_internal.h"

namespace storage {

namespace {

using posix::Descriptor;

constexpr uint64_t MaxOffset = static_cast<uint64_t>(INT64_MAX);

// Where a name must be a plain file (the ends of a rename, an unlink), the status for one
// that is not; Ok for a plain file or a missing name (the call itself then says so).
Status PlainOrMissing(int dirFd, const char* path) {
  switch (posix::EntryAt(dirFd, path).kind) {
    case NameKind::SymbolicLink: return Status::SymbolicLink;
    case NameKind::Other: return Status::AccessDenied;
    case NameKind::Missing:
    case NameKind::PlainFile: break;
  }
  return Status::Ok;
}

}  // namespace

Result<File> PosixFileSystem::DoOpen(std::string_view name, Access access) {
  if (access == Access::ReadOnly) return PosixReadFileSystem::DoOpen(name, access);
  Path path;
  const bool valid = DataPath(name, path);
  return OpenWith(path, valid, O_RDWR | O_NOFOLLOW);
}

Result<File> PosixFileSystem::DoOpenUserPath(std::string_view path, Access access) {
  if (access == Access::ReadOnly) return PosixReadFileSystem::DoOpenUserPath(path, access);
  Path user;
  const bool valid = UserPath(path, user);
  return OpenWith(user, valid, O_RDWR);
}

Result<File> PosixFileSystem::DoCreateNew(std::string_view name) {
  Path path;
  const bool valid = DataPath(name, path);
  // O_EXCL already refuses every name that exists, a link too; O_NOFOLLOW makes it plain.
  return OpenWith(path, valid, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
}

Status PosixFileSystem::DoRename(std::string_view from, std::string_view to) {
  Path a, b;
  if (!DataPath(from, a) || !DataPath(to, b)) return Status::PathNotFound;
  const Status fromPlain = PlainOrMissing(a.dir, a.text.data());
  if (!IsOk(fromPlain)) return fromPlain;
  const Status toPlain = PlainOrMissing(b.dir, b.text.data());
  if (!IsOk(toPlain)) return toPlain;
  if (::renameat(a.dir, a.text.data(), b.dir, b.text.data()) != 0) {
    return posix::NameFailure(errno, a.dir, a.text.data());
  }
  return Status::Ok;
}

Status PosixFileSystem::DoUnlink(std::string_view name) {
  Path path;
  if (!DataPath(name, path)) return Status::PathNotFound;
  const Status plain = PlainOrMissing(path.dir, path.text.data());
  if (!IsOk(plain)) return plain;
  if (::unlinkat(path.dir, path.text.data(), 0) != 0) {
    return posix::NameFailure(errno, path.dir, path.text.data());
  }
  return Status::Ok;
}

Status PosixFileSystem::DoSyncDirectory(std::string_view name) {
  Path path;
  if (!DataPath(name, path)) return Status::PathNotFound;
  int fd;
  do {
    fd = ::openat(path.dir, path.text.data(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int err = errno;
    // A name that is there but no directory, as Open refuses a directory.
    if (err == ENOTDIR && posix::PathExists(path.dir, path.text.data())) {
      return Status::AccessDenied;
    }
    return posix::NameFailure(err, path.dir, path.text.data());
  }
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  const Status synced = r == 0 ? Status::Ok : StatusFromErrno(errno);
  const Status closed = ::close(fd) == 0 || errno == EINTR ? Status::Ok : StatusFromErrno(errno);
  return FirstFailure(synced, closed);
}

Partial PosixFileSystem::Write(FileHandle file, uint64_t offset, std::span<const uint8_t> bytes) {
  if (offset > MaxOffset) return {Status::InvalidFunction, 0};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t r = ::pwrite(Descriptor(file), bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return {StatusFromErrno(errno), done};
    }
    if (r == 0) return {Status::ShortWrite, done};
    done += static_cast<std::size_t>(r);
  }
  return {Status::Ok, done};
}

Status PosixFileSystem::Truncate(FileHandle file, uint64_t size) {
  if (size > MaxOffset) return Status::InvalidFunction;
  int r;
  do {
    r = ::ftruncate(Descriptor(file), static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0 ? Status::Ok : StatusFromErrno(errno);
}

Status PosixFileSystem::Sync(FileHandle file) {
  int r;
  do {
    r = ::fsync(Descriptor(file));
  } while (r != 0 && errno == EINTR);
  return r == 0 ? Status::Ok : StatusFromErrno(errno);
}

}  // namespace storage
