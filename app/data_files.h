// Opening and closing the two data files with their panels.
#pragma once
#include "storage/engine_status.h"

// The record image every record function works on: 83 bytes, MODEL (C, 72) at offset 1
// and MEMOFLD (M, 10) at offset 73. 0 when the open table has that layout, 501 otherwise.
EngineStatus CheckRecordLayout();

// ShowTitle and " Please Wait - Opening Files " at column 25 of row 5, pushed to the
// terminal (a start-up may wait for another station's pack right after it).
void ShowOpeningFiles();

// ShowOpeningFiles; sets the two file names; OpenTable, then (only when that succeeded) OpenMemoFile, both shared; then the
// record layout check. On the first failure shows the fatal panel (" Program
// terminating." at column 30 of row 16) and returns false: the process must end at once,
// with no pause, nothing closed and the screen left as it is. true when both are open.
bool OpenDataFiles();

// ShowTitle and " Please Wait - Closing Files " at column 25 of row 5; CloseTable, then
// CloseMemoFile, both always; on a failure the two-line panel of the first failed status
// and a 2000 ms pause.
void CloseDataFiles();

// The start-up of both programs, before the table is opened: JoinStations(ThisStation,
// "QRK.DBF"). For 550 it also writes the line that tells the user what to do at column
// 30 of row 18, below the fatal panel the caller then shows.
EngineStatus StationStartUp();
// The shut-down of both programs, after the data files are closed: LeaveStations.
void StationShutDown();
