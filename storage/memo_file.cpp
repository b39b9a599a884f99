// Opening and closing a memo file, reading its block 0, and the block-number texts.
//
// Handle states: (none) --OpenMemoFile--> 519 (opening) --> 505 (open) --CloseMemoFile-->
// (released); a failed open goes 519 --> 0 and releases the handle at once.
#include <new>

#include "storage/memo.h"
#include "storage/memo_internal.h"
#include "storage/engine_alloc.h"

int32_t MemoLimit = 4096;

namespace {

EngineStatus OpenWith(std::string_view name, int openMode, bool readOnly, MemoHandle*& handle) {
  handle = nullptr;
  if (openMode < OpenUnshared || openMode > OpenShared2) return StatusBadOpenMode;
  void* block = EngineAlloc(sizeof(MemoHandle));
  if (block == nullptr) return StatusNoMemory;
  auto* m = new (block) MemoHandle{};
  m->file.fd = -1;
  m->status = StatusMemoNotOpen;
  // The shareable attribute of the original platform has no equivalent here.
  EngineStatus rc = readOnly ? DosOpenRead(name, m->file) : DosOpen(name, m->file);
  uint8_t* header = nullptr;
  if (rc == StatusOk) {
    header = static_cast<uint8_t*>(EngineAlloc(MemoBlockSize));
    if (header == nullptr) rc = StatusNoMemory;
  }
  if (rc == StatusOk) rc = DosRead(m->file, 0, header, MemoBlockSize);
  if (rc == StatusOk) {
    m->status = StatusHandleOpen;
    m->nextFreeBlock = MemoLe32(header);
    m->openMode = openMode == OpenShared    ? 32
                  : openMode == OpenShared2 ? 64
                                            : 1;
    m->lockHeld = false;
  }
  EngineFree(header);
  if (rc != StatusOk) {
    if (m->file.fd >= 0) DosClose(m->file);
    m->status = 0;
    m->~MemoHandle();
    EngineFree(m);
    return rc;
  }
  handle = m;
  return StatusOk;
}

}  // namespace

BlockText MakeBlockText(int32_t block) {
  BlockText t;
  t.fill(' ');
  auto v = static_cast<uint32_t>(block < 0 ? 0 : block);
  int i = BlockTextLength - 1;
  do {
    t[static_cast<size_t>(i--)] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && i >= 0);
  return t;
}

bool ParseBlockText(std::string_view text, int64_t& block) {
  if (text.size() > static_cast<size_t>(BlockTextLength)) return false;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return false;
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');  // at most 10 digits: below 10^10, no overflow
  }
  block = v;
  return true;
}

EngineStatus OpenMemoFile(std::string_view name, int openMode, MemoHandle*& handle) {
  return OpenWith(name, openMode, false, handle);
}

EngineStatus OpenMemoFileReadOnly(std::string_view name, MemoHandle*& handle) {
  return OpenWith(name, OpenUnshared, true, handle);
}

EngineStatus CloseMemoFile(MemoHandle*& handle) {
  if (handle == nullptr) return StatusMemoNotOpen;
  EngineStatus rc = DosClose(handle->file);
  handle->status = 0;
  handle->~MemoHandle();
  EngineFree(handle);
  handle = nullptr;
  return rc;
}

EngineStatus ReadMemoHeader(MemoHandle& memo) {
  auto* header = static_cast<uint8_t*>(EngineAlloc(MemoBlockSize));
  if (header == nullptr) return StatusNoMemory;
  EngineStatus rc = DosRead(memo.file, 0, header, MemoBlockSize);
  if (rc == StatusOk) memo.nextFreeBlock = MemoLe32(header);
  EngineFree(header);
  return rc;
}
