// A file system in memory, for tests that must create no file (the fuzz targets, the
// power-cut replays) and for tests of the file layer's promises that need no disk.
//
// A MemoryDisk holds the files: a tree of directories from "/" with plain files and
// symbolic links in them, the open files and their region locks. A MemoryFileSystem is
// one process's view of a disk (its data directory, its lock order, its save syncs):
// several views on one disk are several stations, and their locks conflict as two
// programs' open-file-description locks do, waits included, on any thread.
//
//   storage::MemoryDisk disk;
//   disk.Put("QRK.DBF", bytes);                     // paths from "/" (the leading / optional)
//   storage::MemoryFileSystem files(disk);          // the data directory is "/"
//   ... the engines on files ...
//   std::optional<std::string> now = disk.Bytes("QRK.DBF");
//
// What it models, as the POSIX file system behaves (storage/file_system.h):
//   - positioned reads and writes (a write past the end fills the gap with zeros), cuts,
//     sizes; a sync does nothing (a FaultyFileSystem over it still sees and records it);
//   - names in any number of directories, "." and ".." included; creates that never
//     overwrite (FileExists for any name taken, a link too), renames over a plain file or
//     a free name, unlinks; a file renamed or unlinked while open stays open;
//   - symbolic links, minimally: made only by MakeSymbolicLink, at the last part of a
//     name. A read-only open follows them (a relative target from the link's directory,
//     at most 40 in a row: PathNotFound then); an open for writing, a create, a rename
//     and an unlink refuse them as the POSIX file system does. A link in the middle of a
//     path is not followed (PathNotFound). Links in directories on the way, access
//     rights, sticky directories and devices are left to the POSIX tests;
//   - region locks of the open file: shared and exclusive, conflicting only between
//     different open files, waiting or not, released by the unlock of any part of them
//     and all at the close; an exclusive lock needs a file open for writing (InvalidHandle
//     otherwise, as EBADF), a write too; a cut of a file open for reading is
//     InvalidFunction (EINVAL);
//   - sparse files: the bytes are kept in pages of 4096, only those written, so a write far
//     past the end takes one page and leaves a hole that reads as zeros (DataFrom tells
//     holes as SEEK_DATA does), and a cut that extends makes a hole;
//   - owners: each name has one (Look's NameEntry::owner), the user of the view that made
//     it (0, unless the view was made for another user), or SetOwner's; a group, that
//     user's number too (a group of their own), or SetGroup's; and permission bits, 0644
//     or SetMode's. Nothing is refused for them (access rights are the POSIX tests'). A
//     user is a member of the groups AddToGroup gave them, and of no other
//     (UserInGroup);
//   - a capacity in pages (unbounded until SetCapacity): a write that needs more pages
//     than are free takes what fits and gives ShortWrite, as a full disk does.
// A system descriptor is never one of its files (NamesFile, IsDataDirectory and
// DescriptorIdentity say no). Identities are {MemoryDevice, n}, n from 1 up.
#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/file_system.h"

namespace storage {

// The device number of every file of a memory disk: none the system gives.
constexpr uint64_t MemoryDevice = ~uint64_t{0};

class MemoryDisk {
 public:
  MemoryDisk();
  ~MemoryDisk();
  MemoryDisk(const MemoryDisk&) = delete;
  MemoryDisk& operator=(const MemoryDisk&) = delete;

  // ---- For the test, past every file system (absolute paths; the leading / optional) ----

  // Makes a directory (the ones on the way must be there). Ok, FileExists, PathNotFound.
  Status MakeDirectory(std::string_view path);
  // Makes path a plain file holding bytes: the file there gets them (its identity kept),
  // or a new one is made.
  void Put(std::string_view path, std::string_view bytes);
  // A plain file's bytes (a link is not followed); none for anything else.
  std::optional<std::string> Bytes(std::string_view path) const;
  // Makes a symbolic link at path to target (taken from the link's directory unless it
  // begins with /). FileExists when the name is taken.
  Status MakeSymbolicLink(std::string_view path, std::string_view target);
  // Removes the name (a plain file or a link); false when there is none.
  bool Remove(std::string_view path);
  // The plain files of a directory, by name, with their identities.
  std::vector<std::pair<std::string, FileId>> PlainFiles(std::string_view dir) const;
  // What path is (not followed); zero when missing.
  FileId IdentityOf(std::string_view path) const;
  // Gives path (not followed) to the user owner, as chown does. false when missing.
  bool SetOwner(std::string_view path, uint32_t owner);
  // Gives path (not followed) to the group group, as chgrp does. false when missing.
  bool SetGroup(std::string_view path, uint32_t group);
  // Sets the permission bits of path (not followed) to mode & 07777. false when missing.
  bool SetMode(std::string_view path, uint32_t mode);
  // Makes user a member of group, for every view (the system's group database).
  void AddToGroup(uint32_t user, uint32_t group);
  // Files open on this disk now, through any view.
  std::size_t OpenFiles() const;
  // The bytes all files may hold together from now on, in whole pages of 4096.
  void SetCapacity(uint64_t bytes);

 private:
  friend class MemoryFileSystem;
  struct Node;
  struct OpenFile;
  struct Lookup;

  // What path names from the directory from (the root for an absolute path).
  Lookup Find(const std::shared_ptr<Node>& from, std::string_view path) const;
  std::shared_ptr<Node> NewNode(int kind);
  // Sets one of the numbers of what path names (not followed); false when missing.
  bool Change(std::string_view path, uint32_t Node::*field, uint32_t value);
  OpenFile* Opened(FileHandle file);
  bool Conflicts(const Node& node, std::size_t owner, RegionLock lock, uint64_t from,
                 uint64_t to) const;
  uint64_t Held() const;  // pages

  mutable std::mutex mutex_;
  std::condition_variable unlocked_;  // a region lock was released somewhere
  std::shared_ptr<Node> root_;
  std::vector<OpenFile> open_;  // by handle; a closed one is free for the next open
  uint64_t nextInode_ = 1;
  uint64_t capacity_ = UINT64_MAX;
  std::set<std::pair<uint32_t, uint32_t>> members_;  // (user, group)
};

class MemoryFileSystem final : public FileSystem {
 public:
  // A view of disk, which must outlive it; its data directory and current directory "/".
  // user: the user it acts for, who owns what it makes.
  explicit MemoryFileSystem(MemoryDisk& disk, uint32_t user = 0);
  ~MemoryFileSystem() override;

  MemoryDisk& Disk() { return disk_; }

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
  Result<File> OpenAt(const std::shared_ptr<MemoryDisk::Node>& from, std::string_view name,
                      std::size_t limit, Access access, bool followLinks);

  MemoryDisk& disk_;
  std::shared_ptr<MemoryDisk::Node> dataDir_;
  uint32_t user_;
};

}  // namespace storage
