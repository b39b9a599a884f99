// Opening and closing the two data files.
#include "app/data_files.h"

#include <cassert>

#include "console/screen_kit.h"
#include "storage/data_set_files.h"
#include "storage/memo_file.h"
#include "storage/station.h"
#include "storage/table.h"
#include "ui/app_state.h"
#include "ui/screen_helpers.h"

using storage::Status;

namespace {

constexpr int FatalMessageColumn = 30;

bool HasQrkLayout(const storage::Table& table) {
  const auto fits = [&table](std::string_view name, char type, int length, int offset) {
    const storage::Result<storage::FieldInfo> field = table.FindField(name);
    return field && field->type == type && field->length == length && field->offset == offset;
  };
  return table.RecordLength() == storage::QrkRecordLength &&
         fits(storage::ModelFieldName, 'C', storage::ModelLength, storage::ModelOffset) &&
         fits(storage::MemoFieldName, 'M', storage::MemoFieldLength, storage::MemoFieldOffset);
}

}  // namespace

Status CheckRecordLayout() {
  // The record functions move whole 83-byte images; a table of another shape would make
  // them read and write past those images, so it is refused like a foreign file.
  return HasQrkLayout(*Table) ? Status::Ok : Status::NotTable;
}

void ShowOpeningFiles() {
  ShowTitle();
  KitGotoXY(25, 5);
  KitWrite(" Please Wait - Opening Files ");
  KitPush();
}

// The table, then (only when that succeeded) the memo file, both shared.
Status OpenTableAndMemo(storage::FileSystem& files) {
  storage::Result<storage::Table> table =
      storage::Table::Open(files, TextView(TableFileName), storage::Sharing::Shared);
  if (!table) return table.status();
  Table = std::move(*table);
  storage::Result<storage::MemoFile> memo =
      storage::MemoFile::Open(files, TextView(MemoFileName), storage::Sharing::Shared);
  if (!memo) return memo.status();
  Memo = std::move(*memo);
  return Status::Ok;
}

bool OpenDataFiles(storage::FileSystem& files) {
  ShowOpeningFiles();
  TextAssign(TableFileName, storage::DataTableName, 12);
  TextAssign(MemoFileName, storage::DataMemoName, 12);

  // Joining the other stations comes first: a start-up waits there while one packs.
  Status status = StationStartUp(files);
  if (IsOk(status)) status = OpenTableAndMemo(files);
  if (IsOk(status)) status = CheckRecordLayout();
  if (!IsOk(status)) {
    ErrorPanel(StatusCode(status), " Program terminating.", {}, PanelTopRow, FatalMessageColumn);
    return false;
  }
  return true;
}

void CloseDataFiles() {
  ShowTitle();
  KitGotoXY(25, 5);
  KitWrite(" Please Wait - Closing Files ");
  assert(Table.has_value() && Memo.has_value());
  const Status tableStatus = Table->Close();
  // A table whose header could not be written back stays open: the program ends next,
  // and letting it go then is the last try.
  if (!Table->IsOpen()) Table.reset();
  const Status memoStatus = Memo->Close();
  Memo.reset();
  StationShutDown();
  const Status status = storage::FirstFailure(tableStatus, memoStatus);
  if (!IsOk(status)) {
    ErrorPanel(StatusCode(status), {});
    KitDelay(ErrorPanelPause);
  }
}

void DropDataFiles() {
  Table.reset();
  Memo.reset();
  StationShutDown();
}

Status StationStartUp(storage::FileSystem& files) {
  KitPush();  // the caller's "Please Wait" is seen while a pack elsewhere is awaited
  Status rc = storage::ThisStation.Join(files, storage::DataTableName);
  if (rc == Status::PackUnfinished) {
    // The fatal panel shows the status; this line says what to do about it. The full
    // program finishes the pack before this point, so for it the pack could not be
    // finished and the recovery's own status is the one to show.
    KitGotoXY(30, 18);
    if (!IsOk(storage::PackRecoveryStatus)) {
      rc = storage::PackRecoveryStatus;
      KitWrite("The interrupted pack could not be finished.");
    } else {
      KitWrite("Start QRK to finish an interrupted pack.");
    }
  }
  return rc;
}

void StationShutDown() { storage::ThisStation.Leave(); }
