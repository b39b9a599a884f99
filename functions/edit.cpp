// The edit function: a record chosen by number, its model and memo changed and saved
// unless another station changed the record meanwhile, in which case the edit screen
// comes back with the record as it now is.
#include "functions/edit.h"

#include <string_view>

#include "console/screen.h"
#include "functions/function_screen.h"
#include "functions/number_prompt.h"
#include "functions/screen_editor.h"
#include "functions/shown_record.h"
#include "functions/stored_record.h"
#include "functions/user_functions.h"
#include "ui/keyboard.h"
#include "ui/line_field.h"
#include "ui/messages.h"

namespace functions {

namespace {

constexpr int NumberRow = 5;
constexpr int RangeRow = 6;
constexpr int OldRow = 7;
constexpr int AreaFirstRow = 8;
constexpr int AreaLastRow = 24;
constexpr int NewRow = 22;
constexpr int QuestionRow = 24;
constexpr int LineBlanks = 79;    // a row blanked but for its last column
constexpr int AcceptBlanks = 44;  // what the confirmation blanks of the memo question
constexpr int ShownMemoLines = 11;
constexpr int SuccessPause = 1500;
constexpr std::string_view Heading = "EDIT FUNCTION ";
constexpr std::string_view NumberPrompt = "Type Record Number to edit: ";
constexpr std::string_view NewLabel = " New:";
constexpr std::string_view MemoQuestion = "Do you want to edit the Memo field (Y/N) ";
constexpr std::string_view MoreShown = " detected, first 11 lines shown.";
constexpr std::string_view Saved = "   Success! Record edit saved.";

void WriteBlanks(console::Screen& screen, int count) {
  for (int i = 0; i < count; ++i) screen.WriteChar(' ');
}

// Writes the question at row 24 until the key is ESC, N or Y (either case); every key is
// echoed behind it. blanks: how much of the row is blanked first.
console::Key Ask(console::Screen& screen, std::string_view question, int blanks) {
  for (;;) {
    if (blanks > 0) {
      screen.GotoXY(1, QuestionRow);
      WriteBlanks(screen, blanks);
    }
    screen.GotoXY(1, QuestionRow);
    screen.Write(question);
    const console::Key key = ui::WaitForKey(screen);
    ui::EchoKey(screen, key);
    if (ui::IsOneOf(key, ui::YesNoKeys)) return key;
  }
}

}  // namespace

void ClearEditArea(console::Screen& screen) {
  screen.GotoXY(1, AreaFirstRow);
  for (int row = AreaFirstRow; row <= AreaLastRow; ++row) {
    WriteBlanks(screen, LineBlanks);
    screen.WriteLn();
  }
}

EditOutcome EditScreen(Session& session, storage::RecordNo n) {
  console::Screen& screen = session.screen;
  screen.GotoXY(1, OldRow);
  const storage::Result<record::Record> shown = ReadShownRecord(session, n);
  if (!shown) return EditOutcome::Failed;
  // A marked record is not offered: it is about to leave the table.
  if (shown->Mark() != record::RecordMark::Live) return EditOutcome::Refused;
  if (!IsOk(ReadShownMemo(session, *shown))) return EditOutcome::Failed;
  ShowOldRecord(session, *shown, ShownMemoLines, MoreShown);

  console::ShortText newModel;
  console::TextAssign(newModel, shown->Model());
  // Read again: the memo editor starts on the memo as it is stored now.
  if (!IsOk(ReadShownMemo(session, *shown))) return EditOutcome::Failed;

  for (;;) {
    screen.GotoXY(1, NewRow);
    ShowLabel(session, NewLabel);
    if (ui::LineField(screen, newModel, storage::ModelLength) == ui::FieldEnd::Aborted ||
        newModel.len == 0) {
      return EditOutcome::Aborted;
    }

    const console::Key memo = Ask(screen, MemoQuestion, 0);
    if (memo == console::Key::Esc) return EditOutcome::Aborted;
    if (ui::IsYes(memo)) {
      ClearEditArea(screen);
      ScreenEditorInput(session, false);
    }

    const console::Key accept = Ask(screen, ui::AcceptEntry, AcceptBlanks);
    if (accept == console::Key::Esc) return EditOutcome::Aborted;
    if (ui::IsYes(accept)) break;
  }

  switch (SaveShownEdit(session, *shown, console::TextView(newModel)).outcome) {
    case record::SaveOutcome::Saved: return EditOutcome::Saved;
    case record::SaveOutcome::ChangedByAnotherStation: return EditOutcome::NotSaved;
    case record::SaveOutcome::Failed: return EditOutcome::Failed;
  }
  return EditOutcome::Failed;
}

void EditFunction(Session& session) {
  console::Screen& screen = session.screen;
  RecountRecords(session);
  ShowFunctionScreen(session, Heading);
  console::ShortText number;

  for (;;) {
    const std::optional<storage::RecordNo> n =
        ChooseRecordNumber(screen, NumberPrompt, NumberRow, number, session.Table().Count());
    if (!n) return;
    EditOutcome outcome = EditScreen(session, *n);
    while (outcome == EditOutcome::NotSaved) {
      ClearEditArea(screen);
      outcome = EditScreen(session, *n);
    }
    if (outcome == EditOutcome::Aborted || outcome == EditOutcome::Failed) return;
    if (outcome == EditOutcome::Saved) {
      screen.Write(Saved);
      screen.Delay(SuccessPause);
      return;
    }
    // Refused: as an out-of-range number, with the refused text in the field again.
    screen.GotoXY(1, OldRow);
    WriteBlanks(screen, LineBlanks);
    screen.GotoXY(1, RangeRow);
    screen.Write(ui::OutOfRange);
    screen.Delay(RangePause);
  }
}

}  // namespace functions
