// The test file system: each call through its kind's switch, then to the inner file
// system, and what took effect to the recorder.
#include "tests/support/faulty_file_system.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "storage/posix_file_system.h"

namespace storage {

// Puts a counter and a switch in front of another file system. Arm sets up the FaultSwitch of one
// FileOp, and Gate, called first by each counted operation, numbers the call and decides whether
// it passes, fails, ends the process or runs a hook. Files that the inner system opens go through
// Adopt, so that later calls on them come back here. While recorder_ is set, successful changes
// are added to it, with names and identities looked up before a rename or unlink takes them away.
// own_ is filled only by this constructor, and inner_ then refers to it.
FaultyFileSystem::FaultyFileSystem() : own_(std::make_unique<PosixFileSystem>()), inner_(*own_) {}

FaultyFileSystem::FaultyFileSystem(FileSystem& inner) : inner_(inner) {}

FaultyFileSystem::~FaultyFileSystem() = default;

Status FaultyFileSystem::Gate(FileOp op) {
  FaultSwitch& f = faults_[static_cast<std::size_t>(op)];
  // The call is counted whether or not a switch is armed, and a call that is made to fail counts
  // as well.
  const int call = f.calls.fetch_add(1) + 1;
  const int target = f.target.load();
  if (target == 0) return Status::Ok;
  const bool hit = f.fromThenOn.load() ? call >= target : call == target;
  if (!hit) return Status::Ok;
  // _exit runs no destructors or atexit handlers and flushes no stdio buffers. This test comes
  // before the last return because code then holds an exit code, not a status.
  if (f.exit.load()) _exit(f.code.load());
  if (f.call) {
    // Taken out first: the work may itself call this file system, and runs only once.
    const std::function<void()> work = std::move(f.call);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly. With the
    // target at 0 before the work runs, calls of the same kind made by the work pass straight
    // through, and the work may arm the switch again: nothing here overwrites that afterwards.
    f.call = nullptr;
    f.target.store(0);
    work();
    return Status::Ok;
  }
  return static_cast<Status>(f.code.load());
}

void FaultyFileSystem::Arm(FileOp op, int nth, bool fromThenOn, bool exit, int code,
                           std::function<void()> call) {
  FaultSwitch& f = faults_[static_cast<std::size_t>(op)];
  // With the target at 0, Gate lets calls pass without looking at the other fields. The target is
  // therefore stored last, when they are complete; call is not atomic and must not be changed
  // under an armed switch.
  f.target.store(0);
  f.call = std::move(call);
  f.fromThenOn.store(fromThenOn);
  f.exit.store(exit);
  f.code.store(code);
  // The target is an absolute call number. With 4 calls already counted and nth 2 it becomes 6:
  // the fifth call passes, the sixth is hit.
  f.target.store(nth < 1 ? 0 : f.calls.load() + nth);
}

void FaultyFileSystem::ArmFault(FileOp op, int nth, FaultAction action, Status code) {
  Arm(op, nth, action == FaultAction::FailFromThenOn, false, StatusCode(code));
}

void FaultyFileSystem::ArmExit(FileOp op, int nth, int exitCode) {
  Arm(op, nth, false, true, exitCode);
}

void FaultyFileSystem::ArmCall(FileOp op, int nth, std::function<void()> call) {
  // The code 0 is never returned: after running the work Gate answers Ok by itself.
  Arm(op, nth, false, false, 0, std::move(call));
}

void FaultyFileSystem::ClearFaults() {
  for (FaultSwitch& f : faults_) {
    f.target.store(0);
    f.call = nullptr;
    f.calls.store(0);
  }
}

int FaultyFileSystem::Calls(FileOp op) const {
  return faults_[static_cast<std::size_t>(op)].calls.load();
}

Result<File> FaultyFileSystem::Adopt(Result<File> opened) {
  // A failed open has no handle to take over, only a status to pass on. Otherwise the handle moves
  // to a File made by this object, which is how its reads, writes and close come to pass Gate.
  if (!opened) return opened.status();
  return MakeFile(Release(*opened));
}

// ---- The recorder ----

void FaultyFileSystem::Note(RecordedKind kind, FileId file, uint64_t offset,
                            std::span<const uint8_t> bytes) {
  // The bytes are copied, since the caller's buffer may change after the call. recorder_ is used
  // without a test, so callers check it for null first.
  RecordedOp op;
  op.kind = kind;
  op.file = file;
  op.offset = offset;
  op.bytes.assign(bytes.begin(), bytes.end());
  recorder_->Add(std::move(op));
}

void FaultyFileSystem::NameOf(std::string_view name, FileId& directory, RecordedName& last) const {
  // "a/b" gives the part "b" and the parent "a"; "/b" gives the parent "/"; a plain "b" gives ".",
  // the data directory. A part longer than 255 bytes is cut to fit the array.
  const std::size_t slash = name.rfind('/');
  const std::string_view part = slash == std::string_view::npos ? name : name.substr(slash + 1);
  last.size = static_cast<uint16_t>(std::min(part.size(), last.text.size() - 1));
  std::memcpy(last.text.data(), part.data(), last.size);
  std::string_view parent = ".";
  if (slash == 0) {
    parent = "/";
  } else if (slash != std::string_view::npos) {
    parent = name.substr(0, slash);
  }
  directory = inner_.Look(parent).file;
}

// ---- Names ----

Status FaultyFileSystem::DoSetDataDirectory(std::string_view dir) {
  // No FileOp stands for this call, so it is neither counted nor made to fail.
  return inner_.SetDataDirectory(dir);
}

Result<File> FaultyFileSystem::DoOpen(std::string_view name, Access access) {
  const Status gate = Gate(FileOp::Open);
  if (!IsOk(gate)) return gate;
  return Adopt(inner_.Open(name, access));
}

Result<File> FaultyFileSystem::DoOpenUserPath(std::string_view path, Access access) {
  const Status gate = Gate(FileOp::Open);
  if (!IsOk(gate)) return gate;
  return Adopt(inner_.OpenUserPath(path, access));
}

Result<File> FaultyFileSystem::DoCreateNew(std::string_view name) {
  const Status gate = Gate(FileOp::Create);
  if (!IsOk(gate)) return gate;
  Result<File> made = Adopt(inner_.CreateNew(name));
  // Recorded after the create, because the new file has no identity before it.
  if (made && recorder_ != nullptr) {
    RecordedOp op;
    op.kind = RecordedKind::Create;
    op.file = made->Identity();
    NameOf(name, op.directory, op.name);
    recorder_->Add(std::move(op));
  }
  return made;
}

Status FaultyFileSystem::DoRename(std::string_view from, std::string_view to) {
  const Status gate = Gate(FileOp::Rename);
  if (!IsOk(gate)) return gate;
  // Taken by the old name, which no longer leads to the file once the rename has worked.
  const FileId file = recorder_ != nullptr ? inner_.Look(from).file : FileId{};
  RecordedOp op;
  if (recorder_ != nullptr) {  // before the move: the names' directories as they were
    NameOf(from, op.directory, op.name);
    NameOf(to, op.newDirectory, op.newName);
  }
  const Status renamed = inner_.Rename(from, to);
  if (IsOk(renamed) && recorder_ != nullptr) {
    op.kind = RecordedKind::Rename;
    op.file = file;
    recorder_->Add(std::move(op));
  }
  return renamed;
}

Status FaultyFileSystem::DoUnlink(std::string_view name) {
  const Status gate = Gate(FileOp::Unlink);
  if (!IsOk(gate)) return gate;
  RecordedOp op;
  if (recorder_ != nullptr) {
    // The identity must be read before the unlink; afterwards the name leads to nothing. The entry
    // is added only if the unlink succeeds.
    op.file = inner_.Look(name).file;
    NameOf(name, op.directory, op.name);
  }
  const Status unlinked = inner_.Unlink(name);
  if (IsOk(unlinked) && recorder_ != nullptr) {
    op.kind = RecordedKind::Unlink;
    recorder_->Add(std::move(op));
  }
  return unlinked;
}

Status FaultyFileSystem::DoSyncDirectory(std::string_view name) {
  const Status gate = Gate(FileOp::SyncDirectory);
  if (!IsOk(gate)) return gate;
  const Status synced = inner_.SyncDirectory(name);
  if (IsOk(synced) && recorder_ != nullptr) {
    Note(RecordedKind::SyncDirectory, inner_.Look(name).file);
  }
  return synced;
}

bool FaultyFileSystem::DoExists(std::string_view name) const { return inner_.Exists(name); }
NameEntry FaultyFileSystem::DoLook(std::string_view name) const { return inner_.Look(name); }
bool FaultyFileSystem::DoNamesFile(std::string_view name, int fd) const {
  return inner_.NamesFile(name, fd);
}
bool FaultyFileSystem::DoIsDataDirectory(int fd) const { return inner_.IsDataDirectory(fd); }
FileId FaultyFileSystem::DoDescriptorIdentity(int fd) const {
  return inner_.DescriptorIdentity(fd);
}
std::string FaultyFileSystem::DoDataDirectoryName() const { return inner_.DataDirectoryName(); }
uint32_t FaultyFileSystem::DoUserId() const { return inner_.UserId(); }
bool FaultyFileSystem::DoUserInGroup(uint32_t user, uint32_t group) const {
  return inner_.UserInGroup(user, group);
}
bool FaultyFileSystem::DoUserPathExists(std::string_view path) const {
  return inner_.UserPathExists(path);
}

// ---- Open files ----

Status FaultyFileSystem::Close(FileHandle file) {
  const Status gate = Gate(FileOp::Close);
  // The handle is released even when the test makes the close fail: a failed close must
  // not leak it.
  const Status closed = inner_.Close(file);
  // An injected status wins over whatever the inner close returned.
  return IsOk(gate) ? closed : gate;
}

Partial FaultyFileSystem::ReadUpTo(FileHandle file, uint64_t offset, std::span<uint8_t> into) {
  const Status gate = Gate(FileOp::Read);
  if (!IsOk(gate)) return {gate, 0};
  return inner_.ReadUpTo(file, offset, into);
}

Partial FaultyFileSystem::Write(FileHandle file, uint64_t offset, std::span<const uint8_t> bytes) {
  const Status gate = Gate(FileOp::Write);
  if (!IsOk(gate)) return {gate, 0};
  const Partial written = inner_.Write(file, offset, bytes);
  // The test is on the bytes done, not on the status: if 100 of 300 bytes were written before an
  // error, those 100 changed the file and are recorded.
  if (written.done > 0 && recorder_ != nullptr) {
    Note(RecordedKind::Write, inner_.Identity(file), offset, bytes.first(written.done));
  }
  return written;
}

Status FaultyFileSystem::Truncate(FileHandle file, uint64_t size) {
  const Status gate = Gate(FileOp::Truncate);
  if (!IsOk(gate)) return gate;
  const Status cut = inner_.Truncate(file, size);
  if (IsOk(cut) && recorder_ != nullptr) Note(RecordedKind::Truncate, inner_.Identity(file), size);
  return cut;
}

Result<uint64_t> FaultyFileSystem::Size(FileHandle file) {
  const Status gate = Gate(FileOp::Size);
  if (!IsOk(gate)) return gate;
  return inner_.Size(file);
}

Result<uint64_t> FaultyFileSystem::DataFrom(FileHandle file, uint64_t offset) {
  const Status gate = Gate(FileOp::Size);
  if (!IsOk(gate)) return gate;
  return inner_.DataFrom(file, offset);
}

Status FaultyFileSystem::Sync(FileHandle file) {
  const Status gate = Gate(FileOp::Sync);
  if (!IsOk(gate)) return gate;
  const Status synced = inner_.Sync(file);
  if (IsOk(synced) && recorder_ != nullptr) Note(RecordedKind::Sync, inner_.Identity(file));
  return synced;
}

Status FaultyFileSystem::Lock(FileHandle file, RegionLock lock, uint64_t offset, uint64_t length,
                              Blocking blocking) {
  const Status gate = Gate(FileOp::Lock);
  if (!IsOk(gate)) return gate;
  return inner_.Lock(file, lock, offset, length, blocking);
}

Result<bool> FaultyFileSystem::RegionFree(FileHandle file, uint64_t offset, uint64_t length) {
  const Status gate = Gate(FileOp::Lock);
  if (!IsOk(gate)) return gate;
  return inner_.RegionFree(file, offset, length);
}

FileId FaultyFileSystem::Identity(FileHandle file) { return inner_.Identity(file); }

}  // namespace storage
