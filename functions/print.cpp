// PrintFunction: the questions, the listing of all records or of one, the paging of long
// memos, and the end of a listing whose output failed (a panel, the device closed).
#include <cstdio>

#include "console/screen_kit.h"
#include "record/current_record.h"
#include "functions/print.h"
#include "functions/number_prompt.h"
#include "functions/user_functions.h"
#include "ui/app_state.h"
#include "ui/keyboard.h"
#include "ui/line_field.h"
#include "ui/screen_helpers.h"
#include "storage/dbase_format.h"
#include "storage/table.h"

PrintState Printing{};

namespace {

constexpr std::string_view Footer = " To exit press the <ESC> key...";
constexpr std::string_view DevicePrompt =
    "Enter 'S' for screen console, 'P' for printer, or 'F' for filename. ";
constexpr std::string_view RangePrompt =
    "Press 'N' for picking a specific record number, or 'A' for all of them. ";
constexpr std::string_view NumberPrompt = "Enter your record number and press <RTN>: ";
constexpr std::string_view EraseFooter = "                               ";  // 31 blanks
// The panel of a listing whose output failed: the heading with the table's name reads
// " ERROR WRITING LISTING OF QRK.DBF.".
constexpr std::string_view HeadingOutputError = " ERROR WRITING LISTING OF ";
constexpr std::string_view OutputFailed = "Listing stopped, output closed !";
constexpr int ModelWidth = 72;
constexpr int SeparatorWidth = 80;
constexpr uint8_t DoubleLine = 205;  // CP437

bool IsConsole() { return Printing.OutputFile.device == OutputDevice::Console; }

// Asks at column 1 of row until a key of accepted arrives: the prompt, the key echoed,
// two line ends. The key is left in CurrentKey.
void AskKey(int row, std::string_view prompt, std::string_view accepted) {
  for (;;) {
    KitGotoXY(1, row);
    KitWrite(prompt);
    WaitForKey(CurrentKey);
    KitWriteChar(CurrentKey);
    KitWriteLn();
    KitWriteLn();
    if (accepted.find(static_cast<char>(CurrentKey)) != std::string_view::npos) return;
  }
}

// The record number prompt of a single-record print (the field starts empty every
// time); false when given up.
bool ChoosePrintRecord() {
  PrintState& p = Printing;
  for (;;) {
    p.PrintRecordText.len = 0;
    NumberAnswer answer = AskRecordNumber(NumberPrompt, 12, p.PrintRecordText);
    if (answer == NumberAnswer::GaveUp) return false;
    if (answer == NumberAnswer::Accepted) {
      p.PrintOneOnly = true;
      return true;
    }
  }
}

// " #  3  " in HighlightAttr on the console, "#  3  " otherwise; the mark of a marked
// record follows the header when the model is not on the screen.
void WriteRecordHeader() {
  const auto n = static_cast<long long>(CurrentRecord.Number);
  if (IsConsole()) {
    KitSetAttr(HighlightAttr);
    KitWrite(" #");
    KitWriteNumber(n, 3);
    KitWrite("  ");
    KitWriteLn();
    KitSetAttr(NormalAttr);
    return;
  }
  KitWrite("#");
  KitWriteNumber(n, 3);
  KitWrite("  ");
  if (Printing.Marked) KitWrite("*");
  KitWriteLn();
}

// "More of memo  3 detected. Press a key to continue...", then the key, read whole.
void PagingPause() {
  KitWrite("More of memo");
  KitWriteNumber(static_cast<long long>(CurrentRecord.Number), 3);
  KitWrite(" detected. Press a key to continue...");
  if (!KitKeyPressed()) KitWaitKey();
  KitWriteLn();
  PauseKey = ReadPressedKey();
}

void WriteEndOfRecord() {
  KitWrite("End of record");
  KitWriteNumber(static_cast<long long>(CurrentRecord.Number), 3);
  KitWrite(", press any key to continue...");
}

void ReadListedRecord() {
  Printing.Marked = ReadRecordAsStored() && CurrentRecord.DeletedFlag == 1;
}

}  // namespace

bool ReadRecordAsStored() {
  CurrentRecordState& r = CurrentRecord;
  ReadCurrentRecord();
  bool read = IsOk(r.LastStatus);
  if (read && r.DeletedFlag != 0) {
    // Not loaded by ReadCurrentRecord: its values are taken from its own image.
    r.WorkingRecord = r.RecordSnapshot;
    GetFields();
    read = IsOk(r.LastStatus);
  }
  if (!read) {
    ClearFieldValues();
    ClearRecordTexts();
    MemoBuffer[0] = storage::EndByte;
    RewindMemo();
    return false;
  }
  CopyFieldsToTexts();
  ReadMemo();
  // A memo that could not be read is shown as none, never as the one read before.
  if (!IsOk(r.LastStatus)) MemoBuffer[0] = storage::EndByte;
  RewindMemo();
  return true;
}

