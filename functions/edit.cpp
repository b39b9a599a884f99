// The edit function: a record chosen by number, its model and memo changed and saved
// unless another station changed the record meanwhile, in which case the edit screen
// comes back with the record as it now is.
#include "functions/edit.h"

#include <string_view>

#include "console/screen_kit.h"
#include "record/current_record.h"
#include "record/memo_lines.h"
#include "functions/screen_editor.h"
#include "functions/number_prompt.h"
#include "record/record_save.h"
#include "functions/user_functions.h"
#include "ui/app_state.h"
#include "ui/keyboard.h"
#include "ui/line_field.h"
#include "ui/screen_helpers.h"
#include "storage/table.h"

namespace {

constexpr std::string_view Footer = " To exit press the <ESC> key...";
constexpr int NumberRow = 5;
constexpr int RangeRow = 6;
constexpr int OldRow = 7;
constexpr int NewRow = 22;
constexpr int QuestionRow = 24;
constexpr int ShownMemoLines = 11;
constexpr int RangePause = 700;
constexpr int SuccessPause = 1500;
constexpr std::string_view AnswerKeys = "\x1bNYny";

void WriteBlanks(int count) {
  for (int i = 0; i < count; ++i) KitWriteChar(' ');
}

// Writes the question at row 24 until the key is ESC, N or Y (either case); every key is
// echoed behind it. blanks: how much of the row is blanked first.
KeyCode Ask(std::string_view question, int blanks) {
  for (;;) {
    if (blanks > 0) {
      KitGotoXY(1, QuestionRow);
      WriteBlanks(blanks);
    }
    KitGotoXY(1, QuestionRow);
    KitWrite(question);
    WaitForKey(CurrentKey);
    KitWriteChar(CurrentKey);
    if (AnswerKeys.find(static_cast<char>(CurrentKey)) != std::string_view::npos) return CurrentKey;
  }
}

bool IsYes(KeyCode key) { return key == 'Y' || key == 'y'; }

// The number prompt until a number names a record; false when the user leaves it.
bool ChooseRecord(ShortText& number) {
  for (;;) {
    NumberAnswer answer = AskRecordNumber("Type Record Number to edit: ", NumberRow, number);
    if (answer != NumberAnswer::Refused) return answer == NumberAnswer::Accepted;
  }
}

// The stored model and the memo's first lines.
void ShowOldValues() {
  CurrentRecordState& r = CurrentRecord;
  RewindMemo();
  KitSetAttr(HighlightAttr);
  KitWrite(" Old:");
  KitSetAttr(NormalAttr);
  KitWrite(" ");
  KitWrite(TextView(r.ModelValue));
  KitWriteLn();
  KitWriteLn();
  for (int i = 1; i <= ShownMemoLines; ++i) {
    r.MemoLine.len = 0;
    ReadMemoLine();
    if (r.EndOfMemo) return;
    KitWrite(TextView(r.MemoLine));
    KitWriteLn();
  }
  KitWrite("More of memo");
  KitWriteNumber(static_cast<long long>(r.Number), 3);
  KitWrite(" detected, first 11 lines shown.");
  KitWriteLn();
}

}  // namespace

void ClearEditArea() {
  KitGotoXY(1, 8);
  for (int row = 8; row <= 24; ++row) {
    WriteBlanks(79);
    KitWriteLn();
  }
}

EditOutcome EditScreen() {
  CurrentRecordState& r = CurrentRecord;
  KitGotoXY(1, OldRow);
  ReadCurrentRecord();
  if (!IsOk(r.LastStatus)) return EditOutcome::Failed;
  // A marked record keeps the values of the record read before it in the working
  // texts; showing or saving those would give it another record's memo.
  if (r.DeletedFlag != 0) return EditOutcome::Refused;
  CopyFieldsToTexts();
  ReadMemo();
  if (!IsOk(r.LastStatus)) return EditOutcome::Failed;
  ShowOldValues();

  ShortText newModel = r.ModelValue;
  // Read again: the memo editor starts on the memo as it is stored now.
  ReadMemo();
  if (!IsOk(r.LastStatus)) return EditOutcome::Failed;

  for (;;) {
    KitGotoXY(1, NewRow);
    KitSetAttr(HighlightAttr);
    KitWrite(" New:");
    KitSetAttr(NormalAttr);
    KitWrite(" ");
    LineField(newModel, ModelLength);
    if (InputAborted || newModel.len == 0) return EditOutcome::Aborted;

    KeyCode memo = Ask("Do you want to edit the Memo field (Y/N) ", 0);
    if (memo == KeyCodeEsc) return EditOutcome::Aborted;
    if (IsYes(memo)) {
      ClearEditArea();
      ScreenEditorInput(false);
    }

    KeyCode accept = Ask("Do you want to accept this entry? (Y/N) ", 44);
    if (accept == KeyCodeEsc) return EditOutcome::Aborted;
    if (IsYes(accept)) break;
  }

  TextAssign(r.ModelValue, TextView(newModel), ModelLength);
  PutFields();
  if (!IsOk(r.LastStatus)) return EditOutcome::Failed;
  SaveEditedRecord();
  if (!IsOk(r.LastStatus)) return EditOutcome::Failed;
  return r.RecordUnchanged ? EditOutcome::Saved : EditOutcome::NotSaved;
}

void EditFunction() {
  // Records appended by other stations since the last count can be chosen too; a count
  // that cannot be read again leaves the one held.
  static_cast<void>(Table->RefreshRecordCount());
  ShowTitle();
  KitGotoXY(1, 3);
  KitWrite("EDIT FUNCTION ");
  KitWriteLn();
  KitGotoXY(1, 25);
  KitWrite(Footer);
  ShortText number;

  for (;;) {
    if (!ChooseRecord(number)) return;
    EditOutcome outcome = EditScreen();
    while (outcome == EditOutcome::NotSaved) {
      ClearEditArea();
      outcome = EditScreen();
    }
    if (outcome == EditOutcome::Aborted || outcome == EditOutcome::Failed) return;
    if (outcome == EditOutcome::Saved) {
      KitWrite("   Success! Record edit saved.");
      KitDelay(SuccessPause);
      return;
    }
    // Refused: as an out-of-range number, with the refused text in the field again.
    KitGotoXY(1, OldRow);
    WriteBlanks(79);
    KitGotoXY(1, RangeRow);
    KitWrite("Record Number out of range.");
    KitDelay(RangePause);
  }
}
