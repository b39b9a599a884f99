// The enter function: a new record with its memo, typed in the memo editor or imported
// from a text file, appended after a confirmation.
#include <string_view>

#include "console/screen_kit.h"
#include "record/current_record.h"
#include "functions/enter.h"
#include "record/memo_lines.h"
#include "functions/screen_editor.h"
#include "record/record_save.h"
#include "functions/user_functions.h"
#include "ui/app_state.h"
#include "ui/keyboard.h"
#include "ui/line_field.h"
#include "ui/screen_helpers.h"
#include "storage/memo_file.h"
#include "storage/table.h"

namespace {

constexpr std::string_view Footer = " To exit press the <ESC> key...";
constexpr int MethodRow = 7;
constexpr int MethodKeyColumn = 77;
constexpr int ConfirmRow = 24;
constexpr int SuccessPause = 1500;
constexpr std::string_view MethodKeys = "\x1bISis";
constexpr std::string_view ConfirmKeys = "\x1bNYny";

bool OneOf(KeyCode key, std::string_view keys) {
  return keys.find(static_cast<char>(key)) != std::string_view::npos;
}

void WriteHeader() {
  ShowTitle();
  KitGotoXY(1, 3);
  KitWrite("ENTER FUNCTION ");
  KitWriteLn();
  KitGotoXY(1, 25);
  KitWrite(Footer);
  KitGotoXY(50, 3);
  KitWrite("Current Record Count is ");
  KitWriteNumber(Table->Count(), 0);
  KitWrite(".");
  KitWriteLn();
}

// Each key is shown at column 77 for an instant and erased; only ESC, I, S count.
KeyCode AskMethod() {
  KitGotoXY(1, MethodRow);
  KitWrite("Memo Input Method: enter 'S' for screen editor, or 'I' for importing a file.");
  for (;;) {
    WaitForKey(CurrentKey);
    KitWriteChar(CurrentKey);
    KitPush();
    bool taken = OneOf(CurrentKey, MethodKeys);
    KitGotoXY(MethodKeyColumn, MethodRow);
    KitWriteChar(' ');
    KitGotoXY(MethodKeyColumn, MethodRow);
    if (taken) return CurrentKey;
  }
}

KeyCode AskConfirmation() {
  do {
    KitGotoXY(1, ConfirmRow);
    KitWrite("Do you want to accept this entry? (Y/N) ");
    WaitForKey(CurrentKey);
    KitWriteChar(CurrentKey);
  } while (!OneOf(CurrentKey, ConfirmKeys));
  return CurrentKey;
}

// The memo is appended first and the record names the block it really went to
// (AppendRecordAndMemo); the block read from the header here is the first guess.
void SaveNewRecord() {
  CurrentRecordState& r = CurrentRecord;
  if (!IsOk(Memo->ReadHeader())) return;
  TextAssign(r.MemoBlockText, storage::BlockTextView(storage::MakeBlockText(Memo->NextFreeBlock())),
             MemoFieldLength);
  TextAssign(r.MemoFieldValue, TextView(r.MemoBlockText), MemoFieldLength);
  PutFields();
  if (!IsOk(r.LastStatus)) return;
  AppendRecordAndMemo();
  if (!IsOk(r.LastStatus)) return;
  KitWrite(". Success! Record Count is now ");
  KitWriteNumber(Table->Count(), 0);
  KitWrite(".");
  KitDelay(SuccessPause);
}

}  // namespace

void EnterFunction(storage::FileSystem& files) {
  CurrentRecordState& r = CurrentRecord;
  // Another station may have appended records since this one last looked; a count that
  // cannot be read again leaves the one held.
  static_cast<void>(Table->RefreshRecordCount());
  WriteHeader();
  ClearRecordTexts();
  ClearFieldValues();
  r.MemoLine.len = 0;
  ShortText model;

  KitGotoXY(1, 5);
  KitWrite("Model: ");
  LineField(model, ModelLength);
  if (InputAborted || model.len == 0) return;
  TextAssign(r.ModelValue, TextView(model), ModelLength);

  KeyCode method = AskMethod();
  if (method == KeyCodeEsc) return;
  if (method == 'I' || method == 'i') {
    if (!ImportMemoFile(files)) return;
  } else {
    ScreenEditorInput(true);
    TextAssign(ImportFileName, "a");
  }
  if (InputAborted || ImportFileName.len == 0) return;

  KeyCode answer = AskConfirmation();
  if (answer == 'Y' || answer == 'y') SaveNewRecord();
}
