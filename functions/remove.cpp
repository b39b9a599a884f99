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

using storage::Status;

namespace {

constexpr std::string_view Footer = " To exit press the <ESC> key...";
constexpr std::string_view NumberPrompt = "Type Record Number to remove: ";
constexpr std::string_view Question = "Are you sure you want to remove this record? ";
constexpr std::string_view NotMarked = "Record not marked yet for removal !";
// Shown with the lock violation when another station holds the presence lock: the user
// learns that nothing happened and why, and so what to do (close the other programs).
constexpr std::string_view OpenElsewhere = "Not removed: files open at another station !";
constexpr int RemovePanelRow = 18;
constexpr int MemoLinesShown = 20;
constexpr int SuccessPause = 1500;

void RemovePanel(Status status, std::string_view message) {
  CurrentRecord.LastStatus = status;
  ErrorPanel(StatusCode(status), message, {}, RemovePanelRow);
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
bool MarkAndPack(storage::FileSystem& files, bool& keepMutex) {
  keepMutex = false;
  // Counted again under the access: records other stations appended are packed too. A
  // count that cannot be read again leaves the one held.
  static_cast<void>(Table->RefreshRecordCount());
  if (!FinishEarlierPack(files, keepMutex)) return false;
  const Status marked = Table->MarkDeleted(CurrentRecord.Number);
  if (!IsOk(marked)) {
    RemovePanel(marked, NotMarked);
    return false;
  }
  return PackDataFiles(files, keepMutex);
}

}  // namespace

void RemoveFunction(storage::FileSystem& files) {
  // Records appended by other stations since the last count can be chosen too; a count
  // that cannot be read again leaves the one held.
  static_cast<void>(Table->RefreshRecordCount());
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

  bool packed = false;
  {
    storage::PackAccess access(storage::ThisStation);
    if (!access) {
      const Status refused = access.status();
      RemovePanel(refused, refused == Status::LockViolation ? OpenElsewhere : NotMarked);
      return;
    }
    bool keepMutex = false;
    packed = MarkAndPack(files, keepMutex);
    if (keepMutex) access.KeepMutex();
  }
  if (!packed) return;
  KitGotoXY(1, 25);
  KitWrite("Success! Record marked, removed, repacked.");
  KitDelay(SuccessPause);
}
