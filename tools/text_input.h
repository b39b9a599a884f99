// The bytes of a file to import as its readers take them: front to back through one
// fixed buffer, with a few bytes of look-ahead, so that a file of any size is read in
// bounded memory. A read error ends the bytes early; status() then says why.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "storage/status.h"

namespace tools {

class TextInput {
 public:
  // Reads up to into.size() bytes at offset: the bytes got, and ShortRead (or Ok) at the
  // end of the file, another status for a read error.
  using Source = std::function<storage::Partial(uint64_t offset, std::span<uint8_t> into)>;
  // The most look-ahead Peek and Ahead give.
  static constexpr std::size_t MaxAhead = 8;

  explicit TextInput(Source source);
  // The bytes of text, which must outlive the input.
  static TextInput Of(std::string_view text);

  // The byte ahead bytes after the next one (0: the next one), or -1 past the end.
  int Peek(std::size_t ahead = 0) {
    if (pos_ + ahead < len_) return buffer_[pos_ + ahead];
    return PeekFar(ahead);
  }
  bool AtEnd() { return Peek() < 0; }
  // Takes n bytes (at most those there are).
  void Skip(std::size_t n = 1);
  // The next bytes, at most n of them (n <= MaxAhead; fewer at the end), without taking
  // them; valid until the next call.
  std::string_view Ahead(std::size_t n);
  // Whether the next bytes are text (at most MaxAhead long).
  bool LooksAt(std::string_view text) { return Ahead(text.size()) == text; }
  // Back to the first byte.
  void Rewind();

  // Ok, or the status of the read that ended the bytes early.
  storage::Status status() const { return status_; }

 private:
  int PeekFar(std::size_t ahead);
  // Makes at least wanted bytes available from pos_ when the file has them.
  void Fill(std::size_t wanted);

  Source source_;
  std::vector<uint8_t> buffer_;
  std::size_t pos_ = 0;  // the next byte in buffer_
  std::size_t len_ = 0;  // bytes in buffer_
  uint64_t offset_ = 0;  // the file offset of buffer_[len_]
  bool ended_ = false;   // the file has no more bytes (or a read failed)
  storage::Status status_ = storage::Status::Ok;
};

}  // namespace tools
