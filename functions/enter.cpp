// The enter function: a new record with its memo, typed in the memo editor or imported
// from a text file, appended after a confirmation.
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
constexpr int NoPadding = 0;  // a number as wide as its digits
constexpr std::string_view Heading = "ENTER FUNCTION ";
constexpr std::string_view ModelPrompt = "Model: ";
constexpr std::string_view MethodQuestion =
    "Memo Input Method: enter 'S' for screen editor, or 'I' for importing a file.";
constexpr std::string_view MethodKeys = "\x1bISis";

void WriteHeader(const Session& session, storage::RecordNo count) {
  ShowFunctionScreen(session, Heading);
  KitGotoXY(CountColumn, CountRow);
  KitWrite("Current Record Count is ");
  KitWriteNumber(count, NoPadding);
  KitWrite(".");
  KitWriteLn();
}

// Each key is shown at column 77 for an instant and erased; only ESC, I, S count.
KeyCode AskMethod() {
  KitGotoXY(1, MethodRow);
  KitWrite(MethodQuestion);
  for (;;) {
    const KeyCode key = WaitForKey();
    KitWriteChar(key);
    KitPush();
    KitGotoXY(MethodKeyColumn, MethodRow);
    KitWriteChar(' ');
    KitGotoXY(MethodKeyColumn, MethodRow);
    if (IsOneOf(key, MethodKeys)) return key;
  }
}

KeyCode AskConfirmation() {
  for (;;) {
    KitGotoXY(1, ConfirmRow);
    KitWrite(AcceptEntry);
    const KeyCode key = WaitForKey();
    KitWriteChar(key);
    if (IsOneOf(key, YesNoKeys)) return key;
  }
}

// The memo is appended first and the record names the block it really went to.
void SaveNewRecord(Session& session, std::string_view model) {
  // A memo file whose header cannot be read ends the entry without a word, before
  // anything is written.
  if (!IsOk(session.Memo().ReadHeader())) return;
  const storage::Result<storage::RecordNo> n = StoreNewRecord(session, model);
  if (!n) return;
  KitWrite(". Success! Record Count is now ");
  KitWriteNumber(*n, NoPadding);
  KitWrite(".");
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

  const KeyCode method = AskMethod();
  if (method == KeyCodeEsc) return;
  if (method == 'I' || method == 'i') {
    if (!ImportMemoFile(session.files, session.MemoBytes(), MemoEditorSettings(session))) return;
  } else {
    ScreenEditorInput(session, true);
  }

  if (IsYes(AskConfirmation())) SaveNewRecord(session, TextView(model));
}
