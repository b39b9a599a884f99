// Writing block 0 and creating memo files: the write side of memo_file.cpp.
#include <cassert>

#include "storage/byte_order.h"
#include "storage/memo_file.h"

namespace storage {

Status MemoFile::Create(FileSystem& files, std::string_view name) {
  Result<File> file = files.CreateNew(name);
  if (!file) return file.status();
  const FileId made = file->Identity();
  const Status written = WriteEmpty(*file);
  // The file is only complete once closed without a fault.
  const Status closed = file->Close();
  const Status status = FirstFailure(written, closed);
  // An incomplete file goes again: the one made here, not what the name may name by now.
  if (!IsOk(status) && files.Look(name).file == made) static_cast<void>(files.Unlink(name));
  return status;
}

Status MemoFile::WriteEmpty(File& file) {
  std::array<uint8_t, MemoBlockSize + 1> block{};
  PutLe32(block.data(), 1);  // next free block 1
  block[MemoBlockSize] = EndByte;
  return file.Write(0, block);
}

Status MemoFile::WriteHeader(int32_t nextFree) {
  assert(IsOpen());
  assert((!shared_ || lockHeld_) && "block 0 is written under the memo-file lock");
  nextFreeBlock_ = nextFree;
  std::array<uint8_t, MemoBlockSize> block{};
  PutLe32(block.data(), static_cast<uint32_t>(nextFree));
  return file_.Write(0, block);
}

}  // namespace storage
