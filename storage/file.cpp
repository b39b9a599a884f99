// The open-file side of the file layer: positioned reads and writes, cuts, syncs, closes
// and region locks, each through its FileSystem's fault switch.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "storage/file_system.h"

namespace storage {

namespace {

constexpr uint64_t MaxOffset = static_cast<uint64_t>(INT64_MAX);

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

}  // namespace

File::File(File&& other) noexcept : files_(other.files_), fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) static_cast<void>(Close());  // as the destructor would
    files_ = other.files_;
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  // Whoever needs the close's status has called Close already; here there is nobody to
  // tell, and the descriptor is released in any case.
  if (IsOpen()) static_cast<void>(Close());
}

Status File::Close() {
  assert(IsOpen());
  const Status gate = files_->Gate(FileOp::Close);
  // The descriptor is released even when a test makes the close fail: a failed close must
  // not leak it.
  const int r = ::close(fd_);
  const int err = errno;
  fd_ = -1;
  if (!IsOk(gate)) return gate;
  // Linux releases the descriptor even when close reports EINTR; nothing to retry.
  if (r != 0 && err != EINTR) return StatusFromErrno(err);
  return Status::Ok;
}

Partial File::ReadUpTo(uint64_t offset, std::span<uint8_t> into) const {
  assert(IsOpen());
  const Status gate = files_->Gate(FileOp::Read);
  if (!IsOk(gate)) return {gate, 0};
  if (offset > MaxOffset) return {Status::InvalidFunction, 0};
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t r =
        ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return {StatusFromErrno(errno), done};
    }
    if (r == 0) break;  // the end of the file
    done += static_cast<std::size_t>(r);
  }
  return {done == into.size() ? Status::Ok : Status::ShortRead, done};
}

Status File::Read(uint64_t offset, std::span<uint8_t> into) const {
  return ReadUpTo(offset, into).status;
}

Status File::Write(uint64_t offset, std::span<const uint8_t> bytes) {
  assert(IsOpen());
  const Status gate = files_->Gate(FileOp::Write);
  if (!IsOk(gate)) return gate;
  if (offset > MaxOffset) return Status::InvalidFunction;
  std::size_t done = 0;
  Status status = Status::Ok;
  while (done < bytes.size()) {
    const ssize_t r =
        ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      status = StatusFromErrno(errno);
      break;
    }
    if (r == 0) {
      status = Status::ShortWrite;
      break;
    }
    done += static_cast<std::size_t>(r);
  }
  if (done > 0) files_->NoteWrite(fd_, offset, bytes.first(done));
  return status;
}

Status File::Truncate(uint64_t size) {
  assert(IsOpen());
  const Status gate = files_->Gate(FileOp::Truncate);
  if (!IsOk(gate)) return gate;
  if (size > MaxOffset) return Status::InvalidFunction;
  int r;
  do {
    r = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  if (r != 0) return StatusFromErrno(errno);
  files_->NoteTruncate(fd_, size);
  return Status::Ok;
}

Result<uint64_t> File::Size() const {
  assert(IsOpen());
  const Status gate = files_->Gate(FileOp::Size);
  if (!IsOk(gate)) return gate;
  struct stat st {};
  if (fstat(fd_, &st) != 0) return StatusFromErrno(errno);
  return static_cast<uint64_t>(st.st_size);
}

Result<uint64_t> File::DataFrom(uint64_t offset) const {
  assert(IsOpen());
  const Status gate = files_->Gate(FileOp::Size);
  if (!IsOk(gate)) return gate;
  const off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
  if (data >= 0) return static_cast<uint64_t>(data);
  if (errno == ENXIO) {
    // Past the last data, or past the end: the size says which.
    struct stat st {};
    if (fstat(fd_, &st) != 0) return StatusFromErrno(errno);
    return std::max(offset, static_cast<uint64_t>(st.st_size));
  }
  if (errno == EINVAL) return offset;  // no holes known here
  return StatusFromErrno(errno);
}

Status File::Sync() {
  assert(IsOpen());
  const Status gate = files_->Gate(FileOp::Sync);
  if (!IsOk(gate)) return gate;
  int r;
  do {
    r = ::fsync(fd_);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return StatusFromErrno(errno);
  files_->NoteSync(fd_);
  return Status::Ok;
}

Status File::SaveSync() {
  assert(IsOpen());
  return files_->GetSaveSyncs() == SaveSyncs::On ? Sync() : Status::Ok;
}

Status File::LockCall(short type, uint64_t offset, uint64_t length, Blocking blocking) {
  assert(IsOpen());
  const Status gate = files_->Gate(FileOp::Lock);
  if (!IsOk(gate)) return gate;
  struct flock fl;
  if (!RegionRequest(type, offset, length, fl)) return Status::InvalidFunction;
  const int command = blocking == Blocking::Wait ? F_OFD_SETLKW : F_OFD_SETLK;
  int r;
  do {
    r = fcntl(fd_, command, &fl);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    // A refused lock is EAGAIN or EACCES depending on the system: both are a lock
    // violation for the user.
    if (errno == EACCES || errno == EAGAIN) return Status::LockViolation;
    return StatusFromErrno(errno);
  }
  return Status::Ok;
}

Status File::Lock(uint64_t offset, uint64_t length, Blocking blocking) {
  return LockCall(F_WRLCK, offset, length, blocking);
}

Status File::LockShared(uint64_t offset, uint64_t length, Blocking blocking) {
  return LockCall(F_RDLCK, offset, length, blocking);
}

Status File::Unlock(uint64_t offset, uint64_t length) {
  return LockCall(F_UNLCK, offset, length, Blocking::NoWait);
}

Result<bool> File::RegionFree(uint64_t offset, uint64_t length) const {
  assert(IsOpen());
  const Status gate = files_->Gate(FileOp::Lock);
  if (!IsOk(gate)) return gate;
  // F_OFD_GETLK asks without taking anything, so a test can never release a lock that
  // this file holds on an overlapping region (a lock-then-unlock test would).
  struct flock fl;
  if (!RegionRequest(F_WRLCK, offset, length, fl)) return Status::InvalidFunction;
  if (fcntl(fd_, F_OFD_GETLK, &fl) != 0) return StatusFromErrno(errno);
  return fl.l_type == F_UNLCK;
}

LockOrder& File::Locks() const {
  assert(files_ != nullptr);
  return files_->Locks();
}

bool File::SameFileAs(int fd) const {
  struct stat mine {
  }, other{};
  return IsOpen() && fd >= 0 && fstat(fd_, &mine) == 0 && fstat(fd, &other) == 0 &&
         mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

bool File::SameFileAs(std::string_view name) const {
  FileSystem::Path path;
  struct stat mine {
  }, named{};
  return IsOpen() && files_->DataPath(name, path) && fstat(fd_, &mine) == 0 &&
         fstatat(path.dir, path.text.data(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

FileId File::Identity() const {
  struct stat st {};
  if (!IsOpen() || fstat(fd_, &st) != 0) return {};
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

}  // namespace storage
