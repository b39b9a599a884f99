// Phase 1 of the pack: the kept records and their memos are copied into new files beside
// the data files, which themselves are only read. One pass over the table, whatever the
// number of marked records: each kept memo is read once and appended once to "Temp.DBT"
// (in record order, each at a fresh block), each kept record gets its new block number
// and goes into "Temp.DBX" in batches. A record that cannot be read, whose deletion byte
// is neither blank nor '*', or whose memo cannot be read stops the pack with the read's
// panel: nothing of another record is ever written in its place.
#include "console/screen_kit.h"
#include "pack/pack.h"
#include "record/current_record.h"
#include "storage/data_set_files.h"
#include "storage/table.h"
#include "storage/table_writer.h"
#include "ui/app_state.h"
#include "ui/screen_helpers.h"

using storage::Status;

namespace {

constexpr std::string_view CantGetRecord = " - Can`t Get Record! ";
constexpr std::string_view NotPutIntoDbt = "Values Not Put into DBT !";
constexpr std::string_view NotPutIntoBuffer = "Values Not Put into Buffer !";
constexpr std::string_view NotPutIntoDbf = "Values Not Put into DBF!";

// A failed step: its panel and pause, and its status kept as the pack's answer.
void Panel(Status status, std::string_view message, std::string_view field = {},
           std::string_view heading = HeadingFileError) {
  CurrentRecord.LastStatus = status;
  ErrorPanel(StatusCode(status), message, field, PanelTopRow, PanelMessageColumn, heading);
  KitDelay(ErrorPanelPause);
}

// The header and the field descriptors, byte for byte as the table has them.
bool CopyHeader(storage::TableWriter& scratch) {
  const storage::Result<std::vector<uint8_t>> header = Table->ReadHeaderBytes();
  if (!header) {
    Panel(header.status(), CantGetRecord);
    return false;
  }
  const Status written = scratch.WriteHeader(*header);
  if (!IsOk(written)) Panel(written, NotPutIntoDbf);
  return IsOk(written);
}

// Record n: left out when marked, else copied with its memo. false stops the pack.
bool CopyRecord(storage::TableWriter& scratch, storage::MemoFile& temp, storage::RecordNo n) {
  CurrentRecordState& r = CurrentRecord;
  r.Number = n;
  ReadCurrentRecord();  // its own panel on failure
  if (!IsOk(r.LastStatus)) return false;
  if (r.DeletedFlag == 1) return true;
  if (r.DeletedFlag != 0) {
    Panel(Status::InvalidData, CantGetRecord);
    return false;
  }
  CopyFieldsToTexts();
  ReadMemo();  // its own panel on failure
  if (!IsOk(r.LastStatus)) return false;

  const storage::Result<storage::BlockText> block = temp.AppendText(MemoBufferBytes());
  if (!block) {
    Panel(block.status(), NotPutIntoDbt, {}, HeadingMemoFileError);
    return false;
  }
  TextAssign(r.MemoBlockText, storage::BlockTextView(*block), MemoFieldLength);
  Status status =
      Table->PutField(TextView(r.FieldNameMemo), r.WorkingRecord, TextView(r.MemoBlockText));
  if (!IsOk(status)) {
    Panel(status, NotPutIntoBuffer, TextView(r.FieldNameMemo));
    return false;
  }
  status = scratch.Add(r.WorkingRecord);
  if (!IsOk(status)) {
    Panel(status, NotPutIntoDbf);
    return false;
  }
  return true;
}

// The last batch, the end byte, the header with the new count; then to the disk.
bool CompleteScratch(storage::TableWriter& scratch) {
  const Status status = scratch.Complete();
  if (!IsOk(status)) Panel(status, NotPutIntoDbf);
  return IsOk(status);
}

// Removes what phase 1 made; the data files were never touched. A file that cannot be
// removed now is a phase-1 leftover, which the next start of qrk removes.
void DiscardTemporaryFiles(storage::FileSystem& files) {
  for (std::string_view name : {storage::PackScratchName, storage::PackTempMemoName}) {
    if (files.Exists(name)) static_cast<void>(files.Unlink(name));
  }
}

}  // namespace

bool WritePackedFiles(storage::FileSystem& files, std::optional<storage::MemoFile>& newMemo,
                      storage::RecordNo& kept) {
  newMemo.reset();
  kept = 0;
  // The new files are synced once, before the commit: a sync per copied memo would only
  // make the pack slow.
  const storage::DeferredSaveSyncs deferred(files);
  // Creating and opening the new files end the pack without a message.
  std::optional<storage::MemoFile> temp;
  std::optional<storage::TableWriter> scratch;
  bool ok = IsOk(storage::MemoFile::Create(files, storage::PackTempMemoName));
  if (ok) {
    storage::Result<storage::MemoFile> opened =
        storage::MemoFile::Open(files, storage::PackTempMemoName, storage::Sharing::Unshared);
    ok = opened.ok();
    if (ok) temp.emplace(std::move(*opened));
  }
  if (ok) {
    storage::Result<storage::TableWriter> created =
        storage::TableWriter::Create(files, storage::PackScratchName);
    ok = created.ok();
    if (ok) scratch.emplace(std::move(*created));
  }
  ok = ok && CopyHeader(*scratch);
  for (storage::RecordNo n = 1; ok && n <= Table->Count(); ++n) ok = CopyRecord(*scratch, *temp, n);
  ok = ok && CompleteScratch(*scratch);
  if (ok) {
    const Status synced = temp->Sync();
    if (!IsOk(synced)) Panel(synced, NotPutIntoDbt, {}, HeadingMemoFileError);
    ok = IsOk(synced);
  }
  // Closing and the rename that commits end the pack without a message, like the closes
  // and renames of the swap.
  if (temp && !IsOk(temp->Close())) ok = false;
  if (scratch && !IsOk(scratch->Close())) ok = false;
  if (ok) {
    storage::Result<storage::MemoFile> opened =
        storage::MemoFile::Open(files, storage::PackTempMemoName, storage::Sharing::Shared);
    ok = opened.ok();
    if (ok) newMemo.emplace(std::move(*opened));
  }
  ok = ok && IsOk(files.Rename(storage::PackScratchName, storage::PackCommitName));
  if (!ok) {
    // The new memo file goes with the rest of phase 1: how its close went changes nothing.
    if (newMemo) static_cast<void>(newMemo->Close());
    newMemo.reset();
    DiscardTemporaryFiles(files);
    return false;
  }
  kept = scratch->Count();
  return true;
}
