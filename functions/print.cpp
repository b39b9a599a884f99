// PrintFunction: the questions, the listing of all records or of one, the paging of long
// memos, and the end of a listing whose output failed (a panel, the device closed).
//
// The output device receives the count line, the separator and one 72-character model
// line per record, each ended by CR LF; record headers, memo lines and prompts go to the
// screen, where long memos are paged. On the console both streams are the screen.
//
// A record that carries the deletion mark is listed with its own model and memo and a
// "*" on the screen: before the model when the model is on the screen (console), after
// the record header otherwise; the model line of a file or the printer stays 72
// characters. A record that cannot be read is listed with a blank model and no memo, a
// memo that cannot be read as no memo, each after its read's panel: never with the values
// of the record read before it.
#include <array>
#include <charconv>
#include <cstdio>

#include "console/screen.h"
#include "functions/function_screen.h"
#include "functions/number_prompt.h"
#include "functions/print_output.h"
#include "functions/shown_record.h"
#include "functions/user_functions.h"
#include "record/memo_text.h"
#include "ui/error_panel.h"
#include "ui/keyboard.h"
#include "ui/line_field.h"
#include "ui/messages.h"

namespace functions {

namespace {

constexpr int SelectRow = 3;
constexpr int DeviceRow = 8;
constexpr int RangeRow = 10;
constexpr int NumberRow = 12;
constexpr int ListingRow = 13;
constexpr std::string_view Heading = "PRINT FUNCTION ";
constexpr std::string_view SelectHeading = "Select the Output Device";
constexpr std::string_view DevicePrompt =
    "Enter 'S' for screen console, 'P' for printer, or 'F' for filename. ";
constexpr std::string_view DeviceKeys = "\033FPSfps";  // ESC and the three devices
constexpr std::string_view FilePrompt = "Enter a file name: ";
// A path up to the end of the row: the caret behind the last character takes column 80.
constexpr auto FileNameMaximum = static_cast<uint8_t>(console::ScreenWidth - FilePrompt.size() - 1);
constexpr std::string_view RangePrompt =
    "Press 'N' for picking a specific record number, or 'A' for all of them. ";
constexpr std::string_view RangeKeys = "\033ANan";  // ESC, all or one
constexpr std::string_view NumberPrompt = "Enter your record number and press <RTN>: ";
constexpr std::string_view EndOfRecord = ", press any key to continue...";
constexpr std::string_view EndOfAll = "End of ALL records, press any key to continue...";
constexpr int ModelWidth = storage::ModelLength;
constexpr int SeparatorWidth = console::ScreenWidth;
constexpr uint8_t DoubleLine = 205;  // CP437
// The memo lines are paged after the first FirstPageCount reads, then every PageCount.
constexpr int FirstPageCount = 23;
constexpr int PageCount = 25;

// What the user chose: the device, open, and a record when one only is listed.
struct Listing {
  PrintOutput out;
  std::optional<storage::RecordNo> one;
};

// The record number of a single-record print (the field starts empty every time);
// nothing when given up.
std::optional<storage::RecordNo> ChoosePrintRecord(Session& session) {
  console::Screen& screen = session.screen;
  console::ShortText number;
  for (;;) {
    number.len = 0;
    const RecordChoice choice =
        AskRecordNumber(screen, NumberPrompt, NumberRow, number, session.Table().Count());
    if (choice.answer == NumberAnswer::GaveUp) return std::nullopt;
    if (choice.answer == NumberAnswer::Accepted) return choice.number;
  }
}

// What the user can do about an output that did not open, in a few words.
std::string_view NotOpenedCause(bool printer, storage::Status status,
                                PrintOutput::Refusal refusal) {
  if (refusal == PrintOutput::Refusal::DataSetFile) return ui::OutputIsDataSetFile;
  switch (status) {
    case storage::Status::FileNotFound: return printer ? ui::NoSpooler : ui::NoReader;
    case storage::Status::PathNotFound: return ui::DirectoryMissing;
    case storage::Status::AccessDenied: return ui::OutputAccessDenied;
    default: return ui::ListingNotStarted;
  }
}

// The panel of a device that did not open, naming it (the spooler for the printer), the
// status and its cause, with its pause; then the function's screen as it first was, so
// that the questions start on a clean screen.
void ShowNotOpened(const Session& session, std::string_view name, storage::Status status,
                   PrintOutput::Refusal refusal) {
  console::Screen& screen = session.screen;
  const bool printer = name == PrinterName;
  ui::ShowErrorPanel(screen, {.fileName = printer ? SpoolerProgram : name,
                              .status = status,
                              .message = NotOpenedCause(printer, status, refusal),
                              .heading = ui::HeadingOutputNotOpened});
  screen.Delay(ui::ErrorPanelPause);
  ShowFunctionScreen(session, Heading);
}

// The range question writes over the file name's row: the part of a long name the
// question does not cover goes first.
void ClearRow(console::Screen& screen, int row) {
  for (int col = 1; col <= console::ScreenWidth; ++col)
    screen.PutCell(row, col, ' ', screen.Attr());
}

// head, number and " !": how a spooler that said nothing ended.
console::ShortText SpoolerEnding(std::string_view head, int number) {
  console::ShortText text;
  console::TextAssign(text, head);
  std::array<char, 16> digits{};
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
  for (const char* d = digits.data(); d != end; ++d)
    static_cast<void>(console::TextAppend(text, *d));
  for (const char c : ui::SpoolerEndTail) static_cast<void>(console::TextAppend(text, c));
  return text;
}

// The panel of a print spooler that failed, on rows cleared of the listing: `lp` named,
// the status, and the first line the spooler wrote on its standard error (or how it
// ended, when it wrote nothing); then its pause.
void ShowSpoolerFailed(console::Screen& screen, const PrintOutput& out, storage::Status status) {
  constexpr int PanelRows = 5;
  for (int row = ui::PanelTopRow; row < ui::PanelTopRow + PanelRows; ++row) ClearRow(screen, row);
  ui::ShowErrorPanel(
      screen, {.fileName = SpoolerProgram, .status = status, .heading = ui::HeadingSpoolerFailed});
  console::ShortText ended;
  std::string_view said = out.SpoolerSaid();
  if (said.empty() && out.SpoolerSignal() != 0) {
    ended = SpoolerEnding(ui::SpoolerSignalHead, out.SpoolerSignal());
    said = console::TextView(ended);
  } else if (said.empty() && out.SpoolerExitCode() > 0) {
    ended = SpoolerEnding(ui::SpoolerExitHead, out.SpoolerExitCode());
    said = console::TextView(ended);
  } else if (said.empty()) {
    said = ui::SpoolerEndedEarly;
  }
  screen.GotoXY(console::ColumnFitting(ui::PanelMessageColumn, said.size()), ui::PanelTopRow + 4);
  screen.Write(said);
  screen.Delay(ui::ErrorPanelPause);
}

// Asks for the device and the range (and the record number) and opens the device; a
// device that cannot be opened gets its panel, and the questions start again. Nothing
// when the user gave up (ESC at a question, ESC or an empty entry in a field).
std::optional<Listing> SelectOutput(Session& session) {
  console::Screen& screen = session.screen;
  for (;;) {
    screen.GotoXY(1, SelectRow);
    screen.Write(SelectHeading);
    screen.WriteLn();
    console::ShortText name;
    // The device keys are characters: the switch takes the character of the key.
    switch (console::KeyChar(AskKey(screen, DeviceRow, DevicePrompt, DeviceKeys))) {
      case console::KeyChar(console::Key::Esc): return std::nullopt;
      case 'S':
      case 's': console::TextAssign(name, ConsoleName); break;
      case 'P':
      case 'p': console::TextAssign(name, PrinterName); break;
      default:
        screen.Write(FilePrompt);
        if (ui::LineField(screen, name, FileNameMaximum) == ui::FieldEnd::Aborted ||
            name.len == 0) {
          return std::nullopt;
        }
        ClearRow(screen, RangeRow);
        break;
    }
    const console::Key range = AskKey(screen, RangeRow, RangePrompt, RangeKeys);
    if (range == console::Key::Esc) return std::nullopt;
    std::optional<storage::RecordNo> one;
    if (range == console::CharKey('N') || range == console::CharKey('n')) {
      one = ChoosePrintRecord(session);
      if (!one) return std::nullopt;
    }
    PrintOutput::Opened opened =
        PrintOutput::Open(console::TextView(name), session.files, session.Table(), session.Memo());
    if (opened.output) return Listing{std::move(*opened.output), one};
    ShowNotOpened(session, console::TextView(name), opened.output.status(), opened.refusal);
  }
}

// " #  3  " in the highlight attribute on the console, "#  3  " otherwise; the mark of a
// marked record follows the header when the model is not on the screen.
void WriteRecordHeader(const Session& session, const Listing& listing, storage::RecordNo n,
                       bool marked) {
  console::Screen& screen = session.screen;
  if (listing.out.IsConsole()) {
    screen.SetAttr(session.attributes.highlight);
    screen.Write(" #");
    screen.WriteNumber(n, RecordNumberWidth);
    screen.Write("  ");
    screen.SetAttr(session.attributes.normal);
    EndShownLine(screen);
    return;
  }
  screen.Write("#");
  screen.WriteNumber(n, RecordNumberWidth);
  screen.Write("  ");
  if (marked) screen.Write("*");
  EndShownLine(screen);
}

// "More of memo  3 detected. Press a key to continue...", then the key, read whole.
void PagingPause(console::Screen& screen, storage::RecordNo n) {
  screen.Write(ui::MoreOfMemo);
  screen.WriteNumber(n, RecordNumberWidth);
  screen.Write(ui::MoreOfMemoPause);
  if (!screen.KeyPressed()) screen.WaitKey();
  screen.WriteLn();
  static_cast<void>(ui::ReadPressedKey(screen));  // any key goes on
}

void WriteEndOfRecord(console::Screen& screen, storage::RecordNo n) {
  screen.Write("End of record");
  screen.WriteNumber(n, RecordNumberWidth);
  screen.Write(EndOfRecord);
}

// Record n: its header, its model to the device (with the mark, see print.h), its memo
// lines to the screen, with the paging pauses after the first 22 reads and then every 24.
void ListRecord(Session& session, Listing& listing, storage::RecordNo n) {
  console::Screen& screen = session.screen;
  const std::optional<record::Record> r = ReadRecordAsStored(session, n);
  const bool marked = r && r->Mark() == record::RecordMark::Marked;
  WriteRecordHeader(session, listing, n, marked);
  if (marked && listing.out.IsConsole()) listing.out.Text(screen, "*");
  // 72 characters as stored; a record that could not be read gives 72 blanks.
  std::array<char, ModelWidth> model{};
  model.fill(' ');
  if (r) std::copy(r->Model().begin(), r->Model().end(), model.begin());
  listing.out.Line(screen, std::string_view(model.data(), model.size()));

  record::MemoReader lines(session.MemoBytes());
  console::ShortText line;
  int counter = 1;
  bool paused = false;
  bool ended = false;
  do {
    ended = !lines.NextLine(line);
    if (!ended) {
      screen.Write(console::TextView(line));
      EndShownLine(screen);
    }
    ++counter;  // every read counts, the last one that meets the end too
    if (counter == FirstPageCount && !paused) {
      paused = true;
      counter = 1;
      PagingPause(screen, n);
    }
    if (counter == PageCount) {
      counter = 1;
      PagingPause(screen, n);
    }
  } while (!ended);
}

// The count line and the separator, then every record from 1 to the table's count: header,
// body, and on the console the key wait after each ("End of record"; ESC ends the listing
// without the closing line). Ends early after a failed write.
void ListAllRecords(Session& session, Listing& listing) {
  console::Screen& screen = session.screen;
  PrintOutput& out = listing.out;
  const storage::RecordNo count = session.Table().Count();
  std::array<char, 64> countLine{};
  std::snprintf(countLine.data(), countLine.size(), "Total Available Records are %u.",
                static_cast<unsigned>(count));
  out.Line(screen, countLine.data());
  std::array<char, SeparatorWidth> separator{};
  separator.fill(static_cast<char>(DoubleLine));
  out.Line(screen, std::string_view(separator.data(), separator.size()));

  for (storage::RecordNo n = 1; n <= count && IsOk(out.Error()); ++n) {
    ListRecord(session, listing, n);
    if (!IsOk(out.Error())) return;
    if (out.IsConsole()) {
      WriteEndOfRecord(screen, n);
      const console::Key key = ui::WaitForKey(screen);
      screen.WriteLn();
      if (key == console::Key::Esc) return;
    }
  }
  if (!IsOk(out.Error())) return;
  if (out.IsConsole()) {
    screen.WriteLn();
    out.Text(screen, EndOfAll);
    static_cast<void>(ui::WaitForKey(screen));  // any key ends the listing
  }
}

// Record n: header, body, "End of record" without a line end and a key wait, on every
// device: the wait is never without its prompt (none after a failed write).
void ListOneRecord(Session& session, Listing& listing, storage::RecordNo n) {
  console::Screen& screen = session.screen;
  ListRecord(session, listing, n);
  if (!IsOk(listing.out.Error())) return;
  WriteEndOfRecord(screen, n);
  static_cast<void>(ui::WaitForKey(screen));  // any key ends the listing
}

}  // namespace

void PrintFunction(Session& session) {
  console::Screen& screen = session.screen;
  RecountRecords(session);
  ShowFunctionScreen(session, Heading);
  std::optional<Listing> listing = SelectOutput(session);
  if (!listing) return;
  if (listing->one) {
    ListOneRecord(session, *listing, *listing->one);
  } else {
    // The footer goes: the listing may run down to the last row.
    screen.GotoXY(1, console::ScreenHeight);
    for (std::size_t i = 0; i < session.edition->footer.size(); ++i) screen.WriteChar(' ');
    screen.GotoXY(1, ListingRow);
    ListAllRecords(session, *listing);
  }
  const storage::Status closed = listing->out.Close();
  if (IsOk(closed)) return;
  if (listing->out.Device() == OutputDevice::Printer) {
    ShowSpoolerFailed(screen, listing->out, closed);
  } else {
    ShowFailure(screen, closed, ui::ListingStopped, ui::PanelTopRow, ui::HeadingOutputError);
  }
}

}  // namespace functions
