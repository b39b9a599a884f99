// The memo import of the enter function: a text file read line by line into MemoBuffer.
//
// The file is read through the file layer in blocks of ImportChunkSize into a fixed
// buffer. Line ends are CR LF, LF or a lone CR: a CR inside a memo line would end the
// line for every reader and swallow the byte after it. Zero bytes are dropped as if they
// were not in the file, since a 0 ends the memo text for the memo file's writer and would
// lose the rest of the memo. A Ctrl-Z ends the file, as in every DOS text file.
#include <array>
#include <cstdint>

#include "console/screen_kit.h"
#include "storage/memo.h"
#include "record/current_record.h"
#include "functions/enter.h"
#include "record/memo_lines.h"
#include "ui/app_state.h"
#include "ui/line_field.h"
#include "ui/screen_helpers.h"
#include "storage/dos_file.h"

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
  DosFile file;                                 // the open import file
  uint64_t offset;                              // file offset of the next block read
  std::array<uint8_t, ImportChunkSize> chunk;   // the block read last
  size_t pos;                                   // next byte in chunk
  size_t len;                                   // bytes in chunk
  bool ended;                                   // the end of the file or a Ctrl-Z was met
  EngineStatus status;                          // a read error, 0 while none
};

ImportReader Reader;

void OpenReader(DosFile file) {
  Reader.file = file;
  Reader.offset = 0;
  Reader.pos = Reader.len = 0;
  Reader.ended = false;
  Reader.status = StatusOk;
}

// Makes a byte available in chunk; false at the end of the file or after a read error.
bool Fill() {
  if (Reader.ended || Reader.status != StatusOk) return false;
  if (Reader.pos < Reader.len) return true;
  size_t got = 0;
  EngineStatus status = DosRead(Reader.file, Reader.offset, Reader.chunk.data(), Reader.chunk.size(), &got);
  if (status != StatusOk && status != StatusShortRead) {
    Reader.status = status;
    return false;
  }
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
void ShowReadError(EngineStatus status) {
  KitGotoXY(25, PanelTopRow);
  KitWriteChar(7);
  KitWrite(HeadingFileError);
  KitWrite(TextView(ImportFileName));
  KitWrite(".");
  KitGotoXY(34, PanelTopRow + 2);
  KitWrite(" Error #");
  KitWriteNumber(status, 3);
  KitWrite(".");
  KitGotoXY(PanelMessageColumn, PanelTopRow + 4);
  KitWrite("Import File Not Read !");
  KitDelay(ErrorPanelPause);
}

enum class OpenResult : uint8_t { Opened, Left, Refused };

// Asks until a named file opens. A name that is not there gives "FILE NOT FOUND" and the
// prompt again; one that is there but cannot be read (a directory, a device, a file this
// user may not read) is Refused, status holding the open's answer.
OpenResult OpenImportFile(DosFile& file, EngineStatus& status) {
  for (;;) {
    ImportFileName.len = 0;
    KitGotoXY(1, NameRow);
    KitWrite("NAME OF FILE: ");
    LineField(ImportFileName, NameMaximum);
    if (InputAborted || ImportFileName.len == 0) return OpenResult::Left;
    status = DosOpenRead(TextView(ImportFileName), file);
    if (status == StatusOk) return OpenResult::Opened;
    if (DosExists(TextView(ImportFileName))) return OpenResult::Refused;
    ShowNotFound();
  }
}

}  // namespace

bool ImportMemoFile() {
  CurrentRecordState& r = CurrentRecord;
  r.MemoCursor = 0;
  r.MemoByteCount = 0;
  DosFile file;
  EngineStatus status = StatusOk;
  OpenResult opened = OpenImportFile(file, status);
  if (opened == OpenResult::Refused) ShowReadError(status);
  if (opened != OpenResult::Opened) return false;
  OpenReader(file);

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
    if (r.MemoByteCount + LineRoom > MemoLimit) break;
  }
  status = Reader.status;
  DosClose(Reader.file);
  if (status != StatusOk) {
    ShowReadError(status);
    return false;
  }
  EndMemoText();
  return true;
}
