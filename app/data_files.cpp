// Opening and closing the two data files.
#include "app/data_files.h"

#include <string>

#include "console/screen.h"
#include "functions/function_screen.h"
#include "pack/pack.h"
#include "storage/data_set_files.h"
#include "storage/journal.h"
#include "storage/qrk_layout.h"
#include "ui/error_panel.h"
#include "ui/messages.h"
#include "ui/path_text.h"
#include "ui/title.h"

namespace app {

using storage::Status;

namespace {

constexpr int NoticeColumn = 25;
constexpr int NoticeRow = 5;
constexpr int FatalMessageColumn = 30;
constexpr int CauseRow = 18;
constexpr int PackLeftRows = 3;  // what ShowPackLeft writes from CauseRow on

void ShowNotice(const functions::Session& session, std::string_view notice) {
  console::Screen& screen = session.screen;
  ui::ShowTitle(screen, *session.edition, session.attributes);
  screen.GotoXY(NoticeColumn, NoticeRow);
  screen.Write(notice);
}

// A failed step of the start-up and the file it failed on.
struct StartFailure {
  Status status = Status::Ok;
  std::string_view fileName = storage::DataTableName;
};

// The table, then (only when that succeeded) the memo file, both shared; for an edition
// that only reads, opened for reading with shared locks.
StartFailure OpenTableAndMemo(functions::Session& session) {
  const bool readOnly = session.edition->readOnly;
  storage::Result<storage::Table> table =
      readOnly
          ? storage::Table::OpenSharedForReading(session.files, storage::DataTableName)
          : storage::Table::Open(session.files, storage::DataTableName, storage::Sharing::Shared);
  if (!table) return {table.status(), storage::DataTableName};
  session.table = std::move(*table);
  storage::Result<storage::MemoFile> memo =
      readOnly
          ? storage::MemoFile::OpenSharedForReading(session.files, storage::DataMemoName)
          : storage::MemoFile::Open(session.files, storage::DataMemoName, storage::Sharing::Shared);
  if (!memo) return {memo.status(), storage::DataMemoName};
  session.memo = std::move(*memo);
  return {};
}

// A data set this user may read: the full program is refused by its files, the find-only
// one would take them.
bool ReadableDataSet(functions::Session& session) {
  return !session.edition->readOnly &&
         session.files.Open(storage::DataTableName, storage::Access::ReadOnly).ok() &&
         session.files.Open(storage::DataMemoName, storage::Access::ReadOnly).ok();
}

// What the fatal panel's status means and what to do; empty when there are no few words
// for it (the number is all there is to say).
std::string_view CauseOf(functions::Session& session, Status status) {
  switch (status) {
    case Status::FileNotFound:
    case Status::PathNotFound: return ui::CauseFileNotFound;
    case Status::AccessDenied:
      return ReadableDataSet(session) ? ui::CauseReadOnly : ui::CauseAccessDenied;
    case Status::NotTable: return ui::CauseNotTable;
    case Status::PackUnfinished: return ui::CausePackUnfinished;
    case Status::JournalPending: return ui::CauseJournalPending;
    case Status::JournalForeign: return ui::CauseJournalForeign;
    case Status::SymbolicLink: return ui::CauseSymbolicLink;
    default: return {};
  }
}

// "Data directory: " and its path at column 30 of row, or further left for a long one;
// a path too long for the row shows its end behind "...".
void ShowDataDirectory(console::Screen& screen, const storage::FileSystem& files, int row) {
  const std::string path = files.DataDirectoryName();
  if (path.empty()) return;
  const ui::ShownPath shown =
      ui::PathInRoom(path, console::ScreenWidth - ui::DataDirectoryLabel.size());
  screen.GotoXY(
      console::ColumnFitting(FatalMessageColumn, ui::DataDirectoryLabel.size() + shown.Size()),
      row);
  screen.Write(ui::DataDirectoryLabel);
  screen.Write(shown.cut);
  screen.Write(shown.tail);
}

// Below the panel of a pack the recovery could not finish: it, the files it left, and
// where to learn which may go.
void ShowPackLeft(console::Screen& screen, const storage::FileSystem& files) {
  screen.GotoXY(FatalMessageColumn, CauseRow);
  screen.Write(ui::PackNotFinished);
  screen.GotoXY(FatalMessageColumn, CauseRow + 1);
  screen.Write(ui::PackFilesLeft);
  std::string_view separator = " ";
  for (std::string_view name :
       {storage::PackCommitName, storage::PackTempMemoName, storage::PackScratchName}) {
    if (!files.Exists(name)) continue;
    screen.Write(separator);
    screen.Write(name);
    separator = ", ";
  }
  screen.GotoXY(FatalMessageColumn, CauseRow + 2);
  screen.Write(ui::PackFilesAdvice);
}

// A save a power cut left unfinished: the full program finished it before this (or says
// why it could not); the find-only one cannot, and does not open files that still wait for
// it (its station holds a pack off while it looks).
StartFailure CutOffSave(functions::Session& session) {
  if (!session.edition->readOnly) return {session.journalRecovery, storage::DataJournalName};
  const storage::Result<storage::JournalState> state =
      storage::LookAtJournal(session.files, storage::DataTableName);
  if (!state) return {state.status(), storage::DataJournalName};
  if (*state == storage::JournalState::Pending) {
    return {Status::JournalPending, storage::DataJournalName};
  }
  return {};
}

}  // namespace

void ShowOpeningFiles(const functions::Session& session) {
  console::Screen& screen = session.screen;
  ShowNotice(session, " Please Wait - Opening Files ");
  screen.Push();
}

bool OpenDataFiles(functions::Session& session) {
  console::Screen& screen = session.screen;
  ShowOpeningFiles(session);
  // Joining the other stations comes first: a start-up waits there while one packs.
  StartFailure failure{.status = StationStartUp(session)};
  if (IsOk(failure.status)) failure = CutOffSave(session);
  if (IsOk(failure.status)) failure = OpenTableAndMemo(session);
  // The record routines move whole 83-byte images: a table of another layout is refused
  // like a foreign file.
  if (IsOk(failure.status) && !storage::HasQrkLayout(session.Table())) {
    failure = {Status::NotTable, storage::DataTableName};
  }
  if (IsOk(failure.status)) return true;
  // The full program finishes a cut-off pack before this point: when one is still there,
  // its recovery failed, and the recovery's status and file are the ones to show.
  const pack::Recovery& recovery = session.packRecovery;
  const bool packLeft = failure.status == Status::PackUnfinished && !IsOk(recovery.status);
  if (packLeft) failure = {recovery.status, recovery.fileName};
  // Otherwise the program does not finish packs: the file that stops it is the pack's.
  if (failure.status == Status::PackUnfinished) failure.fileName = storage::PackCommitName;
  // The engines' opens refuse a journal of another user (storage/journal.h): it is the
  // journal's name that stops the start-up.
  if (failure.status == Status::JournalForeign) failure.fileName = storage::DataJournalName;
  ui::ShowErrorPanel(screen, {.fileName = failure.fileName,
                              .status = failure.status,
                              .message = ui::ProgramTerminating,
                              .messageColumn = FatalMessageColumn});
  // Then where the files were looked for, one row apart from the words above it.
  int directoryRow = CauseRow;
  if (packLeft) {
    ShowPackLeft(screen, session.files);
    directoryRow = CauseRow + PackLeftRows + 1;
  } else if (const std::string_view cause = CauseOf(session, failure.status); !cause.empty()) {
    screen.GotoXY(FatalMessageColumn, CauseRow);
    screen.Write(cause);
    directoryRow = CauseRow + 2;
  }
  ShowDataDirectory(screen, session.files, directoryRow);
  return false;
}

void CloseDataFiles(functions::Session& session) {
  console::Screen& screen = session.screen;
  ShowNotice(session, " Please Wait - Closing Files ");
  const Status tableStatus = session.Table().Close();
  // A table whose header could not be written back stays open: the program ends next,
  // and letting it go then is the last try.
  if (!session.Table().IsOpen()) session.table.reset();
  const Status memoStatus = session.Memo().Close();
  session.memo.reset();
  session.station.Leave();
  if (!IsOk(tableStatus)) {
    functions::ShowFailure(screen, tableStatus, {});
  } else if (!IsOk(memoStatus)) {
    functions::ShowMemoFailure(screen, memoStatus, {});
  }
}

void DropDataFiles(functions::Session& session) {
  session.table.reset();
  session.memo.reset();
  session.station.Leave();
}

Status StationStartUp(functions::Session& session) {
  console::Screen& screen = session.screen;
  screen.Push();  // the caller's "Please Wait" is seen while a pack elsewhere is awaited
  return session.station.Join(
      session.files, storage::DataTableName,
      session.edition->readOnly ? storage::Access::ReadOnly : storage::Access::ReadWrite);
}

}  // namespace app
