// Phase 2 of the pack and the start-up recovery: both run FinishPack, which rolls a
// committed pack forward and can be made again after any cut-off (the states of the files
// are listed in pack.h). The program's own pack also switches the memo file to the new
// one at the commit, and keeps the table's count in step with the copy.
#include <cassert>

#include "pack/pack_internal.h"
#include "storage/byte_buffer.h"
#include "storage/data_set_files.h"
#include "storage/journal.h"
#include "storage/locks.h"
#include "storage/station.h"
#include "storage/table_writer.h"

using storage::FileSystem;
using storage::Status;

namespace pack {

namespace {

// The chunk of a table copy that has no buffer of the pack's to use.
constexpr std::size_t CopyChunk = 65536;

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

// How a call of FinishPack ended: its status, and the name that stood in its way (empty
// when none did).
struct [[nodiscard]] Finished {
  Status status = Status::Ok;
  std::string_view blockedBy = {};
};

Finished Blocked(const NameInTheWay& blocked) { return {blocked.status, blocked.name}; }

// The journal beside the table, opened for the recovery, settled and left without an
// entry (storage/journal.h).
Status EmptyJournal(FileSystem& files) {
  storage::Result<storage::Journal> journal =
      storage::Journal::Open(files, storage::DataTableName, storage::Sharing::Shared);
  if (!journal) return journal.status();
  return journal->Empty();
}

// "Temp.DBT" takes the memo file's name and the memo file becomes the backup, as far as
// that has not happened yet. The names were checked just before.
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

// Phase 2 of a committed pack ("Temp.DBF" exists): emptyJournal() leaves the journal
// without an entry on the disk, then copyOver(packed, size) puts the packed table over
// "QRK.DBF" (the table's own file and journal in the program, the recovery's at
// start-up). Every step is idempotent, so a failed call may be made again. Ok when the
// pack is finished (no "Temp.DBF" any more); NotTable for a "Temp.DBF" that is not a
// complete table and FileNotFound for a missing "Temp.DBT" while the copy is still due
// (nothing copied in either case); a name in the way of the copy or the swap (then
// blockedBy names it, checked before the copy and again before the swap); otherwise the
// first failed step's status. newMemo is the new memo file, when the caller has it open.
// copy tells how far the table copy is (NotDone from the caller; a call made again after
// the last unlink leaves it as the call before set it).
template <typename EmptyJournal, typename CopyOver>
Finished FinishPack(FileSystem& files, EmptyJournal emptyJournal, CopyOver copyOver,
                    TableCopy& copy, std::optional<storage::FileId> newMemo) {
  // Made again after every step but the last: only the directory sync may be due.
  if (!files.Exists(storage::PackCommitName)) return {files.SyncDirectory()};
  if (const std::optional<NameInTheWay> blocked = CommitFileInTheWay(files)) {
    return Blocked(*blocked);
  }
  if (const std::optional<NameInTheWay> blocked = SwapNamesInTheWay(files, newMemo)) {
    return Blocked(*blocked);
  }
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
      // No entry of the journal may ever be replayed onto the packed table (nor onto the
      // new memo file): the journal is settled and emptied, on the disk, first.
      if (IsOk(status)) status = emptyJournal();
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
  if (IsOk(status)) {
    if (const std::optional<NameInTheWay> blocked = SwapNamesInTheWay(files, newMemo)) {
      return Blocked(*blocked);
    }
  }
  if (IsOk(status)) status = SwapMemoFiles(files);
  if (IsOk(status)) status = files.Unlink(storage::PackCommitName);
  if (IsOk(status) && files.Look(storage::PackScratchName).kind == storage::NameKind::PlainFile) {
    // A "Temp.DBX" beside no "Temp.DBF" is a phase-1 leftover: the next start removes it.
    static_cast<void>(files.Unlink(storage::PackScratchName));
  }
  // The pack is finished once its renames and unlinks are on the disk: a power cut before
  // this sync may undo any last part of them, which the recovery then makes again.
  if (IsOk(status)) status = files.SyncDirectory();
  return {status};
}

// The recovery's copy over the table file, through a chunk of its own taken when the copy
// is due.
Status CopyWithOwnChunk(const storage::File& packed, storage::File& table, uint64_t size) {
  storage::Result<storage::ByteBuffer> chunk = storage::ByteBuffer::Allocate(CopyChunk);
  if (!chunk) return chunk.status();
  return storage::CopyWholeFile(packed, table, size, chunk->Bytes());
}

// Phase 2 over the open table; the copy goes through chunk.
Finished FinishPackOverTable(FileSystem& files, storage::Table& table, std::span<uint8_t> chunk,
                             TableCopy& copy, std::optional<storage::FileId> newMemo) {
  return FinishPack(
      files,
      [&table] {
        // The table's own journal: its buffer was had long before the record was marked.
        storage::Journal* journal = table.WritingJournal();
        return journal != nullptr ? journal->Empty() : Status::InvalidHandle;
      },
      [&table, chunk](const storage::File& packed, uint64_t size) {
        // The copy changes the count: it is made under the header lock.
        storage::HeaderLock lock(table);
        if (!lock) return lock.status();
        return lock.Finish(table.CopyFileFrom(packed, size, chunk));
      },
      copy, newMemo);
}

// The table's count after the copy: the file's. Should the file refuse even that read,
// the count that was written (kept, when the copy was made) is the one to keep.
void RecountAfterCopy(storage::Table& table, std::optional<storage::RecordNo> kept) {
  if (IsOk(table.RefreshRecordCount()) || IsOk(table.RefreshRecordCount())) return;
  if (kept) table.AdoptRecordCount(*kept);
}

// Where a failed phase 2 stopped: the name in its way, else from what it left: the table
// copy not made, the memo files not swapped, or the commit's own file not removed (or the
// directory not synced).
UnfinishedPack Unfinished(FileSystem& files, const Finished& finished, TableCopy copy) {
  std::string_view name = storage::PackCommitName;
  if (!finished.blockedBy.empty()) {
    name = finished.blockedBy;
  } else if (copy == TableCopy::NotDone) {
    name = storage::DataTableName;
  } else if (files.Exists(storage::PackTempMemoName)) {
    name = storage::DataMemoName;
  }
  return {.status = finished.status, .fileName = name};
}

}  // namespace

Recovery RecoverCutOffPack(FileSystem& files) {
  using storage::PackCommitName;
  using storage::PackScratchName;
  using storage::PackTempMemoName;
  if (!files.Exists(PackCommitName) && !files.Exists(PackTempMemoName) &&
      !files.Exists(PackScratchName)) {
    return {};
  }
  storage::Result<storage::File> table = files.Open(storage::DataTableName);
  // Without the table the start-up's own open shows what is wrong.
  if (!table) return {};
  Recovery recovery;
  {
    storage::PackMutex mutex(*table);
    recovery.status = mutex.status();
    // Under the mutex no pack is running: these files are what a cut-off one left.
    if (mutex && files.Exists(PackCommitName)) {
      TableCopy copy = TableCopy::NotDone;
      const Finished finished = FinishPack(
          files, [&files] { return EmptyJournal(files); },
          [&table](const storage::File& packed, uint64_t size) {
            return CopyWithOwnChunk(packed, *table, size);
          },
          copy, std::nullopt);
      recovery.status = finished.status;
      if (!finished.blockedBy.empty()) {
        recovery.fileName = finished.blockedBy;
      } else {
        recovery.fileName =
            finished.status == Status::FileNotFound ? PackTempMemoName : PackCommitName;
      }
    } else if (mutex) {
      // Beside phase-1 leftovers the files are as they were before the pack.
      RemovePhaseOneLeftovers(files);
    }
  }
  // Closing the file lets go of the mutex in any case.
  static_cast<void>(table->Close());
  if (!IsOk(recovery.status) && recovery.fileName.empty()) recovery.fileName = PackCommitName;
  return recovery;
}

PackResult PackDataFiles(FileSystem& files, storage::Table& table, storage::MemoFile& memo,
                         std::span<uint8_t> buffer, storage::RecordNo n) {
  storage::Result<PackBuffers> buffers = PackBuffers::Allocate();
  if (!buffers) {
    return {.failure = PackFailure{PackStep::Buffers, buffers.status(), 0, storage::DataTableName}};
  }
  PackedFiles packed = WritePackedFiles(files, table, memo, buffer, *buffers, n);
  PackResult result{.lastRead = packed.lastRead, .failure = packed.failure};
  if (!packed.committed) return result;

  // Committed: the table names the new memos from now on (or after the recovery), so the
  // new memo file is the one to keep open. The old one is released whatever its close says.
  assert(packed.newMemo.has_value());
  static_cast<void>(memo.Close());
  memo = std::move(*packed.newMemo);
  const storage::FileId newMemo = memo.Identity();
  // The copy goes through the buffer the record runs were read in.
  const std::span<uint8_t> chunk = buffers->records.Bytes();
  TableCopy copy = TableCopy::NotDone;
  Finished finished = FinishPackOverTable(files, table, chunk, copy, newMemo);
  // Each step may be made again.
  if (!IsOk(finished.status)) finished = FinishPackOverTable(files, table, chunk, copy, newMemo);
  RecountAfterCopy(table, copy == TableCopy::NotDone ? std::nullopt : std::optional(packed.kept));
  result.keepMutex = copy == TableCopy::NotDone;
  result.finished = IsOk(finished.status);
  if (!result.finished) result.unfinished = Unfinished(files, finished, copy);
  return result;
}

EarlierPack FinishEarlierPack(FileSystem& files, storage::Table& table) {
  if (!files.Exists(storage::PackCommitName)) return {.ready = true, .keepMutex = false};
  // A "Temp.DBF" that is no plain file is no commit: nothing of a pack to finish, and
  // nothing to do until it is gone.
  if (const std::optional<NameInTheWay> blocked = CommitFileInTheWay(files)) {
    return {.ready = false,
            .keepMutex = false,
            .unfinished = std::nullopt,
            .failure = PackFailure{PackStep::NameInTheWay, blocked->status, 0, blocked->name}};
  }
  storage::Result<storage::ByteBuffer> chunk = storage::ByteBuffer::Allocate(CopyChunk);
  if (!chunk) {
    // Nothing was tried; whether a copy is still due is not known here, so the others
    // stay out as they would for one that is.
    return {.ready = false,
            .keepMutex = true,
            .unfinished = UnfinishedPack{chunk.status(), storage::DataTableName}};
  }
  TableCopy copy = TableCopy::NotDone;
  Finished finished = FinishPackOverTable(files, table, chunk->Bytes(), copy, std::nullopt);
  if (!IsOk(finished.status)) {
    finished = FinishPackOverTable(files, table, chunk->Bytes(), copy, std::nullopt);
  }
  if (copy == TableCopy::DoneNow) RecountAfterCopy(table, std::nullopt);
  const bool done = IsOk(finished.status);
  return {.ready = done && copy == TableCopy::DoneBefore,
          .keepMutex = copy == TableCopy::NotDone,
          .unfinished = done ? std::nullopt : std::optional(Unfinished(files, finished, copy))};
}

}  // namespace pack
