// The one table from errno values to the statuses the user sees.
#include <cerrno>

#include "storage/file_system.h"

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

}  // namespace

Status StatusFromErrno(int err) {
  for (const ErrnoStatus& e : ErrnoTable) {
    if (e.err == err) return e.status;
  }
  return Status::GeneralFailure;
}

}  // namespace storage
