// The memo import of the enter function: a text file read line by line into the memo.
//
// The file is read through the file layer in blocks of ImportChunkSize into a fixed
// buffer. Line ends are CR LF, LF or a lone CR: a CR inside a memo line would end the
// line for every reader and swallow the byte after it. Zero bytes are dropped as if they
// were not in the file, since a 0 ends the memo text for the memo file's writer and would
// lose the rest of the memo. A Ctrl-Z ends the file: older text files end with one.
//
// A file that is valid UTF-8 and holds a character past ASCII is converted to code page
// 437, the files' character set, so that one letter has one form in the data set; any
// other file is taken byte for byte. Which of the two is decided by a first pass over as
// much of the file as can reach the memo. A byte order mark at the start of a UTF-8 file
// is left out.
//
// Lines longer than the memo editor holds are broken as its word wrap would break them
// while typing: after the last blank that still stands within the margin, or at the
// margin when there is none. Nothing is dropped at a break, so the memo keeps every byte
// of the file that fits.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "console/screen.h"
#include "functions/enter.h"
#include "record/line_break.h"
#include "record/memo_text.h"
#include "text/cp437.h"
#include "text/utf8.h"
#include "ui/error_panel.h"
#include "ui/keyboard.h"
#include "ui/line_field.h"
#include "ui/path_text.h"

