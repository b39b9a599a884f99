// The file layer: POSIX calls behind the DOS file services the engines were written for.
//
// Every entry point first asks the fault switch of its kind (FaultCheck), so that a test
// can make the nth call fail or end the process before it is made; then it makes exactly
// one system call (retried on EINTR) and turns errno into a DOS code through the one table
// below. Region locks are open-file-description locks: they belong to the open file like
// DOS locks belong to the handle, so two handles conflict even inside one process.
#include "storage/dos_file.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- errno -> DOS code ----

struct ErrnoCode {
  int err;
  EngineStatus code;
};

constexpr ErrnoCode ErrnoTable[] = {
    {EPERM, 5},         // access denied
    {ENOENT, 2},        // file not found
    {EIO, 31},          // general failure
    {ENXIO, 2},         // no such device: as a missing file
    {EBADF, 6},         // invalid handle (also a write on a read-only file)
    {ENOMEM, 8},        // insufficient memory
    {EACCES, 5},        // access denied
    {EEXIST, 80},       // file exists
    {EXDEV, 17},        // not the same device
    {ENOTDIR, 3},       // path not found
    {EISDIR, 5},        // access denied
    {EINVAL, 1},        // invalid function
    {ENFILE, 4},        // too many open files
    {EMFILE, 4},        // too many open files
    {ETXTBSY, 32},      // sharing violation
    {EBUSY, 32},        // sharing violation
    {EFBIG, 101},       // disk full: no room for the write
    {ENOSPC, 101},      // disk full
    {EDQUOT, 101},      // disk full for this user
    {EROFS, 19},        // write-protected disk
    {ENAMETOOLONG, 3},  // path not found
    {ELOOP, 3},         // path not found
    {ENOLCK, 36},       // sharing buffer overflow: no lock could be kept
    {EAGAIN, 33},       // lock violation
    {EDEADLK, 33},      // lock violation
    {ESTALE, 31},       // general failure
};
constexpr EngineStatus GeneralFailure = 31;
constexpr EngineStatus InvalidFunction = 1;
constexpr EngineStatus PathNotFound = 3;

// ---- fault switches ----

constexpr int OpCount = static_cast<int>(FileOp::Count);

struct FaultSwitch {
  std::atomic<int> calls{0};    // calls since the last clear
  std::atomic<int> target{0};   // call number that fails (0: none armed)
  std::atomic<int> action{0};   // FaultAction
  std::atomic<int> code{0};
};

FaultSwitch Faults[OpCount];

// 0 when the call may go ahead, else the status it must fail with. Ends the process for
// an armed Exit.
EngineStatus FaultCheck(FileOp op) {
  FaultSwitch& f = Faults[static_cast<int>(op)];
  int call = f.calls.fetch_add(1) + 1;
  int target = f.target.load();
  if (target == 0) return 0;
  auto action = static_cast<FaultAction>(f.action.load());
  bool hit = action == FaultAction::FailFromThenOn ? call >= target : call == target;
  if (!hit) return 0;
  if (action == FaultAction::Exit) _exit(f.code.load());
  return static_cast<EngineStatus>(f.code.load());
}

// A NUL-terminated copy of a name for the system calls; false when it does not fit or
// holds a NUL byte (such a name cannot name any file).
bool CopyName(std::string_view name, char (&out)[DosMaxName + 1]) {
  if (name.empty() || name.size() > DosMaxName) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  std::memcpy(out, name.data(), name.size());
  out[name.size()] = '\0';
  return true;
}

// DOS tells a missing file (2) from a missing directory on the way (3).
EngineStatus MissingCode(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr || slash == path) return StatusFileNotFound;
  char dir[DosMaxName + 1];
  size_t n = static_cast<size_t>(slash - path);
  std::memcpy(dir, path, n);
  dir[n] = '\0';
  struct stat st;
  if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return PathNotFound;
  return StatusFileNotFound;
}

