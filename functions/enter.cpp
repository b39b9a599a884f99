// The enter function: a new record with its memo, typed in the memo editor or imported
// from a text file, appended after a confirmation.
#include <array>
#include <charconv>
#include <string_view>

#include "console/screen_kit.h"
#include "functions/enter.h"
#include "functions/function_screen.h"
#include "functions/screen_editor.h"
#include "functions/stored_record.h"
#include "functions/user_functions.h"
#include "storage/data_set_files.h"
#include "ui/keyboard.h"
#include "ui/line_field.h"
#include "ui/messages.h"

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
ShortText CountText(std::string_view prefix, storage::RecordNo count) {
  ShortText text;
  TextAssign(text, prefix);
  std::array<char, 16> digits{};
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), count).ptr;
  for (const char* d = digits.data(); d != end; ++d) static_cast<void>(TextAppend(text, *d));
  static_cast<void>(TextAppend(text, '.'));
  return text;
}

void WriteHeader(const Session& session, storage::RecordNo count) {
  ShowFunctionScreen(session, Heading);
  // At column 50, or further left for a count that would run past column 80.
  const ShortText line = CountText("Current Record Count is ", count);
  KitGotoXY(ColumnFitting(CountColumn, line.len), CountRow);
  KitWrite(TextView(line));
  KitWriteLn();
}

// Each key is shown at column 77 for an instant and erased; only ESC, I, S count.
Key AskMethod() {
  KitGotoXY(1, MethodRow);
  KitWrite(MethodQuestion);
  for (;;) {
    const Key key = WaitForKey();
    EchoKey(key);
    KitPush();
    KitGotoXY(MethodKeyColumn, MethodRow);
    KitWriteChar(' ');
    KitGotoXY(MethodKeyColumn, MethodRow);
    if (IsOneOf(key, MethodKeys)) return key;
  }
}

Key AskConfirmation() {
  for (;;) {
    KitGotoXY(1, ConfirmRow);
    KitWrite(AcceptEntry);
    const Key key = WaitForKey();
    EchoKey(key);
    if (IsOneOf(key, YesNoKeys)) return key;
  }
}

// The memo is appended first and the record names the block it really went to. answer is
// the key echoed behind the question.
void SaveNewRecord(Session& session, std::string_view model, Key answer) {
  // A memo file whose header cannot be read ends the entry without a word, before
  // anything is written.
  if (!IsOk(session.Memo().ReadHeader())) return;
  const storage::Result<storage::RecordNo> n = StoreNewRecord(session, model);
  if (!n) return;
  // Behind the echoed answer. A count too long for the rest of the row (eight digits and
  // more) takes the row from its start, behind the answer: the question is answered.
  const ShortText line = CountText(". Success! Record Count is now ", *n);
  if (KitWhereX() + line.len - 1 > ScreenWidth) {
    KitGotoXY(1, ConfirmRow);
    for (int col = 1; col <= ScreenWidth; ++col) KitWriteChar(' ');
    KitGotoXY(1, ConfirmRow);
    EchoKey(answer);
  }
  KitWrite(TextView(line));
  KitDelay(SuccessPause);
}

}  // namespace

void EnterFunction(Session& session) {
  RecountRecords(session);
  WriteHeader(session, session.Table().Count());

  ShortText model;
  KitGotoXY(1, ModelRow);
  KitWrite(ModelPrompt);
  if (LineField(model, storage::ModelLength) == FieldEnd::Aborted || model.len == 0) return;

  const Key method = AskMethod();
  if (method == Key::Esc) return;
  if (method == CharKey('I') || method == CharKey('i')) {
    if (!ImportMemoFile(session.files, session.MemoBytes(), MemoEditorSettings(session))) return;
  } else {
    ScreenEditorInput(session, true);
  }

  const Key answer = AskConfirmation();
  if (IsYes(answer)) SaveNewRecord(session, TextView(model), answer);
}
