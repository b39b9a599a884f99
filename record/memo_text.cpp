#include "record/memo_text.h"

#include <algorithm>
#include <cassert>

#include "storage/dbase_format.h"

namespace record {

namespace {

constexpr std::size_t LineEndBytes = 2;  // CR LF behind a line
constexpr std::size_t EndBytes = 1;      // the end byte behind the text

}  // namespace

bool MemoReader::NextLine(console::ShortText& line) {
  line.len = 0;
  for (;;) {
    // A memo written by another program may lack its end byte: the buffer's end is the
    // text's end.
    if (next_ >= text_.size()) return false;
    const uint8_t b = text_[next_];
    if (b == CR) {
      next_ = std::min(next_ + LineEndBytes, text_.size());
      return true;
    }
    if (b == 0 || b == storage::EndByte) return false;
    // A line past 255 characters keeps its first 255.
    static_cast<void>(console::TextAppend(line, static_cast<char>(b)));
    ++next_;
  }
}

bool MemoWriter::AppendLine(console::ShortText& line) {
  if (size_ + LineEndBytes + EndBytes > buffer_.size()) return false;
  const std::size_t room = buffer_.size() - size_ - LineEndBytes - EndBytes;
  if (line.len > room) line.len = static_cast<uint8_t>(room);
  std::copy_n(line.data.begin(), line.len, buffer_.begin() + static_cast<std::ptrdiff_t>(size_));
  size_ += line.len;
  buffer_[size_++] = CR;
  buffer_[size_++] = LF;
  assert(size_ + EndBytes <= buffer_.size());
  return true;
}

void MemoWriter::End() {
  assert(size_ < buffer_.size());
  buffer_[size_++] = storage::EndByte;
}

}  // namespace record
