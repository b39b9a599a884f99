// A memo text in the memo buffer, taken apart line by line and put together line by line.
//
// The text is its lines, each ended by CR LF, then the end byte 26. A text written by
// another program may lack its end byte, or hold a 0 (which ends the text for the memo
// file's writer): the reader stops at either, and at the end of the buffer.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "console/short_text.h"
#include "storage/data_set_files.h"

namespace record {

// A line of a memo text ends with CR LF (as do the lines of the text files imported into
// one, which may also end with a lone LF or CR).
constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;

// The buffer every memo transfer of the programs goes through.
using MemoBuffer = std::array<uint8_t, storage::MemoBufferSize>;

class MemoReader {
 public:
  explicit MemoReader(std::span<const uint8_t> text) : text_(text) {}

  // line := the next line up to its CR, at most its first 255 characters (the rest of it
  // is passed over); CR and the byte after it are passed over. false at the end of the
  // text: line then holds what stood between the last line end and the end, which is no
  // whole line (only the find shows it, as a memo's first line), and the reader stays at
  // the end.
  bool NextLine(console::ShortText& line);
  // Bytes of the text passed so far.
  std::size_t Offset() const { return next_; }

 private:
  std::span<const uint8_t> text_;
  std::size_t next_ = 0;
};

// Writes lines into a buffer from its start, each followed by CR LF, and then the end
// byte. Invariant: the text with its end byte never passes the end of the buffer.
class MemoWriter {
 public:
  explicit MemoWriter(std::span<uint8_t> buffer) : buffer_(buffer) {}

  // Cuts line so that it, its CR LF and the end byte still fit, and writes it with its
  // CR LF. false when not even an empty line fits: nothing written, line as it was.
  bool AppendLine(console::ShortText& line);
  // The end byte behind the lines written.
  void End();
  // Bytes written so far.
  std::size_t Size() const { return size_; }

 private:
  std::span<uint8_t> buffer_;
  std::size_t size_ = 0;
};

}  // namespace record
