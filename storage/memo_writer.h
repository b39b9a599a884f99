// A new memo file written front to back by one writer (the pack's): each text goes to the
// block right after the one before, exactly where AppendText would put it in a file
// nobody else writes, but the texts wait in a batch that is written when the next one
// would not fit, and block 0 is written once at the end. So a memo file of any size is
// written in large writes through one bounded buffer.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "storage/byte_buffer.h"
#include "storage/file_system.h"
#include "storage/memo_file.h"
#include "storage/status.h"

namespace storage {

class MemoWriter {
 public:
  // Takes the writer's batch from the heap, then creates an empty memo file under a free
  // name (as MemoFile::Create) and keeps it open for the writer: what it writes goes to
  // the file it made, whatever the name comes to name meanwhile. InsufficientMemory with
  // nothing made; the statuses of MemoFile::Create (a file made but not written is removed
  // again).
  static Result<MemoWriter> Create(FileSystem& files, std::string_view name);

  // Adds a terminated text (its bytes and the end byte after them, at most BatchSize);
  // the block it goes to. ShortWrite when the block numbers would pass MemoBlockLimit
  // (nothing added); the status of the batch's write when one was due.
  Result<BlockText> Add(std::span<const uint8_t> terminated);
  // The last batch, block 0 naming the next free block, and the file synced.
  Status Complete();
  Status Close() { return file_.Close(); }
  // The file written, while it is open.
  FileId Identity() const { return file_.Identity(); }

  static constexpr std::size_t BatchSize = 1 << 20;

 private:
  MemoWriter(File file, ByteBuffer batch);
  Status Flush();

  File file_;
  int64_t next_ = 1;         // the block the next text goes to
  uint64_t batchStart_ = 0;  // where the batch goes in the file
  ByteBuffer batch_;
  std::size_t batched_ = 0;  // bytes of the batch in use
};

}  // namespace storage
