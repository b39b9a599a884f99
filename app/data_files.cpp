// Opening and closing the two data files.
#include "app/data_files.h"

#include "console/screen_kit.h"
#include "functions/function_screen.h"
#include "storage/data_set_files.h"
#include "storage/qrk_layout.h"
#include "ui/error_panel.h"
#include "ui/messages.h"
#include "ui/title.h"

using storage::Status;

namespace {

constexpr int NoticeColumn = 25;
constexpr int NoticeRow = 5;
constexpr int FatalMessageColumn = 30;
constexpr int PackLineRow = 18;

void ShowNotice(const Session& session, std::string_view notice) {
  ShowTitle(*session.edition, session.attributes);
  KitGotoXY(NoticeColumn, NoticeRow);
  KitWrite(notice);
}

// The table, then (only when that succeeded) the memo file, both shared.
Status OpenTableAndMemo(Session& session) {
  storage::Result<storage::Table> table =
      storage::Table::Open(session.files, storage::DataTableName, storage::Sharing::Shared);
  if (!table) return table.status();
  session.table = std::move(*table);
  storage::Result<storage::MemoFile> memo =
      storage::MemoFile::Open(session.files, storage::DataMemoName, storage::Sharing::Shared);
  if (!memo) return memo.status();
  session.memo = std::move(*memo);
  return Status::Ok;
}

}  // namespace

void ShowOpeningFiles(const Session& session) {
  ShowNotice(session, " Please Wait - Opening Files ");
  KitPush();
}

bool OpenDataFiles(Session& session) {
  ShowOpeningFiles(session);
  // Joining the other stations comes first: a start-up waits there while one packs.
  Status status = StationStartUp(session);
  if (IsOk(status)) status = OpenTableAndMemo(session);
  // The record routines move whole 83-byte images: a table of another layout is refused
  // like a foreign file.
  if (IsOk(status) && !storage::HasQrkLayout(session.Table())) status = Status::NotTable;
  if (!IsOk(status)) {
    ShowErrorPanel({.fileName = storage::DataTableName,
                    .status = status,
                    .message = ProgramTerminating,
                    .messageColumn = FatalMessageColumn});
    return false;
  }
  return true;
}

void CloseDataFiles(Session& session) {
  ShowNotice(session, " Please Wait - Closing Files ");
  const Status tableStatus = session.Table().Close();
  // A table whose header could not be written back stays open: the program ends next,
  // and letting it go then is the last try.
  if (!session.Table().IsOpen()) session.table.reset();
  const Status memoStatus = session.Memo().Close();
  session.memo.reset();
  session.station.Leave();
  const Status status = storage::FirstFailure(tableStatus, memoStatus);
  if (!IsOk(status)) ShowFailure(status, {});
}

void DropDataFiles(Session& session) {
  session.table.reset();
  session.memo.reset();
  session.station.Leave();
}

Status StationStartUp(Session& session) {
  KitPush();  // the caller's "Please Wait" is seen while a pack elsewhere is awaited
  Status rc = session.station.Join(session.files, storage::DataTableName);
  if (rc == Status::PackUnfinished) {
    // The fatal panel shows the status; this line says what to do about it. The full
    // program finishes the pack before this point, so for it the pack could not be
    // finished and the recovery's own status is the one to show.
    KitGotoXY(FatalMessageColumn, PackLineRow);
    if (!IsOk(session.packRecovery)) {
      rc = session.packRecovery;
      KitWrite(PackNotFinished);
    } else {
      KitWrite(StartQrkToFinishPack);
    }
  }
  return rc;
}
