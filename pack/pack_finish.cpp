// Phase 2 of the pack and the start-up recovery: both run FinishPack, which rolls a
// committed pack forward and can be made again after any cut-off (the states of the files
// are listed in pack.h). The program's own pack also switches the memo handle to the new
// memo file at the commit, and keeps the table handle's count in step with the copy.
#include <cassert>

#include "console/screen_kit.h"
#include "record/current_record.h"
#include "pack/pack.h"
#include "storage/station.h"
#include "ui/app_state.h"
#include "storage/table.h"

namespace {

constexpr uint8_t EndOfFileByte = 0x1A;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int32_t Le32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) |
                              (static_cast<uint32_t>(p[3]) << 24));
}

// A "Temp.DBF" is copied only when it is a whole table: a dBASE III header, and exactly
// the records its count names followed by the end byte.
EngineStatus CheckPackedTable(DosFile commit, uint64_t size) {
  uint8_t header[TableHeaderSize];
  EngineStatus rc = DosRead(commit, 0, header, sizeof header);
  if (rc == StatusShortRead) return StatusNotTable;
  if (rc != StatusOk) return rc;
  const int32_t count = Le32(header + 4);
  const uint16_t headerLength = Le16(header + 8);
  const uint16_t recordLength = Le16(header + 10);
  if ((header[0] & 0x7F) != 3 || count < 0 || headerLength < TableHeaderSize || recordLength < 1 ||
      size != headerLength + static_cast<uint64_t>(count) * recordLength + 1) {
    return StatusNotTable;
  }
  uint8_t end = 0;
  rc = DosRead(commit, size - 1, &end, 1);
  if (rc != StatusOk) return rc;
  return end == EndOfFileByte ? StatusOk : StatusNotTable;
}

EngineStatus CopyWholeFile(DosFile from, DosFile to, uint64_t size) {
  EngineStatus rc = StatusOk;
  for (uint64_t at = 0; rc == StatusOk && at < size; at += PackBufferSize) {
    const size_t n = size - at < PackBufferSize ? static_cast<size_t>(size - at) : PackBufferSize;
    rc = DosRead(from, at, PackBuffer.data(), n);
    if (rc == StatusOk) rc = DosWrite(to, at, PackBuffer.data(), n);
  }
  if (rc == StatusOk) rc = DosTruncate(to, size);
  if (rc == StatusOk) rc = DosSync(to);
  return rc;
}

// "Temp.DBT" takes the memo file's name and the memo file becomes the backup, as far as
// that has not happened yet.
EngineStatus SwapMemoFiles() {
  if (!DosExists(PackTempMemoName)) return StatusOk;
  ShortText memoName, backupName;
  BuildPackNames(PackBaseName, memoName, backupName);
  if (DosExists(TextView(memoName))) {
    // A backup that cannot be deleted is replaced by the rename all the same.
    if (FileExists(TextView(backupName))) DosUnlink(TextView(backupName));
    EngineStatus rc = DosRename(TextView(memoName), TextView(backupName));
    if (rc != StatusOk) return rc;
  }
  return DosRename(PackTempMemoName, TextView(memoName));
}

// The table handle's count after the copy: the file's. Should the file refuse even that
// read, the count that was written is the one the handle must keep.
void RecountAfterCopy(int32_t kept) {
  if (RefreshRecordCount(*Table) == StatusOk || RefreshRecordCount(*Table) == StatusOk) return;
  if (kept < 0) return;
  Table->recordCount = kept;
  const auto count = static_cast<uint32_t>(kept);
  for (int i = 0; i < 4; ++i) Table->header[4 + i] = static_cast<uint8_t>(count >> (8 * i));
}

}  // namespace

