// The pack of both data files: every record that carries the deletion mark leaves the
// table, the memos of the others are copied into a new memo file without gaps, the old
// memo file becomes "QRK.BAK". The pack runs with the only access to both files
// (storage/station.h) and survives being cut off at any point.
//
// Files and their states (the recovery rule depends only on which files exist):
//
//   before phase 1: the leftovers of a cut-off phase 1 ("Temp.DBT", "Temp.DBX" where they
//     are plain files, while no "Temp.DBF" exists) are removed, and every name the pack
//     will make, replace or rename is checked (pack_names.cpp); a name in the way stops it
//     there, with nothing changed
//   phase 1, nothing the user has changes:
//     "Temp.DBT"  the kept memos, in record order, each at a fresh block
//     "Temp.DBX"  the packed table: the header with the new count, the kept records
//                 naming their new blocks, one 0x1A; both files synced
//     the names checked again (both new files still under their names)
//     rename "Temp.DBX" -> "Temp.DBF", sync the directory              (the commit)
//   phase 2, rolled forward from the commit on:
//     copy "Temp.DBF" over "QRK.DBF" in place (same file, so the table handle and every
//     station lock stay valid), cut, sync; then cut "Temp.DBF" to 0 bytes: the copy is
//     done and must never be made again (the table may change from now on)
//     unlink "QRK.BAK" if it exists; rename "QRK.DBT" -> "QRK.BAK";
//     rename "Temp.DBT" -> "QRK.DBT"; unlink "Temp.DBF"; sync the directory
//
//   recovery (start-up of qrk, under the pack mutex):
//     "Temp.DBF" exists:  not empty -> the copy again (needs "Temp.DBT"; refused when the
//                         file is not a complete table); then the memo swap as far as it
//                         has not happened ("Temp.DBT" still there), then unlink it
//     otherwise:          phase 1 was cut off, the files are as before the pack (the
//                         chosen record may still be marked): unlink "Temp.DBT" and
//                         "Temp.DBX" where they are plain files, sync the directory
//
// Before the record is marked the pack's buffers are taken and both temporary files are
// made (new files: nothing that stands at their names is ever written over or followed);
// a phase 1 that fails puts the record's deletion byte back and unlinks them (the files it
// made, not what may stand at their names by then). The data directory may be shared with
// users who plant links or directories at the pack's names: those are never followed,
// replaced or removed, and the step that meets one reports its name.
//
// Memory: every buffer of the pack is taken from the heap before the record is marked, as
// a status (InsufficientMemory), never an exception: a pack short of memory is undone as
// any that fails before its commit. Phase 2 needs none of its own.
//
// In the program the memo file is opened on "Temp.DBT" (shared) before the commit and
// takes the old one's place right after it, so a memo file is always open and always the
// one the table names from then on; the renames move a file that is open, which changes
// nothing for the open files.
//
// The pack draws nothing: it reports the step that failed, and the remove screen shows
// that step's panel.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "storage/file_system.h"
#include "storage/memo_file.h"
#include "storage/record_no.h"
#include "storage/status.h"
#include "storage/table.h"

namespace pack {

// The steps of phase 1 whose failure the user is told of, each with its panel.
enum class PackStep : uint8_t {
  Buffers,        // the pack's buffers (InsufficientMemory), before anything is made
  NameInTheWay,   // a name the pack makes, replaces or renames is a link, a directory or
                  // a file not its own (before the mark, or right before the commit)
  MakeFiles,      // "Temp.DBT" and "Temp.DBX" made and opened, before anything is marked
  MarkRecord,     // the chosen record's deletion mark
  ReadHeader,     // the table's header and descriptors
  WriteHeader,    // the same into "Temp.DBX"
  ReadRecord,     // a record of the table
  RecordMark,     // a record whose deletion byte is neither blank nor '*' (InvalidData)
  ReadMemo,       // the memo of a kept record
  AppendMemo,     // that memo into "Temp.DBT"
  AddRecord,      // a kept record into "Temp.DBX"
  CompleteTable,  // the last records, the end byte and the header of "Temp.DBX"
  SyncMemo,       // "Temp.DBT" to the disk
  Commit,         // the new files closed, "Temp.DBT" opened shared, the commit's rename
};

struct PackFailure {
  PackStep step;
  storage::Status status;
  storage::RecordNo record;  // the record the step worked on (0 for the table's steps)
  // The name in the way (NameInTheWay), or the file that could not be made (MakeFiles).
  std::string_view fileName = {};
};

// A committed pack whose phase 2 failed: the file it stopped at and why. The records are
// removed all the same: the next start (or the next removal) finishes it.
struct UnfinishedPack {
  storage::Status status;
  // "QRK.DBF" (copy not made), "QRK.DBT" (swap), else "Temp.DBF"; or the name that stood
  // in the way of the swap ("Temp.DBT", "QRK.BAK").
  std::string_view fileName;
};

struct [[nodiscard]] PackResult {
  bool finished = false;  // the pack is complete
  // The copy over "QRK.DBF" could not be made, so other stations must stay out until this
  // process ends (the next start finishes it).
  bool keepMutex = false;
  storage::RecordNo lastRead = 0;  // the last record phase 1 read whole (0: none)
  // The step of phase 1 that failed; every failure before the commit is one of them.
  std::optional<PackFailure> failure;
  std::optional<UnfinishedPack> unfinished;  // committed, phase 2 failed
};

// What the start-up shows when it finds a pack unfinished after the recovery: the
// recovery's failure and the file it stopped at.
struct [[nodiscard]] Recovery {
  storage::Status status = storage::Status::Ok;
  // "Temp.DBT" when it is missing, the name in the way, else "Temp.DBF".
  std::string_view fileName = {};
};

// The start-up recovery of qrk, before the data files are opened: when files of a
// cut-off pack exist, waits for the pack mutex on "QRK.DBF", finishes a committed pack
// or removes the files of a cut-off phase 1, and lets the mutex go. Nothing is done (and
// nothing opened) when no such file exists. status Ok when it ran clean, had nothing to
// do, or could not open the table (the start-up's own open shows what is wrong then).
Recovery RecoverCutOffPack(storage::FileSystem& files);

// The pack as the remove function runs it, with the pack access (storage::PackAccess)
// held and the table's count taken again under it (other stations may have appended
// records before it): the temporary files are made first, then record n is marked, then
// every marked record is packed out. A pack that fails before its commit leaves the data
// files as they were: the temporary files are removed and n's deletion byte is put back
// (a record that carried the mark already keeps it). table and memo are the open data
// files: memo is the new memo file afterwards once the pack committed. buffer carries
// each memo (every memo transfer of the programs is bounded by it).
PackResult PackDataFiles(storage::FileSystem& files, storage::Table& table, storage::MemoFile& memo,
                         std::span<uint8_t> buffer, storage::RecordNo n);

struct [[nodiscard]] EarlierPack {
  // Nothing was left, or it is finished and the table did not change under the record
  // numbers the user saw (only renames were due): a new pack may start.
  bool ready;
  bool keepMutex;                            // as for PackDataFiles
  std::optional<UnfinishedPack> unfinished;  // it could not be finished this time either
  // "Temp.DBF" is no pack's (a link, a directory): nothing was done (NameInTheWay).
  std::optional<PackFailure> failure = {};
};

// Finishes a committed pack that this session could not finish earlier, before a new
// pack may start (it would overwrite "Temp.DBT", the memo file in use): phase 2 over the
// table, the count taken again.
EarlierPack FinishEarlierPack(storage::FileSystem& files, storage::Table& table);

}  // namespace pack