EngineStatus OpenWith(std::string_view name, int flags, DosFile& file) {
  file.fd = -1;
  EngineStatus rc = FaultCheck(flags & O_CREAT ? FileOp::Create : FileOp::Open);
  if (rc != 0) return rc;
  char path[DosMaxName + 1];
  if (!CopyName(name, path)) return PathNotFound;
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT) return MissingCode(path);
    return DosErrorFromErrno(errno);
  }
  // Only plain files hold tables and memos: an existing directory or device is refused as
  // DOS refuses it, before any read is made of it. (A create may name a device on purpose.)
  struct stat st;
  if (!(flags & O_CREAT) && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return 5;
  }
  file.fd = fd;
  return 0;
}

// The lock request for a region; false for a region the kernel cannot take as asked (a
// length of 0 means "to the end of the file" there, and offsets must fit off_t).
bool RegionRequest(short type, uint64_t offset, uint64_t length, struct flock& fl) {
  if (length == 0 || offset > static_cast<uint64_t>(INT64_MAX) ||
      length > static_cast<uint64_t>(INT64_MAX) - offset) {
    return false;
  }
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required for open-file-description locks
  return true;
}

EngineStatus LockCall(DosFile file, short type, uint64_t offset, uint64_t length, bool wait) {
  EngineStatus rc = FaultCheck(FileOp::Lock);
  if (rc != 0) return rc;
  struct flock fl;
  if (!RegionRequest(type, offset, length, fl)) return InvalidFunction;
  int r;
  do {
    r = fcntl(file.fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    // A refused lock is EAGAIN or EACCES depending on the system: both are DOS's 33.
    if (errno == EACCES || errno == EAGAIN) return StatusLockViolation;
    return DosErrorFromErrno(errno);
  }
  return 0;
}

}  // namespace

EngineStatus DosErrorFromErrno(int err) {
  for (const ErrnoCode& e : ErrnoTable) {
    if (e.err == err) return e.code;
  }
  return GeneralFailure;
}

EngineStatus DosOpen(std::string_view name, DosFile& file) { return OpenWith(name, O_RDWR, file); }

EngineStatus DosOpenRead(std::string_view name, DosFile& file) {
  return OpenWith(name, O_RDONLY, file);
}

EngineStatus DosCreate(std::string_view name, DosFile& file) {
  return OpenWith(name, O_RDWR | O_CREAT | O_TRUNC, file);
}

EngineStatus DosCreateNew(std::string_view name, DosFile& file) {
  return OpenWith(name, O_RDWR | O_CREAT | O_EXCL, file);
}

EngineStatus DosClose(DosFile& file) {
  EngineStatus rc = FaultCheck(FileOp::Close);
  if (file.fd < 0) return 6;
  // The descriptor is released even when a test makes the close fail: a failed close must
  // not leak it (the handle that owned it is gone afterwards).
  int r = ::close(file.fd);
  int err = errno;
  file.fd = -1;
  if (rc != 0) return rc;
  // Linux releases the descriptor even when close reports EINTR; nothing to retry.
  if (r != 0 && err != EINTR) return DosErrorFromErrno(err);
  return 0;
}

EngineStatus DosRead(DosFile file, uint64_t offset, void* buffer, size_t n, size_t* got) {
  if (got != nullptr) *got = 0;
  EngineStatus rc = FaultCheck(FileOp::Read);
  if (rc != 0) return rc;
  if (offset > static_cast<uint64_t>(INT64_MAX)) return InvalidFunction;
  size_t done = 0;
  auto* p = static_cast<uint8_t*>(buffer);
  while (done < n) {
    ssize_t r = ::pread(file.fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (got != nullptr) *got = done;
      return DosErrorFromErrno(errno);
    }
    if (r == 0) break;  // end of the file
    done += static_cast<size_t>(r);
  }
  if (got != nullptr) *got = done;
  return done == n ? StatusOk : StatusShortRead;
}

EngineStatus DosWrite(DosFile file, uint64_t offset, const void* buffer, size_t n) {
  EngineStatus rc = FaultCheck(FileOp::Write);
  if (rc != 0) return rc;
  if (offset > static_cast<uint64_t>(INT64_MAX)) return InvalidFunction;
  size_t done = 0;
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (done < n) {
    ssize_t r = ::pwrite(file.fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno);
    }
    if (r == 0) return StatusShortWrite;
    done += static_cast<size_t>(r);
  }
  return StatusOk;
}