namespace functions {

using record::CR;
using record::LF;
using storage::Status;

namespace {

constexpr int NameRow = 8;
constexpr std::string_view NamePrompt = "NAME OF FILE: ";
// A path up to the end of the row: the caret behind the last character takes column 80.
constexpr auto NameMaximum = static_cast<uint8_t>(console::ScreenWidth - NamePrompt.size() - 1);
constexpr int NotFoundBlanks = 40;
constexpr std::string_view NotFound = "FILE NOT FOUND";
constexpr std::string_view NotFoundPathLabel = ": ";
constexpr int NotFoundPause = 1500;
constexpr int EchoedLines = 22;
constexpr std::string_view MoreToImport =
    "More to imported file detected, showing first 22 lines only.";
constexpr const char* LeftOutHead = "The description is full: the last ";
constexpr const char* LeftOutTail = " bytes of the file were left out.";
constexpr std::size_t ImportChunkSize = 512;
constexpr uint8_t CtrlZ = 26;
constexpr char32_t ByteOrderMark = 0xFEFF;
// Stands for a character code page 437 does not have.
constexpr uint8_t Unconvertible = '?';
// Past this many bytes of the file nothing can reach the memo: each stored byte takes at
// least one byte of the file, a character at most MaxUtf8Length.
constexpr std::size_t CharsetScanLimit = storage::MemoBufferSize * text::MaxUtf8Length;

// The bytes a UTF-8 sequence takes by its first byte; 1 for ASCII and for a byte that
// starts none (the decoder then calls it invalid).
std::size_t SequenceLength(uint8_t lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

constexpr bool IsContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// The import file's text, character by character, with the zero bytes dropped and a
// Ctrl-Z as its end, in lines the memo editor can hold.
class ImportReader {
 public:
  ImportReader(storage::File file, std::size_t margin, std::size_t lineLength)
      : file_(std::move(file)), margin_(margin), lineLength_(lineLength) {
    assert(margin_ >= 1 && margin_ <= lineLength_ && lineLength_ < pending_.size());
  }

  // Reads ahead to decide whether the file is UTF-8 to convert, then starts again at its
  // first byte. A read error met on the way is kept for status().
  void ChooseCharset() {
    bool beyondAscii = false;
    bool valid = true;
    std::size_t seen = 0;
    std::array<uint8_t, text::MaxUtf8Length> sequence{};
    while (valid && seen < CharsetScanLimit) {
      const std::size_t n = TakeSequence(sequence);
      if (n == 0) break;
      seen += n;
      if (n == 1 && sequence[0] < 0x80) continue;
      beyondAscii = true;
      valid = Decode(sequence, n).valid;
    }
    utf8_ = valid && beyondAscii;
    Rewind();
    if (utf8_) SkipByteOrderMark();
  }

  // line := the next line as the editor can hold it: a whole line of the file up to
  // lineLength characters, else its first part broken after the last blank within the
  // margin (or at the margin); the next call goes on with the rest.
  void ReadLine(console::ShortText& line) {
    if (pendingLen_ == 0) lineStart_ = Position();
    bool ended = false;
    while (!ended && pendingLen_ <= lineLength_) {
      uint8_t b = 0;
      switch (NextChar(b)) {
        case Got::Char:
          pending_[pendingLen_] = b;
          pendingEnd_[pendingLen_++] = Position();
          break;
        case Got::LineEnd:
        case Got::End: ended = true; break;
      }
    }
    // A line that ended within lineLength is whole; a longer one has lineLength + 1 of
    // its bytes waiting, enough to break it.
    const std::string_view waiting(reinterpret_cast<const char*>(pending_.data()), pendingLen_);
    const std::size_t take = record::FirstRowLength(waiting, margin_, lineLength_);
    console::TextAssign(line, waiting.substr(0, take));
    std::copy_n(pendingEnd_.begin(), take, lineEnd_.begin());
    lineHead_ = lineStart_;
    if (take > 0) lineStart_ = pendingEnd_[take - 1];
    std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(take),
              pending_.begin() + static_cast<std::ptrdiff_t>(pendingLen_), pending_.begin());
    std::copy(pendingEnd_.begin() + static_cast<std::ptrdiff_t>(take),
              pendingEnd_.begin() + static_cast<std::ptrdiff_t>(pendingLen_), pendingEnd_.begin());
    pendingLen_ -= take;
  }

  // The bytes of the file that follow the first k characters of the line ReadLine gave
  // last (k at most its length), to its end.
  uint64_t BytesAfter(std::size_t k) const {
    const uint64_t at = k == 0 ? lineHead_ : lineEnd_[k - 1];
    const storage::Result<uint64_t> size = file_.Size();
    return size && *size > at ? *size - at : 0;
  }

  bool AtEnd() {
    uint8_t b = 0;
    return pendingLen_ == 0 && !Peek(b);
  }

  // A read error met on the way, Ok while none.
  Status status() const { return status_; }
  // A character of a UTF-8 file had no code page 437 byte and became '?'.
  bool Substituted() const { return substituted_; }

  // The file was only read: its close cannot lose anything of the memo.
  void Close() { static_cast<void>(file_.Close()); }

 private:
  enum class Got : uint8_t { Char, LineEnd, End };

  // The next stored character (converted from UTF-8 when the file is), or the end of a
  // line (CR LF, LF or CR taken), or the end of the text.
  Got NextChar(uint8_t& out) {
    uint8_t b = 0;
    if (!Peek(b)) return Got::End;
    if (b == LF || b == CR) {
      ++pos_;
      if (b == CR && Peek(b) && b == LF) ++pos_;
      return Got::LineEnd;
    }
    if (!utf8_ || b < 0x80) {
      ++pos_;
      out = b;
      return Got::Char;
    }
    std::array<uint8_t, text::MaxUtf8Length> sequence{};
    const std::size_t n = TakeSequence(sequence);
    const text::Utf8Char c = Decode(sequence, n);
    // The file was valid UTF-8 at the first pass; one changed since gets '?' too.
    if (!c.valid || !text::TextCharToCp437(c.code, out)) {
      out = Unconvertible;
      substituted_ = true;
    }
    return Got::Char;
  }

  // Takes the bytes of the next character: the first, and as many continuation bytes as
  // it announces; their count, 0 at the end of the text.
  std::size_t TakeSequence(std::array<uint8_t, text::MaxUtf8Length>& sequence) {
    uint8_t b = 0;
    if (!Peek(b)) return 0;
    ++pos_;
    sequence[0] = b;
    std::size_t n = 1;
    const std::size_t wanted = SequenceLength(b);
    while (n < wanted && Peek(b) && IsContinuation(b)) {
      ++pos_;
      sequence[n++] = b;
    }
    return n;
  }

  static text::Utf8Char Decode(const std::array<uint8_t, text::MaxUtf8Length>& sequence,
                               std::size_t n) {
    const text::Utf8Char c =
        text::DecodeUtf8Char(std::string_view(reinterpret_cast<const char*>(sequence.data()), n));
    return {c.code, c.length, c.valid && c.length == n};
  }

  // The mark some editors put before UTF-8 text is no character of it.
  void SkipByteOrderMark() {
    std::array<uint8_t, text::MaxUtf8Length> sequence{};
    const std::size_t n = TakeSequence(sequence);
    const text::Utf8Char c = Decode(sequence, n);
    if (n == 0 || !c.valid || c.code != ByteOrderMark) Rewind();
  }

  // The offset in the file of the next byte to be taken.
  uint64_t Position() const { return offset_ - len_ + pos_; }

  void Rewind() {
    offset_ = 0;
    pos_ = 0;
    len_ = 0;
    ended_ = false;
  }

  // Makes a byte available in chunk; false at the end of the file or after a read error.
  bool Fill() {
    if (ended_ || !IsOk(status_)) return false;
    if (pos_ < len_) return true;
    const storage::Partial read = file_.ReadUpTo(offset_, chunk_);
    if (!IsOk(read.status) && read.status != Status::ShortRead) {
      status_ = read.status;
      return false;
    }
    offset_ += read.done;
    pos_ = 0;
    len_ = read.done;
    if (read.done == 0) ended_ = true;
    return read.done > 0;
  }

  // The next byte of the text without taking it; false at its end (or after an error).
  bool Peek(uint8_t& b) {
    for (;;) {
      if (!Fill()) return false;
      b = chunk_[pos_];
      if (b != 0) break;
      ++pos_;
    }
    if (b == CtrlZ) {
      ended_ = true;
      return false;
    }
    return true;
  }

  storage::File file_;
  std::size_t margin_;                            // a long line breaks within this many
  std::size_t lineLength_;                        // the longest line kept whole
  uint64_t offset_ = 0;                           // file offset of the next block read
  std::array<uint8_t, ImportChunkSize> chunk_{};  // the block read last
  std::size_t pos_ = 0;                           // next byte in chunk_
  std::size_t len_ = 0;                           // bytes in chunk_
  bool ended_ = false;                            // the end of the file or a Ctrl-Z was met
  bool utf8_ = false;                             // the file is converted from UTF-8
  bool substituted_ = false;
  std::array<uint8_t, console::ShortTextCapacity>
      pending_{};  // characters of the line not yet taken
  std::array<uint64_t, console::ShortTextCapacity> pendingEnd_{};  // file offset past each of them
  std::size_t pendingLen_ = 0;
  uint64_t lineStart_ = 0;  // file offset of pending_'s first
  std::array<uint64_t, console::ShortTextCapacity>
      lineEnd_{};          // pendingEnd_ of the line given last
  uint64_t lineHead_ = 0;  // file offset of its first character
  Status status_ = Status::Ok;
};

void BlankNameRow(console::Screen& screen, int count) {
  screen.GotoXY(1, NameRow);
  for (int i = 0; i < count; ++i) screen.WriteChar(' ');
  screen.GotoXY(1, NameRow);
}

// "FILE NOT FOUND: " and the path it tried (a relative name from the current directory),
// its end only when it is long, on the name's row; then the row is blank again for the
// prompt.
void ShowNotFound(console::Screen& screen, std::string_view name) {
  std::string tried(name);
  std::array<char, storage::MaxUserPath + 1> cwd{};
  if (!name.starts_with('/') && getcwd(cwd.data(), cwd.size()) != nullptr) {
    tried = std::string(cwd.data()) + "/" + tried;
  }
  BlankNameRow(screen, NotFoundBlanks);
  screen.Write(NotFound);
  screen.Write(NotFoundPathLabel);
  const ui::ShownPath shown =
      ui::PathInRoom(tried, console::ScreenWidth - NotFound.size() - NotFoundPathLabel.size());
  screen.Write(shown.cut);
  screen.Write(shown.tail);
  screen.Delay(NotFoundPause);
  BlankNameRow(screen, console::ScreenWidth);
}

// "The description is full: the last N bytes of the file were left out." at the cursor,
// and an empty line after it (on its row for a file of up to 13 digits of bytes).
void ShowLeftOut(console::Screen& screen, uint64_t bytes) {
  std::array<char, std::size_t{2} * console::ScreenWidth> text{};
  std::snprintf(text.data(), text.size(), "%s%llu%s", LeftOutHead,
                static_cast<unsigned long long>(bytes), LeftOutTail);
  screen.Write(text.data());
  screen.WriteLn();
  screen.WriteLn();
}

// The error panel with the name of the file that could not be read.
void ShowReadError(console::Screen& screen, const console::ShortText& name, Status status) {
  ui::ShowErrorPanel(
      screen,
      {.fileName = console::TextView(name), .status = status, .message = ui::ImportNotRead});
  screen.Delay(ui::ErrorPanelPause);
}

// Asks until a named file opens; nothing when the user left the prompt. A name that is
// not there gives "FILE NOT FOUND" and the prompt again; one that is there but cannot be
// read (a directory, a device, a file this user may not read) gets the panel and nothing.
std::optional<storage::File> OpenImportFile(console::Screen& screen, storage::FileSystem& files,
                                            console::ShortText& name) {
  for (;;) {
    name.len = 0;
    screen.GotoXY(1, NameRow);
    screen.Write(NamePrompt);
    if (ui::LineField(screen, name, NameMaximum) == ui::FieldEnd::Aborted || name.len == 0)
      return std::nullopt;
    storage::Result<storage::File> opened = files.OpenUserPath(console::TextView(name));
    if (opened) return std::move(*opened);
    if (files.UserPathExists(console::TextView(name))) {
      ShowReadError(screen, name, opened.status());
      return std::nullopt;
    }
    ShowNotFound(screen, console::TextView(name));
  }
}

}  // namespace

bool ImportMemoFile(console::Screen& screen, storage::FileSystem& files, std::span<uint8_t> memo,
                    const editor::EditorSettings& editor) {
  console::ShortText name;
  std::optional<storage::File> file = OpenImportFile(screen, files, name);
  if (!file) return false;
  // The margin as the editor resolves it: 0 stands for the window's width.
  const int margin =
      editor.margin > 0 ? editor.margin : editor.window.right - editor.window.left + 1;
  ImportReader reader(std::move(*file),
                      static_cast<std::size_t>(std::min(margin, editor.maxLineLength)),
                      static_cast<std::size_t>(editor.maxLineLength));
  reader.ChooseCharset();

  record::MemoWriter writer(memo);
  console::ShortText line;
  uint64_t leftOut = 0;  // bytes of the file past what the memo holds
  for (int k = 1; IsOk(reader.status()); ++k) {
    reader.ReadLine(line);
    const uint8_t read = line.len;
    if (!writer.AppendLine(line)) {  // not even an empty line fits any more
      leftOut = reader.BytesAfter(0);
      break;
    }
    if (k <= EchoedLines) {
      screen.Write(console::TextView(line));
      screen.WriteLn();
    }
    if (k == EchoedLines) {
      screen.Write(MoreToImport);
      screen.WriteLn();
      screen.WriteLn();
    }
    // A line cut to the room left ends the memo: the rest of the file is dropped.
    if (line.len < read) leftOut = reader.BytesAfter(line.len);
    if (line.len < read || reader.AtEnd()) break;
  }
  const Status status = reader.status();
  const bool substituted = reader.Substituted();
  reader.Close();
  if (!IsOk(status)) {
    ShowReadError(screen, name, status);
    return false;
  }
  writer.End();
  // What did not fit is said below the echo, above the accept question, with one tone.
  if (leftOut > 0) ShowLeftOut(screen, leftOut);
  if (substituted || leftOut > 0) ui::Beep(screen);
  return true;
}

}  // namespace functions
