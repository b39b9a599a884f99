/*
 * Stores a new or an edited record through the record layer and turns a failure into the matching
 * panel. Both paths take the memo text from the session's memo buffer, so it must hold the text
 * for this record before the call. The result goes back to the caller unchanged, also after a
 * panel.
 */
#include "functions/stored_record.h"

#include "console/ending_signals.h"
#include "console/screen.h"
#include "functions/function_screen.h"
#include "storage/data_set_files.h"
#include "ui/error_panel.h"
#include "ui/messages.h"

namespace functions {

namespace {

// The changed-record panel: over the blanked rows 11 to 18, the first line of the error
// panel and two lines of text.
constexpr int ChangedFirstRow = 11;
constexpr int ChangedLastRow = 18;
constexpr int ChangedTextColumn = 26;
constexpr int ChangedMessageRow = 14;
constexpr int ChangedReasonRow = 16;
constexpr int ChangedRecordPause = 3500;  // ms

void ShowChangedRecordPanel(console::Screen& screen) {
  for (int row = ChangedFirstRow; row <= ChangedLastRow; ++row) {
    screen.GotoXY(1, row);
    // GotoXY starts each row afresh, so it does not matter where the cursor lands after the last
    // column.
    for (int i = 0; i < console::ScreenWidth; ++i) screen.WriteChar(' ');
  }
  ui::ShowPanelHeading(screen, storage::DataTableName);
  screen.GotoXY(ChangedTextColumn, ChangedMessageRow);
  screen.Write(ui::AppendNotPutIntoDbf);
  screen.GotoXY(ChangedTextColumn, ChangedReasonRow);
  screen.Write(ui::SomeoneChangedRecord);
  screen.Delay(ChangedRecordPause);
}

}  // namespace

storage::Result<storage::RecordNo> StoreNewRecord(Session& session, std::string_view model) {
  console::Screen& screen = session.screen;
  // The lambda limits the hold to the append: it is released on return, before a panel and its
  // pause can keep a waiting signal longer.
  record::AppendResult appended = [&] {
    // A signal that would end the program waits until the record is stored.
    const console::EndingSignalsHeld hold;
    return record::AppendNewRecord(session.Table(), session.Memo(), model, session.MemoBytes());
  }();
  if (!appended.number) {
    // failedStep is looked at only when there is no number; it picks the memo panel or the
    // table's.
    if (appended.failedStep == record::SaveStep::Memo) {
      ShowMemoFailure(screen, appended.number.status(), ui::AppendNotPutIntoDbf);
    } else {
      ShowFailure(screen, appended.number.status(), ui::AppendNotPutIntoDbf);
    }
  }
  return appended.number;
}

// shown has to be the record as the user saw it, since a fresher copy would hide another station's
// change.
record::SaveResult SaveShownEdit(Session& session, const record::Record& shown,
                                 std::string_view model) {
  console::Screen& screen = session.screen;
  const record::SaveResult saved = [&] {
    // A signal that would end the program waits until the edit is stored (or refused).
    const console::EndingSignalsHeld hold;
    return record::SaveEditedRecord(session.Table(), session.Memo(), shown, model,
                                    session.MemoBytes());
  }();
  switch (saved.outcome) {
    case record::SaveOutcome::Saved: break;
    case record::SaveOutcome::ChangedByAnotherStation: ShowChangedRecordPanel(screen); break;
    case record::SaveOutcome::Failed:
      // The step matters only for a failed save. Memo and Record give the same message, but
      // through different panels.
      switch (saved.step) {
        case record::SaveStep::Recheck:
          ShowFailure(screen, saved.status, ui::CantReGetRecord);
          break;
        case record::SaveStep::Memo:
          ShowMemoFailure(screen, saved.status, ui::WriteNotPutIntoDbf);
          break;
        case record::SaveStep::Record:
          ShowFailure(screen, saved.status, ui::WriteNotPutIntoDbf);
          break;
      }
      break;
  }
  return saved;
}

}  // namespace functions
