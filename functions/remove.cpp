// RemoveFunction: the removal screen, the confirmation, the mark and the pack. The pack
// runs only with the only access to both files (storage/station.h): while another
// station has them open nothing is marked or packed.
#include <optional>

#include "console/ending_signals.h"
#include "console/screen.h"
#include "functions/function_screen.h"
#include "functions/number_prompt.h"
#include "functions/shown_record.h"
#include "functions/user_functions.h"
#include "pack/pack.h"
#include "storage/data_set_files.h"
#include "storage/station.h"
#include "ui/keyboard.h"
#include "ui/messages.h"

namespace functions {

using storage::Status;

namespace {

constexpr int NumberRow = 5;
constexpr int QuestionRow = 24;
constexpr int RemovePanelRow = 18;
constexpr int MemoLinesShown = 20;
constexpr int SuccessPause = 1500;
constexpr std::string_view Heading = "REMOVAL FUNCTION ";
constexpr std::string_view NumberPrompt = "Type Record Number to remove: ";
constexpr std::string_view Question = "Are you sure you want to remove this record? ";
constexpr std::string_view InProgress = " ....deletion in progress! ";
constexpr std::string_view MoreShown = " detected, first 20 lines shown.";
constexpr std::string_view Removed = "Success! Record marked, removed, repacked.";

void RemovePanel(console::Screen& screen, Status status, std::string_view message,
                 std::string_view fileName = storage::DataTableName) {
  ShowFailure(screen, status, message, RemovePanelRow, ui::HeadingFileError, fileName);
}

// The panel of the pack step that failed, naming the file the step worked on.
void ShowPackFailure(console::Screen& screen, const pack::PackFailure& failure) {
  using pack::PackStep;
  // Whichever step it stopped: the pack was undone, and memory is what to free.
  if (failure.status == Status::InsufficientMemory) {
    RemovePanel(screen, failure.status, ui::NotEnoughMemoryToRemove,
                failure.fileName.empty() ? storage::DataTableName : failure.fileName);
    return;
  }
  switch (failure.step) {
    case PackStep::Buffers:
    case PackStep::NameInTheWay:
    case PackStep::MakeFiles:
      RemovePanel(screen, failure.status, ui::NotMarkedForRemoval, failure.fileName);
      break;
    case PackStep::MarkRecord: RemovePanel(screen, failure.status, ui::NotMarkedForRemoval); break;
    case PackStep::ReadHeader:
    case PackStep::RecordMark: ShowFailure(screen, failure.status, ui::CantGetRecord); break;
    case PackStep::ReadMemo: ShowMemoFailure(screen, failure.status, ui::CantGetRecord); break;
    case PackStep::ReadRecord:
      ShowFailure(screen, failure.status, ui::CantGetRecord);
      // Every record read shows its number, also one whose read failed (after its panel).
      ShowRecordNumber(screen, failure.record);
      break;
    case PackStep::WriteHeader:
    case PackStep::AddRecord:
    case PackStep::CompleteTable:
    case PackStep::Commit:
      ShowFailure(screen, failure.status, ui::WriteNotPutIntoDbf, ui::PanelTopRow,
                  ui::HeadingFileError, storage::PackScratchName);
      break;
    case PackStep::AppendMemo:
    case PackStep::SyncMemo:
      ShowFailure(screen, failure.status, ui::NotPutIntoDbt, ui::PanelTopRow,
                  ui::HeadingMemoFileError, storage::PackTempMemoName);
      break;
  }
}

// A committed pack whose last steps failed: the records are gone from the packed table,
// but the files are not in place yet (the next start puts them there).
void ShowUnfinishedPack(console::Screen& screen, const pack::UnfinishedPack& unfinished) {
  // Every file but the tables belongs to the memo swap.
  const bool memo = unfinished.fileName != storage::DataTableName &&
                    unfinished.fileName != storage::PackCommitName;
  ShowFailure(screen, unfinished.status, memo ? ui::NotPutIntoDbt : ui::WriteNotPutIntoDbf,
              ui::PanelTopRow, ui::HeadingFileError, unfinished.fileName);
}

struct Removal {
  bool packed;     // the record is gone, both files packed
  bool keepMutex;  // other stations must stay out until this process ends
};

// Marks the chosen record and packs, with the pack access held (the pack marks it once it
// has made its files, and takes the mark back when it fails before its commit).
Removal MarkAndPack(Session& session, storage::RecordNo n) {
  console::Screen& screen = session.screen;
  // Counted again under the access: records other stations appended are packed too.
  RecountRecords(session);
  storage::Table& table = session.Table();
  // A signal that would end the program waits while the files change: the pack
  // finishes (or undoes itself) before the program ends.
  std::optional<console::EndingSignalsHeld> hold(std::in_place);
  const pack::EarlierPack earlier = pack::FinishEarlierPack(session.files, table);
  if (!earlier.ready) {
    hold.reset();
    if (earlier.failure) ShowPackFailure(screen, *earlier.failure);
    if (earlier.unfinished) ShowUnfinishedPack(screen, *earlier.unfinished);
    return {.packed = false, .keepMutex = earlier.keepMutex};
  }
  const pack::PackResult packed =
      pack::PackDataFiles(session.files, table, session.Memo(), session.MemoBytes(), n);
  hold.reset();
  // Every record read shows its number at the top right: the last one the pack read
  // stands there, as the panel of a failed step is shown.
  if (packed.lastRead > 0) ShowRecordNumber(screen, packed.lastRead);
  if (packed.failure) ShowPackFailure(screen, *packed.failure);
  if (packed.unfinished) ShowUnfinishedPack(screen, *packed.unfinished);
  return {.packed = packed.finished, .keepMutex = packed.keepMutex};
}

}  // namespace

void RemoveFunction(Session& session) {
  console::Screen& screen = session.screen;
  RecountRecords(session);
  ShowFunctionScreen(session, Heading);
  console::ShortText number;
  const std::optional<storage::RecordNo> n =
      ChooseRecordNumber(screen, NumberPrompt, NumberRow, number, session.Table().Count());
  if (!n) return;

  screen.WriteLn();
  // A record that cannot be read is not offered for removal: what would be shown is not
  // that record (its panel was shown).
  const std::optional<record::Record> chosen = ReadRecordAsStored(session, *n);
  if (!chosen) return;
  if (ShowOldRecord(session, *chosen, MemoLinesShown, MoreShown)) screen.WriteLn();

  screen.GotoXY(1, QuestionRow);
  screen.Write(Question);
  const console::Key answer = ui::WaitForKey(screen);
  ui::EchoKey(screen, answer);
  if (!ui::IsYes(answer)) return;
  screen.Write(InProgress);
  screen.Push();  // seen while the access is awaited (a pack of another station)

  Removal removal{};
  {
    storage::PackAccess access(session.station);
    if (!access) {
      const Status refused = access.status();
      RemovePanel(
          screen, refused,
          refused == Status::LockViolation ? ui::FilesOpenElsewhere : ui::NotMarkedForRemoval);
      return;
    }
    removal = MarkAndPack(session, *n);
    if (removal.keepMutex) access.KeepMutex();
  }
  if (!removal.packed) return;
  screen.GotoXY(1, console::ScreenHeight);
  screen.Write(Removed);
  screen.Delay(SuccessPause);
}

}  // namespace functions
