// Writing block 0 and creating memo files: the write side of memo_file.cpp.
#include <cassert>

#include "storage/byte_order.h"
#include "storage/memo_file.h"

namespace storage {

Status MemoFile::Create(FileSystem& files, std::string_view name) {
  Result<File> file = files.Create(name);
  if (!file) return file.status();
  std::array<uint8_t, MemoBlockSize + 1> block{};
  PutLe32(block.data(), 1);  // next free block 1
  block[MemoBlockSize] = EndByte;
  const Status written = file->Write(0, block);
  // The file is only complete once closed without a fault.
  return FirstFailure(written, file->Close());
}

Status MemoFile::WriteHeader(int32_t nextFree) {
  assert(IsOpen());
  nextFreeBlock_ = nextFree;
  std::array<uint8_t, MemoBlockSize> block{};
  PutLe32(block.data(), static_cast<uint32_t>(nextFree));
  return file_.Write(0, block);
}

}  // namespace storage
