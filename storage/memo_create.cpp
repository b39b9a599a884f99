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

std::array<uint8_t, MemoBlockSize + 1> MemoFile::EmptyBytes() {
  std::array<uint8_t, MemoBlockSize + 1> block{};
  PutLe32(block.data(), 1);  // next free block 1
  block[MemoBlockSize] = EndByte;
  return block;
}

Status MemoFile::WriteEmpty(File& file) { return file.Write(0, EmptyBytes()); }

void MemoFile::StageNextFree(int32_t next, JournalBatch& batch) {
  assert((!shared_ || lockHeld_) && "block 0 is written under the memo-file lock");
  nextFreeBlock_ = next;
  headerBlock_.fill(0);
  PutLe32(headerBlock_.data(), static_cast<uint32_t>(next));
  batch.InPlace(file_, EntryName(), 0, headerBlock_);
}

Status MemoFile::WriteHeader(int32_t nextFree) {
  assert(IsOpen());
  if (!journal_) return Status::InvalidHandle;
  // Written as asked; journaled (and so synced) only when it changes block 0.
  JournalBatch batch(*journal_, JournalBatch::Ends::Unsynced);
  StageNextFree(nextFree, batch);
  return batch.Commit();
}

}  // namespace storage
