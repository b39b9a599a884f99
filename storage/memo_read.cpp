// Reading memo texts: the read side of the memo engine.
#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "storage/memo_file.h"

namespace storage {

Status MemoFile::ReadText(std::string_view blockText, std::span<uint8_t> buffer) {
  assert(IsOpen());
  if (buffer.size() < SmallestMemoBuffer) return Status::MemoBufferTooSmall;
  int64_t block = 0;
  // Block 0 is the file's header and holds no memo.
  if (!ParseBlockText(blockText, block) || block < 1) return Status::NoField;
  const Partial read = file_.ReadUpTo(MemoBlockOffset(block), buffer);
  // The last memo of the file is shorter than the buffer: not an error. A block at or
  // past the end of the file holds no memo at all, and the buffer is left as it was.
  if (read.status == Status::ShortRead) return read.done == 0 ? Status::ShortRead : Status::Ok;
  return read.status;
}

Result<bool> MemoFile::HoldsText(std::string_view blockText, std::span<const uint8_t> buffer) {
  assert(IsOpen());
  if (buffer.size() < SmallestMemoBuffer) return Status::MemoBufferTooSmall;
  int64_t block = 0;
  if (!ParseBlockText(blockText, block) || block < 1) return Status::NoField;
  // The text as AppendText would store it: up to its first 0 or end byte, at most
  // buffer.size() - 1 bytes; then the end byte.
  std::size_t length = 0;
  while (length + 1 < buffer.size() && buffer[length] != 0 && buffer[length] != EndByte) ++length;
  std::array<uint8_t, MemoBlockSize> chunk{};
  const uint64_t start = MemoBlockOffset(block);
  for (std::size_t at = 0; at <= length; at += chunk.size()) {
    const std::size_t want = std::min(chunk.size(), length + 1 - at);
    const Partial read = file_.ReadUpTo(start + at, std::span(chunk.data(), want));
    if (read.status == Status::ShortRead && at == 0 && read.done == 0) return Status::ShortRead;
    if (read.status == Status::ShortRead) return false;  // the file ends inside the text
    if (!IsOk(read.status)) return read.status;
    const std::size_t text = std::min(want, length - std::min(length, at));
    if (!std::equal(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(text),
                    buffer.begin() + static_cast<std::ptrdiff_t>(at))) {
      return false;
    }
    if (text < want && chunk[text] != EndByte) return false;
  }
  return true;
}

Result<MemoEnd> MemoFile::FindEnd(int64_t firstBlock, int64_t limit) {
  assert(IsOpen());
  if (firstBlock < 1) return Status::NoField;
  std::array<uint8_t, MemoBlockSize> chunk{};
  MemoEnd end{0, false};
  const uint64_t start = MemoBlockOffset(firstBlock);
  while (!end.ended && end.length < limit) {
    std::size_t want = static_cast<std::size_t>(
        limit - end.length < MemoBlockSize ? limit - end.length : MemoBlockSize);
    const Partial read =
        file_.ReadUpTo(start + static_cast<uint64_t>(end.length), std::span(chunk.data(), want));
    Status status = read.status;
    if (status == Status::ShortRead) {
      // The end of the file: no memo at all when nothing was there from its first block.
      status = (end.length == 0 && read.done == 0) ? Status::ShortRead : Status::Ok;
      want = 0;  // nothing more to read after this part
    }
    if (!IsOk(status)) return status;
    const void* at = std::memchr(chunk.data(), EndByte, read.done);
    if (at != nullptr) {
      end.length += static_cast<const uint8_t*>(at) - chunk.data();
      end.ended = true;
    } else {
      end.length += static_cast<int64_t>(read.done);
    }
    if (want == 0) break;
  }
  return end;
}

}  // namespace storage