void BuildPackNames(std::string_view base, ShortText& memoName, ShortText& backupName) {
  const size_t dot = base.find('.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);
  TextAssign(memoName, base);
  TextAssign(backupName, base);
  for (char c : std::string_view(".DBT")) TextAppend(memoName, c);
  for (char c : std::string_view(".BAK")) TextAppend(backupName, c);
}

bool FileExists(std::string_view name) {
  DosFile file;
  EngineStatus rc = DosOpen(name, file);
  if (rc == StatusOk) DosClose(file);
  CurrentRecord.LastStatus = rc;
  return rc == StatusOk;
}

EngineStatus FinishPack(DosFile table, TableCopy& copy) {
  copy = TableCopy::NotDone;
  DosFile commit;
  EngineStatus rc = DosOpen(PackCommitName, commit);
  uint64_t size = 0;
  if (rc == StatusOk) rc = DosFileSize(commit, size);
  if (rc == StatusOk && size == 0) copy = TableCopy::DoneBefore;
  if (rc == StatusOk && size > 0) {
    // Without the new memos the packed table would name blocks of no file.
    rc = DosExists(PackTempMemoName) ? CheckPackedTable(commit, size) : StatusFileNotFound;
    if (rc == StatusOk) rc = CopyWholeFile(commit, table, size);
    // Only an empty "Temp.DBF" says that the copy is done: from then on the table may
    // change, and it must never be copied over again.
    if (rc == StatusOk) rc = DosTruncate(commit, 0);
    if (rc == StatusOk) rc = DosSync(commit);
    if (rc == StatusOk) copy = TableCopy::DoneNow;
  }
  // Its bytes are on the disk (or still due): the close's outcome changes nothing.
  if (commit.fd >= 0) DosClose(commit);
  if (rc == StatusOk) rc = SwapMemoFiles();
  if (rc == StatusOk) rc = DosUnlink(PackCommitName);
  if (rc == StatusOk && DosExists(PackScratchName)) DosUnlink(PackScratchName);
  return rc;
}

EngineStatus RecoverCutOffPack() {
  PackRecoveryStatus = StatusOk;
  if (!DosExists(PackCommitName) && !DosExists(PackTempMemoName) && !DosExists(PackScratchName)) {
    return StatusOk;
  }
  DosFile table;
  EngineStatus rc = DosOpen(PackTableFileName, table);
  // Without the table the start-up's own open shows what is wrong.
  if (rc != StatusOk) return rc;
  rc = DosLockRegion(table, PackMutexOffset, 1, true);
  if (rc == StatusOk) {
    // Under the mutex no pack is running: these files are what a cut-off one left.
    if (DosExists(PackCommitName)) {
      TableCopy copy;
      rc = FinishPack(table, copy);
    } else {
      if (DosExists(PackTempMemoName)) DosUnlink(PackTempMemoName);
      if (DosExists(PackScratchName)) DosUnlink(PackScratchName);
    }
    DosUnlockRegion(table, PackMutexOffset, 1);
  }
  // Closing the file lets go of the mutex in any case.
  DosClose(table);
  PackRecoveryStatus = rc;
  return rc;
}

bool PackDataFiles(bool& keepMutex) {
  keepMutex = false;
  assert(Table != nullptr && Memo != nullptr);
  MemoHandle* newMemo = nullptr;
  int32_t kept = 0;
  if (!WritePackedFiles(newMemo, kept)) return false;

  // Committed: the table names the new memos from now on (or after the recovery), so the
  // new memo file is the one to keep open. The old one is released whatever its close says.
  CloseMemoFile(Memo);
  Memo = newMemo;
  TableCopy copy;
  EngineStatus rc = FinishPack(Table->file, copy);
  if (rc != StatusOk) rc = FinishPack(Table->file, copy);  // each step may be made again
  RecountAfterCopy(copy == TableCopy::NotDone ? -1 : kept);
  keepMutex = copy == TableCopy::NotDone;
  CurrentRecord.Number = kept > 0 ? kept : 1;
  return rc == StatusOk;
}

bool FinishEarlierPack(bool& keepMutex) {
  keepMutex = false;
  if (!DosExists(PackCommitName)) return true;
  TableCopy copy;
  EngineStatus rc = FinishPack(Table->file, copy);
  if (rc != StatusOk) rc = FinishPack(Table->file, copy);
  if (copy == TableCopy::DoneNow) RecountAfterCopy(-1);
  keepMutex = copy == TableCopy::NotDone;
  return rc == StatusOk && copy == TableCopy::DoneBefore;
}
