// The memo import of the enter function: a text file read line by line into MemoBuffer.
//
// The file is read through the file layer in blocks of ImportChunkSize into a fixed
// buffer. Line ends are CR LF, LF or a lone CR: a CR inside a memo line would end the
// line for every reader and swallow the byte after it. Zero bytes are dropped as if they
// were not in the file, since a 0 ends the memo text for the memo file's writer and would
// lose the rest of the memo. A Ctrl-Z ends the file: older text files end with one.
#include <array>
#include <cstdint>

#include "console/screen_kit.h"
#include "record/current_record.h"
#include "functions/enter.h"
#include "record/memo_lines.h"
#include "ui/app_state.h"
#include "ui/line_field.h"
#include "ui/screen_helpers.h"
#include "storage/file_system.h"

using storage::Status;

ShortText ImportFileName;

namespace {

constexpr int NameRow = 8;
constexpr uint8_t NameMaximum = 26;
constexpr int NotFoundPause = 1500;
constexpr int EchoedLines = 22;
constexpr int32_t LineRoom = 256;  // the import goes on while a line this long still fits
constexpr size_t ImportChunkSize = 512;
constexpr uint8_t CtrlZ = 26;

struct ImportReader {
  storage::File file;                           // the open import file
  uint64_t offset;                              // file offset of the next block read
  std::array<uint8_t, ImportChunkSize> chunk;   // the block read last
  size_t pos;                                   // next byte in chunk
  size_t len;                                   // bytes in chunk
  bool ended;                                   // the end of the file or a Ctrl-Z was met
  Status status;                                // a read error, Ok while none
};

ImportReader Reader;

void OpenReader(storage::File file) {
  Reader.file = std::move(file);
  Reader.offset = 0;
  Reader.pos = Reader.len = 0;
  Reader.ended = false;
  Reader.status = Status::Ok;
}

// Makes a byte available in chunk; false at the end of the file or after a read error.
bool Fill() {
  if (Reader.ended || !IsOk(Reader.status)) return false;
  if (Reader.pos < Reader.len) return true;
  const storage::Partial read = Reader.file.ReadUpTo(Reader.offset, Reader.chunk);
  if (!IsOk(read.status) && read.status != Status::ShortRead) {
    Reader.status = read.status;
    return false;
  }
  const size_t got = read.done;
  Reader.offset += got;
  Reader.pos = 0;
  Reader.len = got;
  if (got == 0) Reader.ended = true;
  return got > 0;
}

// The next byte of the text without taking it; false at its end (or after an error).
bool Peek(uint8_t& b) {
  for (;;) {
    if (!Fill()) return false;
    b = Reader.chunk[Reader.pos];
    if (b != 0) break;
    ++Reader.pos;
  }
  if (b == CtrlZ) {
    Reader.ended = true;
    return false;
  }
  return true;
}

bool AtEnd() {
  uint8_t b = 0;
  return !Peek(b);
}

// line := the next line without its end, its first 255 characters; the rest is skipped.
void ReadImportLine(ShortText& line) {
  line.len = 0;
  uint8_t b = 0;
  while (Peek(b)) {
    ++Reader.pos;
    if (b == 10) return;
    if (b == 13) {
      if (Peek(b) && b == 10) ++Reader.pos;
      return;
    }
    TextAppend(line, static_cast<char>(b));
  }
}

void ShowNotFound() {
  KitGotoXY(1, NameRow);
  for (int i = 0; i < 40; ++i) KitWriteChar(' ');
  KitGotoXY(1, NameRow);
  KitWrite("FILE NOT FOUND");
  KitDelay(NotFoundPause);
}

// The error panel's layout with the name of the file that could not be read.
void ShowReadError(Status status) {
  KitGotoXY(25, PanelTopRow);
  KitWriteChar(7);
  KitWrite(HeadingFileError);
  KitWrite(TextView(ImportFileName));
  KitWrite(".");
  KitGotoXY(34, PanelTopRow + 2);
  KitWrite(" Error #");
  KitWriteNumber(StatusCode(status), 3);
  KitWrite(".");
  KitGotoXY(PanelMessageColumn, PanelTopRow + 4);
  KitWrite("Import File Not Read !");
  KitDelay(ErrorPanelPause);
}

enum class OpenResult : uint8_t { Opened, Left, Refused };

// Asks until a named file opens. A name that is not there gives "FILE NOT FOUND" and the
// prompt again; one that is there but cannot be read (a directory, a device, a file this
// user may not read) is Refused, status holding the open's answer.
OpenResult OpenImportFile(storage::FileSystem& files, storage::File& file, Status& status) {
  for (;;) {
    ImportFileName.len = 0;
    KitGotoXY(1, NameRow);
    KitWrite("NAME OF FILE: ");
    LineField(ImportFileName, NameMaximum);
    if (InputAborted || ImportFileName.len == 0) return OpenResult::Left;
    storage::Result<storage::File> opened = files.Open(TextView(ImportFileName), storage::Access::ReadOnly);
    status = opened.status();
    if (opened) {
      file = std::move(*opened);
      return OpenResult::Opened;
    }
    if (files.Exists(TextView(ImportFileName))) return OpenResult::Refused;
    ShowNotFound();
  }
}

}  // namespace

bool ImportMemoFile(storage::FileSystem& files) {
  CurrentRecordState& r = CurrentRecord;
  r.MemoCursor = 0;
  r.MemoByteCount = 0;
  storage::File file;
  Status status = Status::Ok;
  OpenResult opened = OpenImportFile(files, file, status);
  if (opened == OpenResult::Refused) ShowReadError(status);
  if (opened != OpenResult::Opened) return false;
  OpenReader(std::move(file));

  for (int k = 1;; ++k) {
    ReadImportLine(r.MemoLine);
    if (CutMemoLineToRoom()) AppendMemoLine();
    if (k <= EchoedLines) {
      KitWrite(TextView(r.MemoLine));
      KitWriteLn();
    }
    if (k == EchoedLines) {
      KitWrite("More to imported file detected, showing first 22 lines only.");
      KitWriteLn();
      KitWriteLn();
    }
    if (AtEnd()) break;
    if (r.MemoByteCount + LineRoom > MemoBufferSize) break;
  }
  status = Reader.status;
  // The file was only read: its close cannot lose anything of the memo.
  static_cast<void>(Reader.file.Close());
  if (!IsOk(status)) {
    ShowReadError(status);
    return false;
  }
  EndMemoText();
  return true;
}
