// The file systems of the programs: the system's own files, through POSIX calls.
//
// PosixReadFileSystem reads: opens for reading, reads, sizes, region locks, look-ups. Every
// call that would change a file or a name (an open for writing, a create, a write, a cut,
// a sync, a rename, an unlink, a directory sync) is refused with WriteProtected before
// any system call; its library (qrk_posix_read) holds no call that writes, so the
// find-only program, which links it alone, cannot write even by mistake (its link fails).
// PosixFileSystem (library qrk_posix) adds the writes; qrk and qrkdb use it.
//
// The names of the data set are taken relative to a descriptor of the data directory.
// Every call makes exactly one system call for the work (retried on EINTR) beside the
// checks the layer's promises need (file_system.h), and turns errno into a status through
// StatusFromErrno. Region locks are Linux open-file-description locks.
#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "storage/file_system.h"

namespace storage {

class PosixReadFileSystem : public FileSystem {
 public:
  // The data directory is the current directory until SetDataDirectory.
  PosixReadFileSystem() = default;
  ~PosixReadFileSystem() override;

  Status Close(FileHandle file) override;
  Partial ReadUpTo(FileHandle file, uint64_t offset, std::span<uint8_t> into) override;
  Partial Write(FileHandle file, uint64_t offset, std::span<const uint8_t> bytes) override;
  Status Truncate(FileHandle file, uint64_t size) override;
  Result<uint64_t> Size(FileHandle file) override;
  Result<uint64_t> DataFrom(FileHandle file, uint64_t offset) override;
  Status Sync(FileHandle file) override;
  Status Lock(FileHandle file, RegionLock lock, uint64_t offset, uint64_t length,
              Blocking blocking) override;
  Result<bool> RegionFree(FileHandle file, uint64_t offset, uint64_t length) override;
  FileId Identity(FileHandle file) override;

 protected:
  // A name as the system is given it, with the directory it is taken relative to.
  struct Path {
    int dir;
    std::array<char, MaxUserPath + 1> text;
  };

  // The one place a name becomes the path the system is given: false for a name that
  // cannot name a file (empty, longer than its limit, holding a NUL byte). A data-set
  // name is taken relative to the data directory, a user's path to the current directory.
  bool DataPath(std::string_view name, Path& path) const;
  static bool UserPath(std::string_view name, Path& path);
  // Opens path with the open flags given (O_CREAT for a create).
  Result<File> OpenWith(const Path& path, bool valid, int flags);

  Status DoSetDataDirectory(std::string_view dir) override;
  Result<File> DoOpen(std::string_view name, Access access) override;
  Result<File> DoCreateNew(std::string_view name) override;
  Status DoRename(std::string_view from, std::string_view to) override;
  Status DoUnlink(std::string_view name) override;
  bool DoExists(std::string_view name) const override;
  NameEntry DoLook(std::string_view name) const override;
  bool DoNamesFile(std::string_view name, int fd) const override;
  bool DoIsDataDirectory(int fd) const override;
  FileId DoDescriptorIdentity(int fd) const override;
  std::string DoDataDirectoryName() const override;
  uint32_t DoUserId() const override;
  bool DoUserInGroup(uint32_t user, uint32_t group) const override;
  Status DoSyncDirectory(std::string_view name) override;
  Result<File> DoOpenUserPath(std::string_view path, Access access) override;
  bool DoUserPathExists(std::string_view path) const override;

 private:
  int dataDir_ = -1;  // the data directory's descriptor; -1 while it is the current directory
};

class PosixFileSystem final : public PosixReadFileSystem {
 public:
  Partial Write(FileHandle file, uint64_t offset, std::span<const uint8_t> bytes) override;
  Status Truncate(FileHandle file, uint64_t size) override;
  Status Sync(FileHandle file) override;

 protected:
  Result<File> DoOpen(std::string_view name, Access access) override;
  Result<File> DoCreateNew(std::string_view name) override;
  Status DoRename(std::string_view from, std::string_view to) override;
  Status DoUnlink(std::string_view name) override;
  Status DoSyncDirectory(std::string_view name) override;
  Result<File> DoOpenUserPath(std::string_view path, Access access) override;
};

}  // namespace storage
