// The file layer under both engines.
//
// A FileSystem opens, creates, renames and unlinks files and tells whether a name exists;
// every File it hands out keeps a reference to it, and each read, write, cut, size, sync,
// close and lock of that File is made by the FileSystem too. So one object sees every
// call the engines make: the fault switches of the tests live there, the recorder of
// what reached the disk (storage/file_recorder.h), and the choice whether the engines'
// saves end with a sync. A FileSystem must outlive the Files it opened; the programs make
// one in main, each test its own.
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
// until then), through a descriptor of it, as is the directory named to SyncDirectory: nothing of
// the data set is ever made in the current directory by accident, and a change of the current
// directory changes nothing. A path a user typed (a file to import) is named to OpenUserPath and
// UserPathExists and taken as typed, relative to the current directory. An absolute name is the
// same file either way.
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
// reads and writes are positioned, offsets 64-bit. errno values become the statuses the
// user sees through one table (file_system.cpp); a short read is ShortRead, a short
// write ShortWrite.
//
// Region locks belong to the open file description (Linux open-file-description locks),
// so two Files on one file conflict even inside one process, as two programs' do.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "storage/file_recorder.h"
#include "storage/status.h"

namespace storage {

// Longest name of a data-set file the layer accepts (longer names give PathNotFound).
constexpr std::size_t MaxFileName = 255;
// Longest path a user may name (longer paths give PathNotFound).
constexpr std::size_t MaxUserPath = 4095;

// The kinds of calls the fault switches count. Open counts the opens of either access,
// Create both kinds of create; Lock counts every lock, unlock and test; Sync the syncs of
// files (a deferred SaveSync is no call), SyncDirectory those of directories.
enum class FileOp : uint8_t {
  Open,
  Create,
  Close,
  Read,
  Write,
  Truncate,
  Size,
  Sync,
  Rename,
  Unlink,
  Lock,
  SyncDirectory,
  Count
};
enum class FaultAction : uint8_t {
  Fail,            // the armed call fails once
  FailFromThenOn,  // the armed call and every later one of its kind fail
};

enum class Access : uint8_t { ReadWrite, ReadOnly };
enum class Blocking : uint8_t { Wait, NoWait };
// Whether File::SaveSync syncs (On) or does nothing (Deferred).
enum class SaveSyncs : uint8_t { On, Deferred };

// The region locks a process may hold together, ranked in the one order it takes them:
// the header lock first, then a record lock, then the memo-file lock (storage/locks.h).
enum class LockRank : uint8_t { Header, Record, Memo, Count };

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

// The status the user sees for an errno value.
Status StatusFromErrno(int err);

// What a name of the data set is, taken as it stands: a link is not followed.
enum class NameKind : uint8_t { Missing, PlainFile, SymbolicLink, Other };
struct NameEntry {
  NameKind kind = NameKind::Missing;
  FileId file;  // what the name is (the link itself for a link); zero when missing
  // Whether this process may rename or unlink it: in a sticky directory only the owner of
  // the name or of the directory may (or a privileged user). false when missing.
  bool movable = false;
};

class FileSystem;
class File;

// Copies the first size bytes of from over to, in chunks of the caller's buffer (not
// empty), then cuts to at size and syncs it (file_copy.cpp). The first failed step's status.
Status CopyWholeFile(const File& from, File& to, uint64_t size, std::span<uint8_t> chunk);

// An open file; closed by Close or at the latest by the destructor. Movable, not copyable.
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

  bool IsOpen() const { return fd_ >= 0; }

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
  // hole follows. A file system that cannot tell holes answers offset. Counted as a Size
  // call.
  Result<uint64_t> DataFrom(uint64_t offset) const;
  // Flushes the file's data to the disk.
  Status Sync();
  // The sync that ends a save: Sync, or Ok and nothing done while the FileSystem defers
  // the saves' syncs.
  Status SaveSync();
  // Closes the file. The descriptor is released whatever the status says.
  Status Close();

  // Region locks. Without waiting a lock held elsewhere gives LockViolation; with
  // waiting it blocks in the kernel. A length of 0 is refused (InvalidFunction): it would
  // mean "to the end of every file" here.
  Status Lock(uint64_t offset, uint64_t length, Blocking blocking);
  // A shared lock: several Files may hold it at once (the stations' presence mark).
  Status LockShared(uint64_t offset, uint64_t length, Blocking blocking);
  Status Unlock(uint64_t offset, uint64_t length);
  // true when no other File holds a lock that would refuse an exclusive lock of the
  // region. Locks of this File are neither seen nor touched.
  Result<bool> RegionFree(uint64_t offset, uint64_t length) const;

  // The lock order of the FileSystem that opened this file.
  LockOrder& Locks() const;

  // Is this open file the one that descriptor, or that name, refers to? A name that is a
  // link is never the open file.
  bool SameFileAs(int fd) const;
  bool SameFileAs(std::string_view name) const;
  // The file's identity; zero when it cannot be asked.
  FileId Identity() const;

 private:
  friend class FileSystem;
  File(FileSystem& files, int fd) : files_(&files), fd_(fd) {}
  Status LockCall(short type, uint64_t offset, uint64_t length, Blocking blocking);

  FileSystem* files_ = nullptr;
  int fd_ = -1;
};

class FileSystem {
 public:
  // The data directory is the current directory until SetDataDirectory.
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  ~FileSystem();

  // Makes dir (a path as typed) the data directory: the names of the data set are taken
  // relative to it from now on. The statuses of the open: FileNotFound or PathNotFound
  // when there is no such directory, PathNotFound for a name that is no directory (or
  // cannot name one), AccessDenied. On a failure the data directory stays as it was.
  Status SetDataDirectory(std::string_view dir);

  // ---- Files of the data set, relative to the data directory ----

