// The file layer under both engines: the FileSystem interface, and File, the open file
// the engines hold.
//
// A FileSystem opens, creates, renames and unlinks files and tells whether a name exists;
// every File it hands out keeps a pointer to it and a handle of its own, and each read,
// write, cut, size, sync, close and lock of that File is made by the FileSystem. So one
// object sees every call the engines make. The programs use the POSIX implementation
// (storage/posix_file_system.h); a test may hand the engines another one: the in-memory
// file system, or a decorator over any file system that fails, ends or interleaves chosen
// calls and records what reached the disk (tests/support). A FileSystem must outlive the
// Files it opened; the programs make one in main, each test its own.
//
// Durability: an engine operation that stores something the user is told is saved (a
// memo append, a record append or write) ends with File::SaveSync, which syncs the file
// (storage/table.h and storage/memo_file.h say where). A bulk writer that makes thousands
// of records in a row defers those syncs for a while (DeferredSaveSyncs) and syncs each
// file once when it is done. File::Sync and SyncDirectory always sync.
//
// Two kinds of names. The files of the data set (QRK.DBF, QRK.DBT, QRK.BAK and the pack's
// temporary files) are named to Open, Create, CreateNew, Rename, Unlink and Exists, and
// are taken relative to the data directory (SetDataDirectory; the current directory
// until then), as is the directory named to SyncDirectory: nothing of the data set is ever
// made in the current directory by accident, and a change of the current directory
// changes nothing. A path a user typed (a file to import) is named to OpenUserPath and
// UserPathExists and taken as typed, relative to the current directory. An absolute name
// is the same file either way.
//
// Links. The data directory may be shared with users who can plant a symbolic link at any
// name of the data set, pointing at a file only the user of the program may write: so a
// data-set name is never followed where something is written. Open for reading and writing
// and CreateNew refuse a link at the name itself (SymbolicLink; CreateNew's FileExists), and
// Rename and Unlink neither move, replace nor remove one (SymbolicLink). Every file the
// layer makes is new (CreateNew): nothing that was there is ever cut or written over by a
// create. An open for reading only follows a link, as it may read what the link names;
// directories on the way, the data directory itself and a user's path are taken as they are.
//
// Files are opened for reading and writing (or reading only) with no sharing restriction;
// reads and writes are positioned, offsets 64-bit. A short read is ShortRead, a short
// write ShortWrite.
//
// Region locks belong to the open file (as Linux open-file-description locks do), so two
// Files on one file conflict even inside one process, as two programs' do.
#pragma once
#include <array>
#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "storage/status.h"

namespace storage {

// Longest name of a data-set file the layer accepts (longer names give PathNotFound).
constexpr std::size_t MaxFileName = 255;
// Longest path a user may name (longer paths give PathNotFound).
constexpr std::size_t MaxUserPath = 4095;

enum class Access : uint8_t { ReadWrite, ReadOnly };
enum class Blocking : uint8_t { Wait, NoWait };
// Whether File::SaveSync syncs (On) or does nothing (Deferred).
enum class SaveSyncs : uint8_t { On, Deferred };
// What a region-lock call asks for: an exclusive lock, a shared one, or none (unlock).
enum class RegionLock : uint8_t { Exclusive, Shared, Unlock };

// The region locks a process may hold together, ranked in the one order it takes them:
// the header lock first, then a record lock, then the memo-file lock, then the journal's
// (storage/locks.h, storage/journal.h).
enum class LockRank : uint8_t { Header, Record, Memo, Journal, Count };

// The locks held through the files of one FileSystem (one per process in the programs),
// counted by rank so that the lock layer can assert the order: a lock is never asked for
// while a lock of a later rank is held, so no two stations can each hold what the other
// waits for. Stations that work at the same time (threads of a test) each need a
// FileSystem of their own, as two programs have.
class LockOrder {
 public:
  // Whether a lock of rank may be asked for now: no lock of a later rank is held.
  bool MayTake(LockRank rank) const;
  void Taken(LockRank rank);
  void Released(LockRank rank);
  int Held(LockRank rank) const;

