#include "functions/stored_record.h"

#include "console/ending_signals.h"
#include "console/screen_kit.h"
#include "functions/function_screen.h"
#include "storage/data_set_files.h"
#include "ui/error_panel.h"
#include "ui/messages.h"

namespace {

// The changed-record panel: over the blanked rows 11 to 18, the first line of the error
// panel and two lines of text.
constexpr int ChangedFirstRow = 11;
constexpr int ChangedLastRow = 18;
constexpr int ChangedTextColumn = 26;
constexpr int ChangedMessageRow = 14;
constexpr int ChangedReasonRow = 16;
constexpr int ChangedRecordPause = 3500;  // ms

void ShowChangedRecordPanel() {
  for (int row = ChangedFirstRow; row <= ChangedLastRow; ++row) {
    KitGotoXY(1, row);
    for (int i = 0; i < ScreenWidth; ++i) KitWriteChar(' ');
  }
  ShowPanelHeading(storage::DataTableName);
  KitGotoXY(ChangedTextColumn, ChangedMessageRow);
  KitWrite(AppendNotPutIntoDbf);
  KitGotoXY(ChangedTextColumn, ChangedReasonRow);
  KitWrite(SomeoneChangedRecord);
  KitDelay(ChangedRecordPause);
}

}  // namespace

storage::Result<storage::RecordNo> StoreNewRecord(Session& session, std::string_view model) {
  record::AppendResult appended = [&] {
    // A signal that would end the program waits until the record is stored.
    const EndingSignalsHeld hold;
    return record::AppendNewRecord(session.Table(), session.Memo(), model, session.MemoBytes());
  }();
  if (!appended.number) {
    if (appended.failedStep == record::SaveStep::Memo) {
      ShowMemoFailure(appended.number.status(), AppendNotPutIntoDbf);
    } else {
      ShowFailure(appended.number.status(), AppendNotPutIntoDbf);
    }
  }
  return appended.number;
}

record::SaveResult SaveShownEdit(Session& session, const record::Record& shown,
                                 std::string_view model) {
  const record::SaveResult saved = [&] {
    // A signal that would end the program waits until the edit is stored (or refused).
    const EndingSignalsHeld hold;
    return record::SaveEditedRecord(session.Table(), session.Memo(), shown, model,
                                    session.MemoBytes());
  }();
  switch (saved.outcome) {
    case record::SaveOutcome::Saved: break;
    case record::SaveOutcome::ChangedByAnotherStation: ShowChangedRecordPanel(); break;
    case record::SaveOutcome::Failed:
      switch (saved.step) {
        case record::SaveStep::Recheck: ShowFailure(saved.status, CantReGetRecord); break;
        case record::SaveStep::Memo: ShowMemoFailure(saved.status, WriteNotPutIntoDbf); break;
        case record::SaveStep::Record: ShowFailure(saved.status, WriteNotPutIntoDbf); break;
      }
      break;
  }
  return saved;
}
