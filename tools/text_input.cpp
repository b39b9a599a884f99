// An import file's bytes through one buffer (tools/text_input.h).
#include "tools/text_input.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace tools {

namespace {

// Far larger than MaxAhead + 1, so Fill always has room to read into; an empty span would look
// like the end.
constexpr std::size_t BufferSize = 65536;

}  // namespace

TextInput::TextInput(Source source) : source_(std::move(source)), buffer_(BufferSize) {}

TextInput TextInput::Of(std::string_view text) {
  return TextInput([text](uint64_t offset, std::span<uint8_t> into) {
    // Tested first, as the subtraction below would wrap for an offset past the end.
    if (offset >= text.size()) return storage::Partial{storage::Status::ShortRead, 0};
    const std::size_t n = std::min(into.size(), text.size() - static_cast<std::size_t>(offset));
    std::memcpy(into.data(), text.data() + offset, n);
    return storage::Partial{n < into.size() ? storage::Status::ShortRead : storage::Status::Ok, n};
  });
}

void TextInput::Fill(std::size_t wanted) {
  assert(wanted <= MaxAhead + 1);
  // After the end or an error the source is not called again; callers get what is left.
  if (ended_ || len_ - pos_ >= wanted) return;
  // What is left moves to the front, and the rest of the buffer is read into.
  std::memmove(buffer_.data(), buffer_.data() + pos_, len_ - pos_);
  len_ -= pos_;
  pos_ = 0;
  while (!ended_ && len_ < wanted) {
    const storage::Partial read = source_(offset_, std::span(buffer_).subspan(len_));
    // Counted before the status is looked at, so bytes delivered with a failing read are still
    // handed out.
    len_ += read.done;
    offset_ += read.done;
    // Ok with no bytes must count as the end, or this loop would never finish.
    if (read.status == storage::Status::ShortRead || (IsOk(read.status) && read.done == 0)) {
      ended_ = true;
    } else if (!IsOk(read.status)) {
      status_ = read.status;
      ended_ = true;
    }
  }
}

int TextInput::PeekFar(std::size_t ahead) {
  Fill(ahead + 1);
  return pos_ + ahead < len_ ? buffer_[pos_ + ahead] : -1;
}

void TextInput::Skip(std::size_t n) {
  while (n > 0) {
    // Refills only once the buffer is used up, so n may exceed it: 100000 from a full buffer takes
    // 65536, then 34464.
    if (pos_ == len_) Fill(1);
    if (pos_ == len_) return;
    const std::size_t step = std::min(n, len_ - pos_);
    pos_ += step;
    n -= step;
  }
}

std::string_view TextInput::Ahead(std::size_t n) {
  assert(n <= MaxAhead);
  Fill(n);
  return {reinterpret_cast<const char*>(buffer_.data()) + pos_, std::min(n, len_ - pos_)};
}

// Emptying the buffer makes the next Fill read from offset 0; clearing ended_ lets it call the
// source again.
void TextInput::Rewind() {
  pos_ = 0;
  len_ = 0;
  offset_ = 0;
  ended_ = false;
  status_ = storage::Status::Ok;
}

}  // namespace tools