 private:
  std::array<std::atomic<int>, static_cast<std::size_t>(LockRank::Count)> held_{};
};

// The status the user sees for an errno value (one table, posix_status.cpp).
Status StatusFromErrno(int err);

// What a file is to its file system (device and inode on a disk): two names or two open
// files with one identity are one file. Zero is no file.
struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend auto operator<=>(const FileId&, const FileId&) = default;
};

// What a name of the data set is, taken as it stands: a link is not followed.
enum class NameKind : uint8_t { Missing, PlainFile, SymbolicLink, Other };
struct NameEntry {
  NameKind kind = NameKind::Missing;
  FileId file;  // what the name is (the link itself for a link); zero when missing
  // Whether this process may rename or unlink it: in a sticky directory only the owner of
  // the name or of the directory may (or a privileged user). false when missing.
  bool movable = false;
  // The user and the group who own it (the link itself for a link); 0 when missing.
  uint32_t owner = 0;
  uint32_t group = 0;
  // Its permission bits (07777 of the mode: the owner's, the group's and others'
  // read, write and run, with set-user, set-group and sticky); 0 when missing.
  uint32_t mode = 0;
};

// An open file as its file system knows it (a descriptor for POSIX). Only the file
// system that made it can read it.
enum class FileHandle : int { None = -1 };

class FileSystem;
class File;

// Copies the first size bytes of from over to, in chunks of the caller's buffer (not
// empty), then cuts to at size and syncs it (file_copy.cpp). The first failed step's status.
Status CopyWholeFile(const File& from, File& to, uint64_t size, std::span<uint8_t> chunk);

// An open file; closed by Close or at the latest by the destructor. Movable, not copyable.
// Each call is one call of its FileSystem's.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Closes the file when it is still open. The close's status cannot be reported from
  // here: whoever must know it calls Close.
  ~File();

  bool IsOpen() const { return handle_ != FileHandle::None; }

  // Reads into.size() bytes at offset; ShortRead when the file ends first.
  Status Read(uint64_t offset, std::span<uint8_t> into) const;
  // The same, and how many bytes came (those bytes are valid even on a failure).
  Partial ReadUpTo(uint64_t offset, std::span<uint8_t> into) const;
  // Writes all of bytes at offset; ShortWrite when the file cannot take them.
  Status Write(uint64_t offset, std::span<const uint8_t> bytes);
  // Cuts (or extends) the file to size bytes.
  Status Truncate(uint64_t size);
  Result<uint64_t> Size() const;
  // Where data begins at or after offset: offset itself, unless it lies in a hole of a
  // sparse file (bytes never written, which read as zeros); the file's size when only a
  // hole follows. A file system that cannot tell holes answers offset.
  Result<uint64_t> DataFrom(uint64_t offset) const;
  // Flushes the file's data to the disk.
  Status Sync();
  // The sync that ends a save: Sync, or Ok and nothing done while the FileSystem defers
  // the saves' syncs.
  Status SaveSync();
  // Closes the file. The handle is released whatever the status says.
  Status Close();

  // Region locks. Without waiting a lock held elsewhere gives LockViolation; with
  // waiting it blocks until it is free. A length of 0 is refused (InvalidFunction): it
  // would mean "to the end of every file" to the system.
  Status Lock(uint64_t offset, uint64_t length, Blocking blocking);
  // A shared lock: several Files may hold it at once (the stations' presence mark).
  Status LockShared(uint64_t offset, uint64_t length, Blocking blocking);
  Status Unlock(uint64_t offset, uint64_t length);
  // true when no other File holds a lock that would refuse an exclusive lock of the
  // region. Locks of this File are neither seen nor touched.
  Result<bool> RegionFree(uint64_t offset, uint64_t length) const;

  // The lock order of the FileSystem that opened this file.
  LockOrder& Locks() const;

  // Is this open file the one that system descriptor, or that data-set name, refers to?
  // A name that is a link is never the open file.
  bool SameFileAs(int fd) const;
  bool SameFileAs(std::string_view name) const;
  // The file's identity; zero when it cannot be asked.
  FileId Identity() const;

 private:
  friend class FileSystem;
  File(FileSystem& files, FileHandle handle) : files_(&files), handle_(handle) {}

  FileSystem* files_ = nullptr;
  FileHandle handle_ = FileHandle::None;
};

