// Writing block 0 and creating memo files: the write side of memo_file.cpp.
#include <cstring>

#include "storage/memo.h"
#include "storage/engine_alloc.h"

EngineStatus CreateMemoFile(std::string_view name) {
  DosFile file;
  EngineStatus rc = DosCreate(name, file);
  if (rc != StatusOk) return rc;
  auto* block = static_cast<uint8_t*>(EngineAlloc(MemoBlockSize + 1));
  if (block == nullptr) {
    rc = StatusNoMemory;
  } else {
    std::memset(block, 0, MemoBlockSize + 1);
    block[0] = 1;  // next free block 1
    block[MemoBlockSize] = MemoEndByte;
    rc = DosWrite(file, 0, block, MemoBlockSize + 1);
  }
  EngineFree(block);
  DosClose(file);
  return rc;
}

EngineStatus WriteMemoHeader(MemoHandle& memo) {
  auto* block = static_cast<uint8_t*>(EngineAlloc(MemoBlockSize));
  if (block == nullptr) return StatusNoMemory;
  std::memset(block, 0, MemoBlockSize);
  const auto v = static_cast<uint32_t>(memo.nextFreeBlock);
  for (int i = 0; i < 4; ++i) block[i] = static_cast<uint8_t>(v >> (8 * i));
  EngineStatus rc = DosWrite(memo.file, 0, block, MemoBlockSize);
  EngineFree(block);
  return rc;
}
