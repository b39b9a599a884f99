// The pack of both data files: every record that carries the deletion mark leaves the
// table, the memos of the others are copied into a new memo file without gaps, the old
// memo file becomes "QRK.BAK". The pack runs with the only access to both files
// (storage/station.h) and survives being cut off at any point.
//
// Files and their states (the recovery rule depends only on which files exist):
//
//   phase 1, nothing the user has changes:
//     "Temp.DBT"  the kept memos, in record order, each at a fresh block
//     "Temp.DBX"  the packed table: the header with the new count, the kept records
//                 naming their new blocks, one 0x1A; both files synced
//     rename "Temp.DBX" -> "Temp.DBF"                                  (the commit)
//   phase 2, rolled forward from the commit on:
//     copy "Temp.DBF" over "QRK.DBF" in place (same file, so the table handle and every
//     station lock stay valid), cut, sync; then cut "Temp.DBF" to 0 bytes: the copy is
//     done and must never be made again (the table may change from now on)
//     unlink "QRK.BAK" if it exists; rename "QRK.DBT" -> "QRK.BAK";
//     rename "Temp.DBT" -> "QRK.DBT"; unlink "Temp.DBF"
//
//   recovery (start-up of qrk, under the pack mutex):
//     "Temp.DBF" exists:  not empty -> the copy again (needs "Temp.DBT"; refused when the
//                         file is not a complete table); then the memo swap as far as it
//                         has not happened ("Temp.DBT" still there), then unlink it
//     otherwise:          phase 1 was cut off, the files are as before the pack (the
//                         chosen record still marked): unlink "Temp.DBT" and "Temp.DBX"
//
// In the program the memo handle is opened on "Temp.DBT" (shared) before the commit and
// takes the old one's place right after it, so a memo file is always open under the memo
// handle and always the one the table names from then on; the renames move a file that
// is open, which changes nothing for the handles.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "storage/file_system.h"
#include "storage/memo_file.h"
#include "storage/record_no.h"
#include "storage/status.h"

// Opens the named file and closes it again: true when the open succeeded.
// CurrentRecord.LastStatus := the open's status.
bool FileExists(storage::FileSystem& files, std::string_view name);

// How far the table copy of a committed pack is.
enum class TableCopy : uint8_t {
  NotDone,     // "QRK.DBF" is not (or not wholly) the packed table yet
  DoneBefore,  // it was copied earlier ("Temp.DBF" was already empty)
  DoneNow,     // it was copied by this call
};

// The start-up recovery of qrk, before the data files are opened: when files of a
// cut-off pack exist, waits for the pack mutex on "QRK.DBF", finishes a committed pack
// or removes the files of a cut-off phase 1, and lets the mutex go. Leaves its status in
// PackRecoveryStatus (storage/station.h) for the start-up's panel. Nothing is done
// (and nothing opened) when no such file exists.
storage::Status RecoverCutOffPack(storage::FileSystem& files);

// The pack as the remove function runs it, after its record was marked: needs the pack
// access (storage::PackAccess), the open Table and Memo, CurrentRecord and MemoBuffer,
// and the table's count taken again under that access (other stations may have appended
// records before it). Shows the panels of the failed steps (pack/pack_copy.cpp); steps
// without a panel end silently. true when the pack is finished. keepMutex: the copy over
// "QRK.DBF" could not be made, so other stations must stay out until this process ends
// (the next start finishes it). CurrentRecord.Number is left at the last record of the
// packed table (1 when empty).
bool PackDataFiles(storage::FileSystem& files, bool& keepMutex);

// Finishes a committed pack that this session could not finish earlier, before a new
// pack may start (it would overwrite "Temp.DBT", the memo file in use): phase 2 over the
// table, the count taken again. true when nothing was left or it is finished and the
// table did not change under the record numbers the user saw (only renames were due).
// keepMutex as for PackDataFiles.
bool FinishEarlierPack(storage::FileSystem& files, bool& keepMutex);

// ---- Shared by the two phases ----

// Phase 1 (pack_copy.cpp): writes "Temp.DBT" and "Temp.DBX" from the open files and
// commits them as "Temp.DBF"; newMemo is then open (shared) on "Temp.DBT" and kept the
// number of records in the packed table. false (panel shown where the step has one) with
// the temporary files removed and newMemo empty otherwise; the data files unchanged.
bool WritePackedFiles(storage::FileSystem& files, std::optional<storage::MemoFile>& newMemo,
                      storage::RecordNo& kept);
