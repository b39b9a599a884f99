// The enter function: a new record with its memo, typed in the memo editor or imported
// from a text file, appended after a confirmation.
#include <array>
#include <charconv>
#include <string_view>

#include "console/screen.h"
#include "functions/enter.h"
#include "functions/function_screen.h"
#include "functions/screen_editor.h"
#include "functions/stored_record.h"
#include "functions/user_functions.h"
#include "storage/data_set_files.h"
#include "ui/keyboard.h"
#include "ui/line_field.h"
#include "ui/messages.h"

namespace functions {

namespace {

constexpr int CountColumn = 50;
constexpr int CountRow = 3;
constexpr int ModelRow = 5;
constexpr int MethodRow = 7;
constexpr int MethodKeyColumn = 77;
constexpr int ConfirmRow = 24;
constexpr int SuccessPause = 1500;
constexpr std::string_view Heading = "ENTER FUNCTION ";
constexpr std::string_view ModelPrompt = "Model: ";
constexpr std::string_view MethodQuestion =
    "Memo Input Method: enter 'S' for screen editor, or 'I' for importing a file.";
constexpr std::string_view MethodKeys = "\x1bISis";

// prefix, then count without blanks, then ".".
console::ShortText CountText(std::string_view prefix, storage::RecordNo count) {
  console::ShortText text;
  console::TextAssign(text, prefix);
  std::array<char, 16> digits{};
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), count).ptr;
  for (const char* d = digits.data(); d != end; ++d)
    static_cast<void>(console::TextAppend(text, *d));
  static_cast<void>(console::TextAppend(text, '.'));
  return text;
}

void WriteHeader(const Session& session, storage::RecordNo count) {
  console::Screen& screen = session.screen;
  ShowFunctionScreen(session, Heading);
  // At column 50, or further left for a count that would run past column 80.
  const console::ShortText line = CountText("Current Record Count is ", count);
  screen.GotoXY(console::ColumnFitting(CountColumn, line.len), CountRow);
  screen.Write(console::TextView(line));
  screen.WriteLn();
}

// Each key is shown at column 77 for an instant and erased; only ESC, I, S count.
console::Key AskMethod(console::Screen& screen) {
  screen.GotoXY(1, MethodRow);
  screen.Write(MethodQuestion);
  for (;;) {
    const console::Key key = ui::WaitForKey(screen);
    ui::EchoKey(screen, key);
    screen.Push();
    screen.GotoXY(MethodKeyColumn, MethodRow);
    screen.WriteChar(' ');
    screen.GotoXY(MethodKeyColumn, MethodRow);
    if (ui::IsOneOf(key, MethodKeys)) return key;
  }
}

console::Key AskConfirmation(console::Screen& screen) {
  for (;;) {
    screen.GotoXY(1, ConfirmRow);
    screen.Write(ui::AcceptEntry);
    const console::Key key = ui::WaitForKey(screen);
    ui::EchoKey(screen, key);
    if (ui::IsOneOf(key, ui::YesNoKeys)) return key;
  }
}

// The memo is appended first and the record names the block it really went to. answer is
// the key echoed behind the question.
void SaveNewRecord(Session& session, std::string_view model, console::Key answer) {
  console::Screen& screen = session.screen;
  // A memo file whose header cannot be read ends the entry without a word, before
  // anything is written.
  if (!IsOk(session.Memo().ReadHeader())) return;
  const storage::Result<storage::RecordNo> n = StoreNewRecord(session, model);
  if (!n) return;
  // Behind the echoed answer. A count too long for the rest of the row (eight digits and
  // more) takes the row from its start, behind the answer: the question is answered.
  const console::ShortText line = CountText(". Success! Record Count is now ", *n);
  if (screen.WhereX() + line.len - 1 > console::ScreenWidth) {
    screen.GotoXY(1, ConfirmRow);
    for (int col = 1; col <= console::ScreenWidth; ++col) screen.WriteChar(' ');
    screen.GotoXY(1, ConfirmRow);
    ui::EchoKey(screen, answer);
  }
  screen.Write(console::TextView(line));
  screen.Delay(SuccessPause);
}

}  // namespace

void EnterFunction(Session& session) {
  console::Screen& screen = session.screen;
  RecountRecords(session);
  WriteHeader(session, session.Table().Count());

  console::ShortText model;
  screen.GotoXY(1, ModelRow);
  screen.Write(ModelPrompt);
  if (ui::LineField(screen, model, storage::ModelLength) == ui::FieldEnd::Aborted || model.len == 0)
    return;

  const console::Key method = AskMethod(screen);
  if (method == console::Key::Esc) return;
  if (method == console::CharKey('I') || method == console::CharKey('i')) {
    if (!ImportMemoFile(screen, session.files, session.MemoBytes(), MemoEditorSettings(session)))
      return;
  } else {
    ScreenEditorInput(session, true);
  }

  const console::Key answer = AskConfirmation(screen);
  if (ui::IsYes(answer)) SaveNewRecord(session, console::TextView(model), answer);
}

}  // namespace functions
