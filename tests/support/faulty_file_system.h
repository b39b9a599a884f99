// A file system for tests that hands every call on to another one (the POSIX file system
// of its own, or any file system given, the in-memory one of memory_file_system.h among
// them) and lets the test step in between:
//   - fault switches: the nth call of a kind fails with a chosen status and does nothing;
//   - exits: the nth call of a kind ends the process first, as if it were killed there;
//   - call hooks: the nth call of a kind first runs the test's work (another station's
//     step, a link planted at a name), then goes on;
//   - the recorder: every change that reached the files, for the power-cut replay
//     (file_recorder.h, power_cut.h).
// The engines see a FileSystem like any other; the Files it hands out are the inner file
// system's, each call passing this one's switch of its kind first.
//
//   storage::FaultyFileSystem files;                     // over the system's files
//   files.ArmFault(storage::FileOp::Write, 2, storage::FaultAction::Fail,
//                  storage::Status::ShortWrite);         // the second write from now fails
//
//   storage::MemoryDisk disk;                            // or in memory:
//   storage::MemoryFileSystem memory(disk);
//   storage::FaultyFileSystem files(memory);
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "storage/file_system.h"
#include "tests/support/file_recorder.h"

namespace storage {

// The kinds of calls the fault switches count. Open counts the opens of either access
// (a user's path too), Create the creates; Lock counts every lock, unlock and test of a
// region; Size the sizes and DataFrom; Sync the syncs of files (a deferred SaveSync is no
// call), SyncDirectory those of directories. Look-ups are not counted.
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

class FaultyFileSystem final : public FileSystem {
 public:
  // Over a POSIX file system of its own (the programs' file system, storage/posix_file_system.h).
  FaultyFileSystem();
  // Over inner, which must outlive it.
  explicit FaultyFileSystem(FileSystem& inner);
  ~FaultyFileSystem() override;

  // The nth call of op from now (1-based) fails with code and does nothing (a failed Close
  // still closes, so no handle is lost). One switch per op; arming an op again replaces
  // its switch. An nth below 1 disarms it.
  void ArmFault(FileOp op, int nth, FaultAction action, Status code);
  // The nth call of op from now ends the process with _exit(exitCode) before it is made.
  void ArmExit(FileOp op, int nth, int exitCode);
  // The nth call of op from now first runs call (once; on the calling thread), then goes
  // on as usual: a test puts another station's work exactly between two steps. Replaces
  // the op's switch as ArmFault does.
  void ArmCall(FileOp op, int nth, std::function<void()> call);
  void ClearFaults();
  // Calls of op made since the last ClearFaults.
  int Calls(FileOp op) const;

  // From now on every change that reaches the files is added to recorder, until
  // Record(nullptr). The recorder must outlive the recording.
  void Record(FileRecorder* recorder) { recorder_ = recorder; }

  // The file system the calls are handed to.
  FileSystem& Inner() { return inner_; }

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
  struct FaultSwitch {
    std::atomic<int> calls{0};   // calls since the last clear
    std::atomic<int> target{0};  // the call number that fails, 0 when none is armed
    std::atomic<bool> fromThenOn{false};
    std::atomic<bool> exit{false};
    std::atomic<int> code{0};    // the status, or the exit code
    std::function<void()> call;  // ArmCall's work, set while the switch is not armed
  };
  static constexpr std::size_t OpCount = static_cast<std::size_t>(FileOp::Count);

  // Ok when the call may go ahead, else the status it must fail with; ends the process
  // for an armed exit, runs an armed call.
  Status Gate(FileOp op);
  void Arm(FileOp op, int nth, bool fromThenOn, bool exit, int code,
           std::function<void()> call = {});
  // The inner file system's File, made this one's.
  Result<File> Adopt(Result<File> opened);

  // The recorder's side; each does nothing unless recording.
  void Note(RecordedKind kind, FileId file, uint64_t offset = 0,
            std::span<const uint8_t> bytes = {});
  // A name's last part, and the identity of the directory that holds it.
  void NameOf(std::string_view name, FileId& directory, RecordedName& last) const;

  std::unique_ptr<FileSystem> own_;  // when made over a POSIX file system of its own
  FileSystem& inner_;
  std::array<FaultSwitch, OpCount> faults_;
  FileRecorder* recorder_ = nullptr;
};

}  // namespace storage