  // Opens an existing plain file. FileNotFound when it does not exist, PathNotFound when
  // a directory on the way does not; AccessDenied for a directory or a device;
  // SymbolicLink for a link when opening for writing.
  Result<File> Open(std::string_view name, Access access = Access::ReadWrite);
  // Creates a new file for reading and writing; FileExists when the name is taken,
  // whatever it names (a link too, dangling or not), so that nothing is ever overwritten.
  Result<File> CreateNew(std::string_view name);
  // Renames a plain file, over a plain file or a free name. SymbolicLink when either name
  // is a link, AccessDenied when either is something else (a directory, a device).
  Status Rename(std::string_view from, std::string_view to);
  // Removes a plain file's name. SymbolicLink for a link, AccessDenied for anything else.
  Status Unlink(std::string_view name);
  // Does the name exist (any kind of file)?
  bool Exists(std::string_view name) const;
  // What the name is, not followed.
  NameEntry Look(std::string_view name) const;
  // Is the file open on fd the one the data-set name names (followed, as an open would)?
  // Is the directory open on fd the data directory? For a caller that opens a file of its
  // own and must not hit the data set with it, by another path or a link.
  bool NamesFile(std::string_view name, int fd) const;
  bool IsDataDirectory(int fd) const;
  // The data directory's absolute path as the system names it now, for a message; empty
  // when it cannot be told.
  std::string DataDirectoryName() const;
  // Flushes the names of the directory name (a data-set name: "." is the data directory)
  // to the disk, so that the creates, renames and unlinks made in it survive a power cut.
  // The statuses of its open (FileNotFound, PathNotFound...; AccessDenied when the name
  // is no directory), sync and close.
  Status SyncDirectory(std::string_view name = ".");

  // Whether the engines' saves end with a sync (On, from the start) or not. Set it while
  // no other thread uses this FileSystem; DeferredSaveSyncs does it for a scope.
  void SetSaveSyncs(SaveSyncs syncs) { saveSyncs_ = syncs; }
  SaveSyncs GetSaveSyncs() const { return saveSyncs_; }

  // From now on every change that reaches the files (storage/file_recorder.h) is added to
  // recorder, until Record(nullptr). The recorder must outlive the recording.
  void Record(FileRecorder* recorder) { recorder_ = recorder; }

  // ---- Paths a user typed, relative to the current directory ----

  // Opens an existing plain file as Open does (a directory, a device or a FIFO is refused
  // with AccessDenied before anything is read of it).
  Result<File> OpenUserPath(std::string_view path, Access access = Access::ReadOnly);
  // Does the path exist (any kind of file)?
  bool UserPathExists(std::string_view path) const;

  // Fault switches for tests: the nth call of op from now (1-based) fails with code and
  // does nothing (a failed Close still closes, so no descriptor is lost). One switch per
  // op; arming an op again replaces its switch.
  void ArmFault(FileOp op, int nth, FaultAction action, Status code);
  // The nth call of op from now ends the process with _exit(exitCode) before it is made,
  // as if it had been killed there.
  void ArmExit(FileOp op, int nth, int exitCode);
  // The nth call of op from now first runs call (once; on the calling thread), then goes
  // on as usual: a test puts another station's work exactly between two steps. Replaces
  // the op's switch as ArmFault does.
  void ArmCall(FileOp op, int nth, std::function<void()> call);
  void ClearFaults();
  // Calls of op made since the last ClearFaults.
  int Calls(FileOp op) const;

  // The locks held through this FileSystem's files (storage/locks.h keeps the count).
  LockOrder& Locks() { return locks_; }

 private:
  friend class File;

  struct FaultSwitch {
    std::atomic<int> calls{0};   // calls since the last clear
    std::atomic<int> target{0};  // the call number that fails, 0 when none is armed
    std::atomic<bool> fromThenOn{false};
    std::atomic<bool> exit{false};
    std::atomic<int> code{0};    // the status, or the exit code
    std::function<void()> call;  // ArmCall's work, set while the switch is not armed
  };
  static constexpr std::size_t OpCount = static_cast<std::size_t>(FileOp::Count);
  // A name as the system is given it, with the directory it is taken relative to.
  struct Path {
    int dir;
    std::array<char, MaxUserPath + 1> text;
  };

  // The one place a name becomes the path the system is given: false for a name that
  // cannot name a file (empty, longer than limit, holding a NUL byte). A data-set name is
  // taken relative to the data directory, a user's path to the current directory.
  bool DataPath(std::string_view name, Path& path) const;
  static bool UserPath(std::string_view name, Path& path);

  // Ok when the call may go ahead, else the status it must fail with; ends the process
  // for an armed exit.
  Status Gate(FileOp op);
  void Arm(FileOp op, int nth, bool fromThenOn, bool exit, int code,
           std::function<void()> call = {});
  Result<File> OpenWith(const Path& path, bool valid, int flags);

  // The recorder's side (file_recording.cpp); each does nothing unless recording.
  bool Recording() const { return recorder_ != nullptr; }
  static FileId IdentityOf(const Path& path);  // of the name itself (not followed)
  void NoteWrite(int fd, uint64_t offset, std::span<const uint8_t> bytes);
  void NoteTruncate(int fd, uint64_t size);
  void NoteSync(int fd);
  void NoteCreate(const Path& path, int fd);
  void NoteRename(const Path& from, const Path& to, FileId file);
  void NoteUnlink(const Path& path, FileId file);
  void NoteSyncDirectory(int fd);

  std::array<FaultSwitch, OpCount> faults_;
  int dataDir_ = -1;  // the data directory's descriptor; -1 while it is the current directory
  SaveSyncs saveSyncs_ = SaveSyncs::On;
  FileRecorder* recorder_ = nullptr;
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
