// RemoveFunction: the removal screen, the confirmation, the mark and the pack. The pack
// runs only with the only access to both files (storage/station.h): while another
// station has them open nothing is marked or packed.
#include "console/screen_kit.h"
#include "record/current_record.h"
#include "pack/pack.h"
#include "storage/station.h"
#include "functions/print.h"
#include "functions/number_prompt.h"
#include "functions/user_functions.h"
#include "ui/app_state.h"
#include "ui/keyboard.h"
#include "ui/screen_helpers.h"
#include "storage/table.h"

namespace {

constexpr std::string_view Footer = " To exit press the <ESC> key...";
constexpr std::string_view NumberPrompt = "Type Record Number to remove: ";
constexpr std::string_view Question = "Are you sure you want to remove this record? ";
constexpr std::string_view NotMarked = "Record not marked yet for removal !";
// Shown with DOS 33 (lock violation) when another station holds the presence lock: the
// user learns that nothing happened and why, and so what to do (close the other programs).
constexpr std::string_view OpenElsewhere = "Not removed: files open at another station !";
constexpr int RemovePanelRow = 18;
constexpr int MemoLinesShown = 20;
constexpr int SuccessPause = 1500;

void RemovePanel(EngineStatus status, std::string_view message) {
  CurrentRecord.LastStatus = status;
  ErrorPanel(status, message, {}, RemovePanelRow);
  KitDelay(ErrorPanelPause);
}

// The number prompt until a record is chosen; false when the user gave up.
bool ChooseRecord() {
  ShortText number;
  for (;;) {
    NumberAnswer answer = AskRecordNumber(NumberPrompt, 5, number);
    if (answer != NumberAnswer::Refused) return answer == NumberAnswer::Accepted;
  }
}

// " Old:" with the stored model, then up to 20 memo lines.
void ShowChosenRecord() {
  CurrentRecordState& r = CurrentRecord;
  KitSetAttr(HighlightAttr);
  KitWrite(" Old:");
  KitSetAttr(NormalAttr);
  KitWrite(" ");
  KitWrite(TextView(r.ModelValue));
  KitWriteLn();
  KitWriteLn();
  for (int i = 0; i < MemoLinesShown; ++i) {
    r.MemoLine.len = 0;
    ReadMemoLine();
    if (r.EndOfMemo) break;
    KitWrite(TextView(r.MemoLine));
    KitWriteLn();
  }
  if (!r.EndOfMemo) {
    KitWrite("More of memo");
    KitWriteNumber(static_cast<long long>(r.Number), 3);
    KitWrite(" detected, first 20 lines shown.");
    KitWriteLn();
    KitWriteLn();
  }
}

// Marks the chosen record and packs, with the pack access held.
bool MarkAndPack(bool& keepMutex) {
  keepMutex = false;
  // Counted again under the access: records other stations appended are packed too.
  RefreshRecordCount(*Table);
  if (!FinishEarlierPack(keepMutex)) return false;
  EngineStatus rc = MarkDeleted(*Table, CurrentRecord.Number);
  if (rc != StatusOk) {
    RemovePanel(rc, NotMarked);
    return false;
  }
  return PackDataFiles(keepMutex);
}

}  // namespace

void RemoveFunction() {
  // Records appended by other stations since the last count can be chosen too.
  RefreshRecordCount(*Table);
  ShowTitle();
  KitGotoXY(1, 3);
  KitWrite("REMOVAL FUNCTION ");
  KitWriteLn();
  KitGotoXY(1, 25);
  KitWrite(Footer);
  if (!ChooseRecord()) return;

  KitWriteLn();
  // A record that cannot be read is not offered for removal: what would be shown is not
  // that record (its panel was shown).
  if (!ReadRecordAsStored()) return;
  ShowChosenRecord();

  KitGotoXY(1, 24);
  KitWrite(Question);
  WaitForKey(CurrentKey);
  KitWriteChar(CurrentKey);
  if (CurrentKey != 'Y' && CurrentKey != 'y') return;
  KitWrite(" ....deletion in progress! ");
  KitPush();  // seen while the access is awaited (a pack of another station)

  EngineStatus rc = TakePackAccess(ThisStation);
  if (rc != StatusOk) {
    RemovePanel(rc, rc == StatusLockViolation ? OpenElsewhere : NotMarked);
    return;
  }
  bool keepMutex = false;
  const bool packed = MarkAndPack(keepMutex);
  ReturnPackAccess(ThisStation, keepMutex);
  if (!packed) return;
  KitGotoXY(1, 25);
  KitWrite("Success! Record marked, removed, repacked.");
  KitDelay(SuccessPause);
}
