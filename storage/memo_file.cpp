// Opening and closing a memo file, reading its block 0, and the block-number texts.
//
// States: (none) --Open--> open --Close--> empty; a failed open closes what it opened. The
// open for writing, which attaches the journal, is the write side's (memo_write.cpp).
#include <cassert>

#include "storage/byte_order.h"
#include "storage/memo_file.h"

namespace storage {

MemoFile& MemoFile::operator=(MemoFile&& other) noexcept {
  if (this != &other) {
    file_ = std::move(other.file_);
    shared_ = other.shared_;
    lockKind_ = other.lockKind_;
    nextFreeBlock_ = other.nextFreeBlock_;
    lockHeld_ = other.lockHeld_;
    knownSize_ = other.knownSize_;
    sizeKnown_ = other.sizeKnown_;
    runNext_ = other.runNext_;
    runEnd_ = other.runEnd_;
    journal_ = std::move(other.journal_);
    fileName_ = other.fileName_;
  }
  return *this;
}

BlockText MakeBlockText(int32_t block) {
  BlockText t;
  t.fill(' ');
  auto v = static_cast<uint32_t>(block < 0 ? 0 : block);
  int i = BlockTextLength - 1;
  // Digits are filled in from the right: 305 puts 5, 0 and 3 at indexes 9, 8 and 7. Testing after
  // the step lets block 0 still give one digit.
  do {
    t[static_cast<std::size_t>(i--)] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && i >= 0);
  return t;
}

bool ParseBlockText(std::string_view text, int64_t& block) {
  if (text.size() > static_cast<std::size_t>(BlockTextLength)) return false;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');  // at most 10 digits: below 10^10, no overflow
  }
  // Set only on success, so a refused text leaves the caller's value as it was.
  block = v;
  return true;
}

Result<MemoFile> MemoFile::OpenOn(Result<File> file, Sharing sharing, LockKind lockKind) {
  if (!file) return file.status();
  MemoFile memo(std::move(*file), sharing);
  memo.lockKind_ = lockKind;
  const Status read = memo.ReadHeader();
  // Returning here destroys memo, and its File closes itself.
  if (!IsOk(read)) return read;
  return memo;
}

Result<MemoFile> MemoFile::OpenReadOnly(FileSystem& files, std::string_view name) {
  return OpenOn(files.Open(name, Access::ReadOnly), Sharing::Unshared);
}

Result<MemoFile> MemoFile::OpenSharedForReading(FileSystem& files, std::string_view name) {
  return OpenOn(files.Open(name, Access::ReadOnly), Sharing::Shared, LockKind::Shared);
}

Status MemoFile::Close() {
  assert(IsOpen());
  lockHeld_ = false;  // closing the file lets go of its lock
  journal_.reset();
  return file_.Close();
}

// AppendTerminated calls this before choosing a block, so that it sees what other stations have
// appended.
Status MemoFile::ReadHeader() {
  assert(IsOpen());
  std::array<uint8_t, MemoBlockSize> header{};
  const Status read = file_.Read(0, header);
  // A failed read keeps the old copy. Stored values above INT32_MAX turn negative here, which
  // AppendTerminated refuses as below 1.
  if (IsOk(read)) nextFreeBlock_ = static_cast<int32_t>(GetLe32(header.data()));
  return read;
}

}  // namespace storage
