// The memo import of the enter function: a text file read line by line into the memo.
//
// The file is read through the file layer in blocks of ImportChunkSize into a fixed
// buffer. Line ends are CR LF, LF or a lone CR: a CR inside a memo line would end the
// line for every reader and swallow the byte after it. Zero bytes are dropped as if they
// were not in the file, since a 0 ends the memo text for the memo file's writer and would
// lose the rest of the memo. A Ctrl-Z ends the file: older text files end with one.
#include <array>
#include <cstdint>
#include <optional>

#include "console/screen_kit.h"
#include "functions/enter.h"
#include "record/memo_text.h"
#include "ui/error_panel.h"
#include "ui/line_field.h"

using record::CR;
using record::LF;
using storage::Status;

namespace {

constexpr int NameRow = 8;
constexpr uint8_t NameMaximum = 26;
constexpr std::string_view NamePrompt = "NAME OF FILE: ";
constexpr int NotFoundBlanks = 40;
constexpr std::string_view NotFound = "FILE NOT FOUND";
constexpr int NotFoundPause = 1500;
constexpr int EchoedLines = 22;
constexpr std::string_view MoreToImport =
    "More to imported file detected, showing first 22 lines only.";
constexpr std::size_t LineRoom = 256;  // the import goes on while a line this long still fits
constexpr std::size_t ImportChunkSize = 512;
constexpr uint8_t CtrlZ = 26;

// The import file's text, byte by byte, with the zero bytes dropped and a Ctrl-Z as its end.
class ImportReader {
 public:
  explicit ImportReader(storage::File file) : file_(std::move(file)) {}

  // line := the next line without its end, its first 255 characters; the rest is skipped.
  void ReadLine(ShortText& line) {
    line.len = 0;
    uint8_t b = 0;
    while (Peek(b)) {
      ++pos_;
      if (b == LF) return;
      if (b == CR) {
        if (Peek(b) && b == LF) ++pos_;
        return;
      }
      // A line past 255 characters keeps its first 255.
      static_cast<void>(TextAppend(line, static_cast<char>(b)));
    }
  }

  bool AtEnd() {
    uint8_t b = 0;
    return !Peek(b);
  }

  // A read error met on the way, Ok while none.
  Status status() const { return status_; }

  // The file was only read: its close cannot lose anything of the memo.
  void Close() { static_cast<void>(file_.Close()); }

 private:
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
  uint64_t offset_ = 0;                           // file offset of the next block read
  std::array<uint8_t, ImportChunkSize> chunk_{};  // the block read last
  std::size_t pos_ = 0;                           // next byte in chunk_
  std::size_t len_ = 0;                           // bytes in chunk_
  bool ended_ = false;                            // the end of the file or a Ctrl-Z was met
  Status status_ = Status::Ok;
};

void ShowNotFound() {
  KitGotoXY(1, NameRow);
  for (int i = 0; i < NotFoundBlanks; ++i) KitWriteChar(' ');
  KitGotoXY(1, NameRow);
  KitWrite(NotFound);
  KitDelay(NotFoundPause);
}

// The error panel with the name of the file that could not be read.
void ShowReadError(const ShortText& name, Status status) {
  ShowErrorPanel({.fileName = TextView(name), .status = status, .message = ImportNotRead});
  KitDelay(ErrorPanelPause);
}

// Asks until a named file opens; nothing when the user left the prompt. A name that is
// not there gives "FILE NOT FOUND" and the prompt again; one that is there but cannot be
// read (a directory, a device, a file this user may not read) gets the panel and nothing.
std::optional<storage::File> OpenImportFile(storage::FileSystem& files, ShortText& name) {
  for (;;) {
    name.len = 0;
    KitGotoXY(1, NameRow);
    KitWrite(NamePrompt);
    if (LineField(name, NameMaximum) == FieldEnd::Aborted || name.len == 0) return std::nullopt;
    storage::Result<storage::File> opened = files.OpenUserPath(TextView(name));
    if (opened) return std::move(*opened);
    if (files.UserPathExists(TextView(name))) {
      ShowReadError(name, opened.status());
      return std::nullopt;
    }
    ShowNotFound();
  }
}

}  // namespace

bool ImportMemoFile(storage::FileSystem& files, std::span<uint8_t> memo) {
  ShortText name;
  std::optional<storage::File> file = OpenImportFile(files, name);
  if (!file) return false;
  ImportReader reader(std::move(*file));

  record::MemoWriter writer(memo);
  ShortText line;
  for (int k = 1;; ++k) {
    reader.ReadLine(line);
    static_cast<void>(writer.AppendLine(line));  // the stop below leaves room for every line
    if (k <= EchoedLines) {
      KitWrite(TextView(line));
      KitWriteLn();
    }
    if (k == EchoedLines) {
      KitWrite(MoreToImport);
      KitWriteLn();
      KitWriteLn();
    }
    if (reader.AtEnd()) break;
    if (writer.Size() + LineRoom > memo.size()) break;
  }
  const Status status = reader.status();
  reader.Close();
  if (!IsOk(status)) {
    ShowReadError(name, status);
    return false;
  }
  writer.End();
  return true;
}