// The interface. The calls on names are the public ones below, each handed to the
// implementation's virtual of the same name with Do before it; the calls on open files
// are the virtuals taking a FileHandle, which File makes (and a file system that wraps
// another hands on). Statuses are those of the POSIX implementation, which the user sees.
class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // Makes dir (a path as typed) the data directory: the names of the data set are taken
  // relative to it from now on. The statuses of the open: FileNotFound or PathNotFound
  // when there is no such directory, PathNotFound for a name that is no directory (or
  // cannot name one), AccessDenied. On a failure the data directory stays as it was.
  Status SetDataDirectory(std::string_view dir) { return DoSetDataDirectory(dir); }

  // ---- Files of the data set, relative to the data directory ----

  // Opens an existing plain file. FileNotFound when it does not exist, PathNotFound when
  // a directory on the way does not; AccessDenied for a directory or a device;
  // SymbolicLink for a link when opening for writing.
  Result<File> Open(std::string_view name, Access access = Access::ReadWrite) {
    return DoOpen(name, access);
  }
  // Creates a new file for reading and writing; FileExists when the name is taken,
  // whatever it names (a link too, dangling or not), so that nothing is ever overwritten.
  Result<File> CreateNew(std::string_view name) { return DoCreateNew(name); }
  // Renames a plain file, over a plain file or a free name. SymbolicLink when either name
  // is a link, AccessDenied when either is something else (a directory, a device).
  Status Rename(std::string_view from, std::string_view to) { return DoRename(from, to); }
  // Removes a plain file's name. SymbolicLink for a link, AccessDenied for anything else.
  Status Unlink(std::string_view name) { return DoUnlink(name); }
  // Does the name exist (any kind of file)?
  bool Exists(std::string_view name) const { return DoExists(name); }
  // What the name is, not followed. "." is the data directory itself.
  NameEntry Look(std::string_view name) const { return DoLook(name); }
  // Is the file open on the system descriptor fd the one the data-set name names
  // (followed, as an open would)? Is the directory open on fd the data directory? For a
  // caller that opens a file of its own and must not hit the data set with it, by another
  // path or a link. Never, for a file system that is not the system's.
  bool NamesFile(std::string_view name, int fd) const { return DoNamesFile(name, fd); }
  bool IsDataDirectory(int fd) const { return DoIsDataDirectory(fd); }
  // The identity of the file open on the system descriptor fd, as this file system would
  // give it; zero when it cannot be one of its files.
  FileId DescriptorIdentity(int fd) const { return DoDescriptorIdentity(fd); }
  // The data directory's absolute path as the system names it now, for a message; empty
  // when it cannot be told.
  std::string DataDirectoryName() const { return DoDataDirectoryName(); }
  // The user this file system acts for (the process's effective user), as NameEntry::owner
  // names users: the owner of the files it makes.
  uint32_t UserId() const { return DoUserId(); }
  // Whether the user user (as NameEntry::owner names users) is a member of the group
  // group (as NameEntry::group names groups), by their primary group or another. A user
  // the system does not know is a member of none.
  bool UserInGroup(uint32_t user, uint32_t group) const { return DoUserInGroup(user, group); }
  // Flushes the names of the directory name (a data-set name: "." is the data directory)
  // to the disk, so that the creates, renames and unlinks made in it survive a power cut.
  // The statuses of its open (FileNotFound, PathNotFound...; AccessDenied when the name
  // is no directory), sync and close.
  Status SyncDirectory(std::string_view name = ".") { return DoSyncDirectory(name); }

  // ---- Paths a user typed, relative to the current directory ----

  // Opens an existing plain file as Open does (a directory, a device or a FIFO is refused
  // with AccessDenied before anything is read of it).
  Result<File> OpenUserPath(std::string_view path, Access access = Access::ReadOnly) {
    return DoOpenUserPath(path, access);
  }
  // Does the path exist (any kind of file)?
  bool UserPathExists(std::string_view path) const { return DoUserPathExists(path); }

  // Whether the engines' saves end with a sync (On, from the start) or not. Set it while
  // no other thread uses this FileSystem; DeferredSaveSyncs does it for a scope.
  void SetSaveSyncs(SaveSyncs syncs) { saveSyncs_ = syncs; }
  SaveSyncs GetSaveSyncs() const { return saveSyncs_; }

  // The locks held through this FileSystem's files (storage/locks.h keeps the count).
  LockOrder& Locks() { return locks_; }

  // ---- Open files: the calls File makes on the handle it was given ----

  // Releases the handle even when it fails.
  virtual Status Close(FileHandle file) = 0;
  virtual Partial ReadUpTo(FileHandle file, uint64_t offset, std::span<uint8_t> into) = 0;
  // How many bytes were written goes with a failure too, for a decorator that records
  // them; a whole write is Ok.
  virtual Partial Write(FileHandle file, uint64_t offset, std::span<const uint8_t> bytes) = 0;
  virtual Status Truncate(FileHandle file, uint64_t size) = 0;
  virtual Result<uint64_t> Size(FileHandle file) = 0;
  virtual Result<uint64_t> DataFrom(FileHandle file, uint64_t offset) = 0;
  virtual Status Sync(FileHandle file) = 0;
  // A length of 0 and a region past the 63-bit offsets are InvalidFunction.
  virtual Status Lock(FileHandle file, RegionLock lock, uint64_t offset, uint64_t length,
                      Blocking blocking) = 0;
  virtual Result<bool> RegionFree(FileHandle file, uint64_t offset, uint64_t length) = 0;
  virtual FileId Identity(FileHandle file) = 0;

 protected:
  // A File of this file system on handle (an implementation's open and create).
  File MakeFile(FileHandle handle) { return File(*this, handle); }
  // Takes the handle out of file, which is then closed without a call (a file system that
  // wraps another adopts the other's Files this way).
  static FileHandle Release(File& file) {
    const FileHandle handle = file.handle_;
    file.handle_ = FileHandle::None;
    return handle;
  }

  virtual Status DoSetDataDirectory(std::string_view dir) = 0;
  virtual Result<File> DoOpen(std::string_view name, Access access) = 0;
  virtual Result<File> DoCreateNew(std::string_view name) = 0;
  virtual Status DoRename(std::string_view from, std::string_view to) = 0;
  virtual Status DoUnlink(std::string_view name) = 0;
  virtual bool DoExists(std::string_view name) const = 0;
  virtual NameEntry DoLook(std::string_view name) const = 0;
  virtual bool DoNamesFile(std::string_view name, int fd) const = 0;
  virtual bool DoIsDataDirectory(int fd) const = 0;
  virtual FileId DoDescriptorIdentity(int fd) const = 0;
  virtual std::string DoDataDirectoryName() const = 0;
  virtual uint32_t DoUserId() const = 0;
  virtual bool DoUserInGroup(uint32_t user, uint32_t group) const = 0;
  virtual Status DoSyncDirectory(std::string_view name) = 0;
  virtual Result<File> DoOpenUserPath(std::string_view path, Access access) = 0;
  virtual bool DoUserPathExists(std::string_view path) const = 0;

 private:
  SaveSyncs saveSyncs_ = SaveSyncs::On;
  LockOrder locks_;
};

// Defers the engines' save syncs of a FileSystem for its lifetime (a bulk writer), then
// puts back what was set before. The writer syncs its files itself when it is done.
class DeferredSaveSyncs {
 public:
  explicit DeferredSaveSyncs(FileSystem& files) : files_(files), before_(files.GetSaveSyncs()) {
    files_.SetSaveSyncs(SaveSyncs::Deferred);
  }
  ~DeferredSaveSyncs() { files_.SetSaveSyncs(before_); }
  DeferredSaveSyncs(const DeferredSaveSyncs&) = delete;
  DeferredSaveSyncs& operator=(const DeferredSaveSyncs&) = delete;

 private:
  FileSystem& files_;
  SaveSyncs before_;
};

}  // namespace storage