EngineStatus DosTruncate(DosFile file, uint64_t size) {
  EngineStatus rc = FaultCheck(FileOp::Truncate);
  if (rc != 0) return rc;
  if (size > static_cast<uint64_t>(INT64_MAX)) return InvalidFunction;
  int r;
  do {
    r = ::ftruncate(file.fd, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0 ? StatusOk : DosErrorFromErrno(errno);
}

EngineStatus DosFileSize(DosFile file, uint64_t& size) {
  EngineStatus rc = FaultCheck(FileOp::Size);
  if (rc != 0) return rc;
  struct stat st;
  if (fstat(file.fd, &st) != 0) return DosErrorFromErrno(errno);
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

EngineStatus DosSync(DosFile file) {
  EngineStatus rc = FaultCheck(FileOp::Sync);
  if (rc != 0) return rc;
  int r;
  do {
    r = ::fsync(file.fd);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? StatusOk : DosErrorFromErrno(errno);
}

EngineStatus DosRename(std::string_view from, std::string_view to) {
  EngineStatus rc = FaultCheck(FileOp::Rename);
  if (rc != 0) return rc;
  char a[DosMaxName + 1], b[DosMaxName + 1];
  if (!CopyName(from, a) || !CopyName(to, b)) return PathNotFound;
  if (::rename(a, b) != 0) {
    if (errno == ENOENT) return MissingCode(a);
    return DosErrorFromErrno(errno);
  }
  return 0;
}

EngineStatus DosUnlink(std::string_view name) {
  EngineStatus rc = FaultCheck(FileOp::Unlink);
  if (rc != 0) return rc;
  char path[DosMaxName + 1];
  if (!CopyName(name, path)) return PathNotFound;
  if (::unlink(path) != 0) {
    if (errno == ENOENT) return MissingCode(path);
    return DosErrorFromErrno(errno);
  }
  return 0;
}

bool DosExists(std::string_view name) {
  char path[DosMaxName + 1];
  if (!CopyName(name, path)) return false;
  struct stat st;
  return lstat(path, &st) == 0;
}

EngineStatus DosLockRegion(DosFile file, uint64_t offset, uint64_t length, bool wait) {
  return LockCall(file, F_WRLCK, offset, length, wait);
}

EngineStatus DosUnlockRegion(DosFile file, uint64_t offset, uint64_t length) {
  return LockCall(file, F_UNLCK, offset, length, false);
}

EngineStatus DosLockRegionShared(DosFile file, uint64_t offset, uint64_t length, bool wait) {
  return LockCall(file, F_RDLCK, offset, length, wait);
}

EngineStatus DosTestRegion(DosFile file, uint64_t offset, uint64_t length, bool& free) {
  free = false;
  EngineStatus rc = FaultCheck(FileOp::Lock);
  if (rc != 0) return rc;
  // F_OFD_GETLK asks without taking anything, so a test can never release a lock that this
  // file holds on an overlapping region (a lock-then-unlock test would).
  struct flock fl;
  if (!RegionRequest(F_WRLCK, offset, length, fl)) return InvalidFunction;
  if (fcntl(file.fd, F_OFD_GETLK, &fl) != 0) return DosErrorFromErrno(errno);
  free = fl.l_type == F_UNLCK;
  return 0;
}

void FileFaultArm(FileOp op, int nth, FaultAction action, EngineStatus code) {
  FaultSwitch& f = Faults[static_cast<int>(op)];
  f.target.store(0);
  f.action.store(static_cast<int>(action));
  f.code.store(code);
  f.target.store(nth < 1 ? 0 : f.calls.load() + nth);
}

void FileFaultClear() {
  for (FaultSwitch& f : Faults) {
    f.target.store(0);
    f.calls.store(0);
  }
}

int FileCallCount(FileOp op) { return Faults[static_cast<int>(op)].calls.load(); }
