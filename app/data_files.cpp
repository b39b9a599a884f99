// Opening and closing the two data files.
#include "app/data_files.h"

#include "console/screen_kit.h"
#include "storage/memo.h"
#include "storage/station.h"
#include "ui/app_state.h"
#include "ui/screen_helpers.h"
#include "storage/table.h"

namespace {

constexpr int FatalMessageColumn = 30;

bool FieldFits(std::string_view name, char type, uint16_t length, uint16_t offset) {
  FieldInfo info{};
  if (FindField(*Table, name, info) != StatusOk) return false;
  return info.type == type && info.length == length && info.offset == offset;
}

}  // namespace

EngineStatus CheckRecordLayout() {
  // The record functions move whole 83-byte images; a table of another shape would make
  // them read and write past those images, so it is refused like a foreign file.
  if (TableRecordLength(*Table) != 83) return StatusNotTable;
  if (!FieldFits("MODEL", 'C', 72, 1)) return StatusNotTable;
  if (!FieldFits("MEMOFLD", 'M', 10, 73)) return StatusNotTable;
  return StatusOk;
}

void ShowOpeningFiles() {
  ShowTitle();
  KitGotoXY(25, 5);
  KitWrite(" Please Wait - Opening Files ");
  KitPush();
}

bool OpenDataFiles() {
  ShowOpeningFiles();
  TextAssign(TableFileName, "QRK.DBF", 12);
  TextAssign(MemoFileName, "QRK.DBT", 12);

  // Joining the other stations comes first: a start-up waits there while one packs.
  EngineStatus status = StationStartUp();
  if (status == StatusOk) status = OpenTable(TextView(TableFileName), OpenShared, Table);
  if (status == StatusOk) status = OpenMemoFile(TextView(MemoFileName), OpenShared, Memo);
  if (status == StatusOk) status = CheckRecordLayout();
  if (status != StatusOk) {
    ErrorPanel(status, " Program terminating.", {}, PanelTopRow, FatalMessageColumn);
    return false;
  }
  return true;
}

void CloseDataFiles() {
  ShowTitle();
  KitGotoXY(25, 5);
  KitWrite(" Please Wait - Closing Files ");
  EngineStatus status = CloseTable(Table);
  EngineStatus memoStatus = CloseMemoFile(Memo);
  StationShutDown();
  if (status == StatusOk) status = memoStatus;
  if (status != StatusOk) {
    ErrorPanel(status, {});
    KitDelay(ErrorPanelPause);
  }
}

EngineStatus StationStartUp() {
  KitPush();  // the caller's "Please Wait" is seen while a pack elsewhere is awaited
  EngineStatus rc = JoinStations(ThisStation, PackTableFileName);
  if (rc == StatusPackUnfinished) {
    // The fatal panel shows the status; this line says what to do about it. The full
    // program finishes the pack before this point, so for it the pack could not be
    // finished and the recovery's own status is the one to show.
    KitGotoXY(30, 18);
    if (PackRecoveryStatus != StatusOk) {
      rc = PackRecoveryStatus;
      KitWrite("The interrupted pack could not be finished.");
    } else {
      KitWrite("Start QRK to finish an interrupted pack.");
    }
  }
  return rc;
}

void StationShutDown() { LeaveStations(ThisStation); }
