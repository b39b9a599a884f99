// The recorder's side of the file layer: each change that took effect, added to the
// FileSystem's recorder with the identities of the file and of the directory holding its
// name (storage/file_recorder.h). Nothing here runs unless a recorder is set.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "storage/file_system.h"
#include "storage/path_internal.h"

namespace storage {

namespace {

FileId IdOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

FileId IdOfDescriptor(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? IdOf(st) : FileId{};
}

// An operation on the open file (or directory) fd.
RecordedOp OnDescriptor(RecordedKind kind, int fd, uint64_t offset = 0) {
  RecordedOp op;
  op.kind = kind;
  op.file = IdOfDescriptor(fd);
  op.offset = offset;
  return op;
}

// The last part of path (taken relative to the directory descriptor dirFd), and the
// identity of the directory that holds it.
void SplitPath(int dirFd, const char* path, FileId& directory, RecordedName& name) {
  const char* slash = std::strrchr(path, '/');
  const char* last = slash == nullptr ? path : slash + 1;
  name.size = static_cast<uint16_t>(std::min(std::strlen(last), name.text.size() - 1));
  std::memcpy(name.text.data(), last, name.size);
  struct stat st {};
  directory = ParentStat(dirFd, path, st) ? IdOf(st) : FileId{};
}

}  // namespace

FileId FileSystem::IdentityOf(const Path& path) {
  struct stat st {};
  return fstatat(path.dir, path.text.data(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? IdOf(st) : FileId{};
}

void FileSystem::NoteWrite(int fd, uint64_t offset, std::span<const uint8_t> bytes) {
  if (!Recording()) return;
  RecordedOp op = OnDescriptor(RecordedKind::Write, fd, offset);
  op.bytes.assign(bytes.begin(), bytes.end());
  recorder_->Add(std::move(op));
}

void FileSystem::NoteTruncate(int fd, uint64_t size) {
  if (Recording()) recorder_->Add(OnDescriptor(RecordedKind::Truncate, fd, size));
}

void FileSystem::NoteSync(int fd) {
  if (Recording()) recorder_->Add(OnDescriptor(RecordedKind::Sync, fd));
}

void FileSystem::NoteCreate(const Path& path, int fd) {
  if (!Recording()) return;
  RecordedOp op = OnDescriptor(RecordedKind::Create, fd);
  SplitPath(path.dir, path.text.data(), op.directory, op.name);
  recorder_->Add(std::move(op));
}

void FileSystem::NoteRename(const Path& from, const Path& to, FileId file) {
  if (!Recording()) return;
  RecordedOp op;
  op.kind = RecordedKind::Rename;
  op.file = file;
  SplitPath(from.dir, from.text.data(), op.directory, op.name);
  SplitPath(to.dir, to.text.data(), op.newDirectory, op.newName);
  recorder_->Add(std::move(op));
}

void FileSystem::NoteUnlink(const Path& path, FileId file) {
  if (!Recording()) return;
  RecordedOp op;
  op.kind = RecordedKind::Unlink;
  op.file = file;
  SplitPath(path.dir, path.text.data(), op.directory, op.name);
  recorder_->Add(std::move(op));
}

void FileSystem::NoteSyncDirectory(int fd) {
  if (Recording()) recorder_->Add(OnDescriptor(RecordedKind::SyncDirectory, fd));
}

}  // namespace storage
