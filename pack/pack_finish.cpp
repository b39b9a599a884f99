// Phase 2 of the pack and the start-up recovery: both run FinishPack, which rolls a
// committed pack forward and can be made again after any cut-off (the states of the files
// are listed in pack.h). The program's own pack also switches the memo file to the new
// one at the commit, and keeps the table's count in step with the copy.
#include <cassert>

#include "pack/pack_internal.h"
#include "storage/data_set_files.h"
#include "storage/station.h"
#include "storage/table_writer.h"

using storage::FileSystem;
using storage::Status;

namespace pack {

namespace {

// How far the table copy of a committed pack is.
enum class TableCopy : uint8_t {
  NotDone,     // "QRK.DBF" is not (or not wholly) the packed table yet
  DoneBefore,  // it was copied earlier ("Temp.DBF" was already empty)
  DoneNow,     // it was copied by this call
};

// Opens the named file and closes it again: true when the open succeeded. (An open, not
// an existence test: a backup that cannot be opened is left to the rename.)
bool FileOpens(FileSystem& files, std::string_view name) {
  storage::Result<storage::File> file = files.Open(name);
  // Only the open was asked for; a close of a file nothing was done with changes nothing.
  if (file) static_cast<void>(file->Close());
  return file.ok();
}

// "Temp.DBT" takes the memo file's name and the memo file becomes the backup, as far as
// that has not happened yet.
Status SwapMemoFiles(FileSystem& files) {
  if (!files.Exists(storage::PackTempMemoName)) return Status::Ok;
  if (files.Exists(storage::DataMemoName)) {
    // A backup that cannot be deleted is replaced by the rename all the same.
    if (FileOpens(files, storage::DataBackupName)) {
      static_cast<void>(files.Unlink(storage::DataBackupName));
    }
    const Status renamed = files.Rename(storage::DataMemoName, storage::DataBackupName);
    if (!IsOk(renamed)) return renamed;
  }
  return files.Rename(storage::PackTempMemoName, storage::DataMemoName);
}

// Phase 2 of a committed pack ("Temp.DBF" exists): copyOver(packed, size) puts the packed
// table over "QRK.DBF" (the table's own file in the program, the recovery's file at
// start-up). Every step is idempotent, so a failed call may be made again. Ok when the
// pack is finished (no "Temp.DBF" any more); NotTable for a "Temp.DBF" that is not a
// complete table and FileNotFound for a missing "Temp.DBT" while the copy is still due
// (nothing copied in either case); otherwise the first failed step's status. copy tells
// how far the table copy is (NotDone from the caller; a call made again after the last
// unlink leaves it as the call before set it).
template <typename CopyOver>
Status FinishPack(FileSystem& files, CopyOver copyOver, TableCopy& copy) {
  // Made again after every step but the last: only the directory sync may be due.
  if (!files.Exists(storage::PackCommitName)) return files.SyncDirectory();
  Status status = Status::Ok;
  {
    storage::Result<storage::File> commit = files.Open(storage::PackCommitName);
    status = commit.status();
    uint64_t size = 0;
    if (commit) {
      const storage::Result<uint64_t> length = commit->Size();
      status = length.status();
      if (length) size = *length;
    }
    if (IsOk(status) && size == 0) copy = TableCopy::DoneBefore;
    if (IsOk(status) && size > 0) {
      // Without the new memos the packed table would name blocks of no file.
      status = files.Exists(storage::PackTempMemoName) ? storage::CheckCompleteTable(*commit, size)
                                                       : Status::FileNotFound;
      if (IsOk(status)) status = copyOver(*commit, size);
      // Only an empty "Temp.DBF" says that the copy is done: from then on the table may
      // change, and it must never be copied over again.
      if (IsOk(status)) status = commit->Truncate(0);
      if (IsOk(status)) status = commit->Sync();
      if (IsOk(status)) copy = TableCopy::DoneNow;
    }
    // Its bytes are on the disk (or still due): the close's outcome changes nothing.
    if (commit) static_cast<void>(commit->Close());
  }
  if (IsOk(status)) status = SwapMemoFiles(files);
  if (IsOk(status)) status = files.Unlink(storage::PackCommitName);
  if (IsOk(status) && files.Exists(storage::PackScratchName)) {
    // A "Temp.DBX" beside no "Temp.DBF" is a phase-1 leftover: the next start removes it.
    static_cast<void>(files.Unlink(storage::PackScratchName));
  }
  // The pack is finished once its renames and unlinks are on the disk: a power cut before
  // this sync may undo any last part of them, which the recovery then makes again.
  if (IsOk(status)) status = files.SyncDirectory();
  return status;
}

// Phase 2 over the open table.
Status FinishPackOverTable(FileSystem& files, storage::Table& table, TableCopy& copy) {
  return FinishPack(
      files,
      [&table](const storage::File& packed, uint64_t size) {
        return table.CopyFileFrom(packed, size);
      },
      copy);
}

// The table's count after the copy: the file's. Should the file refuse even that read,
// the count that was written (kept, when the copy was made) is the one to keep.
void RecountAfterCopy(storage::Table& table, std::optional<storage::RecordNo> kept) {
  if (IsOk(table.RefreshRecordCount()) || IsOk(table.RefreshRecordCount())) return;
  if (kept) table.AdoptRecordCount(*kept);
}

// Where a failed phase 2 stopped, from what it left: the table copy not made, the memo
// files not swapped, or the commit's own file not removed (or the directory not synced).
UnfinishedPack Unfinished(FileSystem& files, Status status, TableCopy copy) {
  std::string_view name = storage::PackCommitName;
  if (copy == TableCopy::NotDone) {
    name = storage::DataTableName;
  } else if (files.Exists(storage::PackTempMemoName)) {
    name = storage::DataMemoName;
  }
  return {.status = status, .fileName = name};
}

}  // namespace

Status RecoverCutOffPack(FileSystem& files) {
  using storage::PackCommitName;
  using storage::PackScratchName;
  using storage::PackTempMemoName;
  if (!files.Exists(PackCommitName) && !files.Exists(PackTempMemoName) &&
      !files.Exists(PackScratchName)) {
    return Status::Ok;
  }
  storage::Result<storage::File> table = files.Open(storage::DataTableName);
  // Without the table the start-up's own open shows what is wrong.
  if (!table) return Status::Ok;
  Status status = Status::Ok;
  {
    storage::PackMutex mutex(*table);
    status = mutex.status();
    if (mutex) {
      // Under the mutex no pack is running: these files are what a cut-off one left.
      if (files.Exists(PackCommitName)) {
        TableCopy copy = TableCopy::NotDone;
        status = FinishPack(
            files,
            [&table](const storage::File& packed, uint64_t size) {
              return storage::CopyWholeFile(packed, *table, size);
            },
            copy);
      } else {
        // Phase-1 leftovers that cannot be removed now are tried again at the next start;
        // beside them the files are as they were before the pack.
        for (std::string_view name : {PackTempMemoName, PackScratchName}) {
          if (files.Exists(name)) static_cast<void>(files.Unlink(name));
        }
        // Leftovers that come back after a power cut are removed at the next start.
        static_cast<void>(files.SyncDirectory());
      }
    }
  }
  // Closing the file lets go of the mutex in any case.
  static_cast<void>(table->Close());
  return status;
}

PackResult PackDataFiles(FileSystem& files, storage::Table& table, storage::MemoFile& memo,
                         std::span<uint8_t> buffer, storage::RecordNo n) {
  PackedFiles packed = WritePackedFiles(files, table, memo, buffer, n);
  PackResult result{.lastRead = packed.lastRead, .failure = packed.failure};
  if (!packed.committed) return result;

  // Committed: the table names the new memos from now on (or after the recovery), so the
  // new memo file is the one to keep open. The old one is released whatever its close says.
  assert(packed.newMemo.has_value());
  static_cast<void>(memo.Close());
  memo = std::move(*packed.newMemo);
  TableCopy copy = TableCopy::NotDone;
  Status status = FinishPackOverTable(files, table, copy);
  // Each step may be made again.
  if (!IsOk(status)) status = FinishPackOverTable(files, table, copy);
  RecountAfterCopy(table, copy == TableCopy::NotDone ? std::nullopt : std::optional(packed.kept));
  result.keepMutex = copy == TableCopy::NotDone;
  result.finished = IsOk(status);
  if (!result.finished) result.unfinished = Unfinished(files, status, copy);
  return result;
}

EarlierPack FinishEarlierPack(FileSystem& files, storage::Table& table) {
  if (!files.Exists(storage::PackCommitName)) return {.ready = true, .keepMutex = false};
  TableCopy copy = TableCopy::NotDone;
  Status status = FinishPackOverTable(files, table, copy);
  if (!IsOk(status)) status = FinishPackOverTable(files, table, copy);
  if (copy == TableCopy::DoneNow) RecountAfterCopy(table, std::nullopt);
  return {
      .ready = IsOk(status) && copy == TableCopy::DoneBefore,
      .keepMutex = copy == TableCopy::NotDone,
      .unfinished = IsOk(status) ? std::nullopt : std::optional(Unfinished(files, status, copy))};
}

}  // namespace pack