bool SelectOutput() {
  PrintState& p = Printing;
  for (;;) {
    p.PrintOneOnly = false;
    KitGotoXY(1, 3);
    KitWrite("Select the Output Device");
    KitWriteLn();
    AskKey(8, DevicePrompt, "\x1b" "FPSfps");
    switch (CurrentKey) {
      case 27: return false;
      case 'S': case 's': TextAssign(p.OutputName, "CON"); break;
      case 'P': case 'p': TextAssign(p.OutputName, "PRN"); break;
      default:
        p.OutputName.len = 0;
        KitWrite("Enter a file name: ");
        LineField(p.OutputName, 12);
        if (InputAborted || p.OutputName.len == 0) return false;
        break;
    }
    AskKey(10, RangePrompt, "\x1b" "ANan");
    if (CurrentKey == 27) return false;
    if ((CurrentKey == 'N' || CurrentKey == 'n') && !ChoosePrintRecord()) return false;
    if (OpenPrintOutput(TextView(p.OutputName), p.OutputFile)) return true;
  }
}

void PrintRecordBody() {
  CurrentRecordState& r = CurrentRecord;
  PrintOutput& out = Printing.OutputFile;
  if (Printing.Marked && IsConsole()) PrintText(out, "*");
  // 72 characters as stored; a record that could not be read gives 72 blanks.
  char model[ModelWidth];
  std::string_view text = TextView(r.ModelText);
  for (int i = 0; i < ModelWidth; ++i) {
    model[i] = static_cast<size_t>(i) < text.size() ? text[static_cast<size_t>(i)] : ' ';
  }
  PrintLine(out, std::string_view(model, ModelWidth));

  int counter = 1;
  bool paused = false;
  do {
    r.MemoLine.len = 0;
    ReadMemoLine();
    if (!r.EndOfMemo) {
      KitWrite(TextView(r.MemoLine));
      KitWriteLn();
    }
    ++counter;  // every read counts, the last one that meets the end too
    if (counter == 23 && !paused) {
      paused = true;
      counter = 1;
      PagingPause();
    }
    if (counter == 25) {
      counter = 1;
      PagingPause();
    }
  } while (!r.EndOfMemo);
}

void PrintAllRecords() {
  PrintOutput& out = Printing.OutputFile;
  CurrentRecord.Number = 1;
  char countLine[64];
  std::snprintf(countLine, sizeof countLine, "Total Available Records are %u.",
                static_cast<unsigned>(Table->Count()));
  PrintLine(out, countLine);
  char separator[SeparatorWidth];
  for (char& c : separator) c = static_cast<char>(DoubleLine);
  PrintLine(out, std::string_view(separator, SeparatorWidth));

  const storage::RecordNo count = Table->Count();
  for (storage::RecordNo i = 1; i <= count && IsOk(out.error); ++i) {
    ReadListedRecord();
    WriteRecordHeader();
    PrintRecordBody();
    if (!IsOk(out.error)) return;
    if (IsConsole()) {
      WriteEndOfRecord();
      WaitForKey(CurrentKey);
      KitWriteLn();
      if (CurrentKey == KeyCodeEsc) return;
    }
    CurrentRecord.Number += 1;
  }
  if (!IsOk(out.error)) return;
  if (IsConsole()) {
    KitWriteLn();
    PrintText(out, "End of ALL records, press any key to continue...");
    WaitForKey(CurrentKey);
  }
}

void PrintOneRecord() {
  ReadListedRecord();
  WriteRecordHeader();
  PrintRecordBody();
  if (!IsOk(Printing.OutputFile.error)) return;
  if (IsConsole()) WriteEndOfRecord();
  WaitForKey(CurrentKey);
}

void PrintFunction() {
  // Records appended by other stations since the last count are listed too; a count that
  // cannot be read again leaves the one held.
  static_cast<void>(Table->RefreshRecordCount());
  ShowTitle();
  KitGotoXY(1, 25);
  KitWrite(Footer);
  KitGotoXY(1, 3);
  KitWrite("PRINT FUNCTION ");
  KitWriteLn();
  if (!SelectOutput()) return;
  if (Printing.PrintOneOnly) {
    PrintOneRecord();
  } else {
    KitGotoXY(1, 25);
    KitWrite(EraseFooter);
    KitGotoXY(1, 13);
    PrintAllRecords();
  }
  const storage::Status rc = ClosePrintOutput(Printing.OutputFile);
  if (!IsOk(rc)) {
    ErrorPanel(StatusCode(rc), OutputFailed, {}, PanelTopRow, PanelMessageColumn, HeadingOutputError);
    KitDelay(ErrorPanelPause);
  }
}
