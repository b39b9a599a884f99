// What the two POSIX file systems' sources share (posix_read.cpp defines it).
#pragma once
#include <sys/stat.h>

#include "storage/file_system.h"

namespace storage::posix {

inline int Descriptor(FileHandle file) { return static_cast<int>(file); }
inline FileId IdOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// The directory that holds the last part of path (taken relative to the directory
// descriptor dirFd), followed as a directory is; false when it cannot be asked.
bool ParentStat(int dirFd, const char* path, struct stat& st);
// A missing file (FileNotFound) told from a missing directory on the way (PathNotFound),
// as the user is told.
Status MissingStatus(int dirFd, const char* path);
// Is there anything at path, not followed?
bool PathExists(int dirFd, const char* path);
// What path is, not followed.
NameEntry EntryAt(int dirFd, const char* path);
// The status of a failed call on a name: a missing one told as MissingStatus does, any
// other errno through StatusFromErrno.
Status NameFailure(int err, int dirFd, const char* path);

}  // namespace storage::posix
