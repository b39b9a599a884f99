// File: each call handed to the file system that opened the file, with its handle.
#include <cassert>
#include <utility>

#include "storage/file_system.h"

namespace storage {

// Whether a File is open rests on handle_ alone: moving from it or closing it swaps in None, so
// one handle is never released twice. files_ stays set after either, so Locks still answers on a
// closed File, while transfers, syncs and region locks assert an open one. The identity questions
// accept a closed File and answer zero or false.
File::File(File&& other) noexcept
    : files_(other.files_), handle_(std::exchange(other.handle_, FileHandle::None)) {}

File& File::operator=(File&& other) noexcept {
  // Without this test a self-move would close the file and then take back None.
  if (this != &other) {
    if (IsOpen()) static_cast<void>(Close());  // as the destructor would
    files_ = other.files_;
    handle_ = std::exchange(other.handle_, FileHandle::None);
  }
  return *this;
}

File::~File() {
  // Whoever needs the close's status has called Close already; here there is nobody to
  // tell, and the handle is released in any case.
  if (IsOpen()) static_cast<void>(Close());
}

Status File::Close() {
  assert(IsOpen());
  // The exchange empties handle_ before the call runs, so even after a failed close the destructor
  // finds nothing to close.
  return files_->Close(std::exchange(handle_, FileHandle::None));
}

Partial File::ReadUpTo(uint64_t offset, std::span<uint8_t> into) const {
  assert(IsOpen());
  return files_->ReadUpTo(handle_, offset, into);
}

Status File::Read(uint64_t offset, std::span<uint8_t> into) const {
  return ReadUpTo(offset, into).status;
}

Status File::Write(uint64_t offset, std::span<const uint8_t> bytes) {
  assert(IsOpen());
  return files_->Write(handle_, offset, bytes).status;
}

Status File::Truncate(uint64_t size) {
  assert(IsOpen());
  return files_->Truncate(handle_, size);
}

Result<uint64_t> File::Size() const {
  assert(IsOpen());
  return files_->Size(handle_);
}

Result<uint64_t> File::DataFrom(uint64_t offset) const {
  assert(IsOpen());
  return files_->DataFrom(handle_, offset);
}

Status File::Sync() {
  assert(IsOpen());
  return files_->Sync(handle_);
}

Status File::SaveSync() {
  assert(IsOpen());
  // Asked at each save, so once a DeferredSaveSyncs scope has put On back, the next save syncs
  // again.
  return files_->GetSaveSyncs() == SaveSyncs::On ? Sync() : Status::Ok;
}

Status File::Lock(uint64_t offset, uint64_t length, Blocking blocking) {
  assert(IsOpen());
  return files_->Lock(handle_, RegionLock::Exclusive, offset, length, blocking);
}

Status File::LockShared(uint64_t offset, uint64_t length, Blocking blocking) {
  assert(IsOpen());
  return files_->Lock(handle_, RegionLock::Shared, offset, length, blocking);
}

Status File::Unlock(uint64_t offset, uint64_t length) {
  assert(IsOpen());
  // NoWait because giving up a region has nothing to wait for.
  return files_->Lock(handle_, RegionLock::Unlock, offset, length, Blocking::NoWait);
}

Result<bool> File::RegionFree(uint64_t offset, uint64_t length) const {
  assert(IsOpen());
  return files_->RegionFree(handle_, offset, length);
}

LockOrder& File::Locks() const {
  assert(files_ != nullptr);
  return files_->Locks();
}

bool File::SameFileAs(int fd) const {
  if (!IsOpen() || fd < 0) return false;
  const FileId mine = Identity();
  // Two identities that could not be asked are both {0, 0} and would compare equal, hence the test
  // for zero first.
  return mine != FileId{} && files_->DescriptorIdentity(fd) == mine;
}

bool File::SameFileAs(std::string_view name) const {
  if (!IsOpen()) return false;
  const FileId mine = Identity();
  const NameEntry named = files_->Look(name);
  // A missing name has a zero identity, which the first test keeps from matching.
  return mine != FileId{} && named.kind != NameKind::SymbolicLink && named.file == mine;
}

FileId File::Identity() const { return IsOpen() ? files_->Identity(handle_) : FileId{}; }

}  // namespace storage
