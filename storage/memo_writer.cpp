// Writing a new memo file in batches (the pack's memo file).
#include "storage/memo_writer.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "storage/byte_order.h"

namespace storage {

// Block 0 is the header, so the batch starts at block 1, the same block next_ starts from.
MemoWriter::MemoWriter(File file, ByteBuffer batch)
    : file_(std::move(file)), batchStart_(MemoBlockOffset(1)), batch_(std::move(batch)) {}

Result<MemoWriter> MemoWriter::Create(FileSystem& files, std::string_view name) {
  Result<ByteBuffer> batch = ByteBuffer::Allocate(BatchSize);
  if (!batch) return batch.status();
  Result<File> file = files.CreateNew(name);
  if (!file) return file.status();
  const Status written = MemoFile::WriteEmpty(*file);
  if (!IsOk(written)) {
    // Only the file this call made goes: the name may be another's by now.
    if (file->SameFileAs(name)) static_cast<void>(files.Unlink(name));
    return written;
  }
  return MemoWriter(std::move(*file), std::move(*batch));
}

Status MemoWriter::Flush() {
  if (batched_ == 0) return Status::Ok;
  const Status written = file_.Write(batchStart_, batch_.Bytes().first(batched_));
  // Uses next_ as it stands, so Add must flush before it advances next_: the batch then starts
  // exactly at the block of the text still waiting.
  batchStart_ = MemoBlockOffset(next_);
  batched_ = 0;
  return written;
}

Result<BlockText> MemoWriter::Add(std::span<const uint8_t> terminated) {
  assert(!terminated.empty() && terminated.back() == EndByte);
  const int64_t first = next_;
  const int64_t next = first + AppendedBlocks(terminated.size());
  // Checked before any state changes, so a refused text leaves the batch and next_ as they were.
  if (next > MemoBlockLimit) return Status::ShortWrite;
  assert(terminated.size() <= batch_.size());
  // The text starts at its block: the gap after the text before it stays zeros.
  const std::size_t at = static_cast<std::size_t>(MemoBlockOffset(first) - batchStart_);
  if (at + terminated.size() > batch_.size()) {
    const Status flushed = Flush();
    if (!IsOk(flushed)) return flushed;
  }
  // Worked out again because Flush moves batchStart_: after a flush the place is 0, otherwise it
  // equals the offset found above.
  const std::size_t place = static_cast<std::size_t>(MemoBlockOffset(first) - batchStart_);
  const std::span<uint8_t> batch = batch_.Bytes();
  // The buffer is reused, so the gap may hold bytes of an earlier batch. After a flush both ends
  // are 0 and nothing is filled.
  std::fill(batch.begin() + static_cast<std::ptrdiff_t>(batched_),
            batch.begin() + static_cast<std::ptrdiff_t>(place), uint8_t{0});
  std::copy(terminated.begin(), terminated.end(),
            batch.begin() + static_cast<std::ptrdiff_t>(place));
  batched_ = place + terminated.size();
  next_ = next;
  return MakeBlockText(static_cast<int32_t>(first));
}

// The order matters: block 0 is written only once the last texts are, and the sync covers both.
// The first failure skips the remaining steps.
Status MemoWriter::Complete() {
  Status status = Flush();
  if (IsOk(status)) {
    std::array<uint8_t, MemoBlockSize> block{};
    PutLe32(block.data(), static_cast<uint32_t>(next_));
    status = file_.Write(0, block);
  }
  if (IsOk(status)) status = file_.Sync();
  return status;
}

}  // namespace storage
