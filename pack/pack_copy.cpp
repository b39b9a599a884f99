// Phase 1 of the pack: the kept records and their memos are copied into new files beside
// the data files, which themselves are only read. One pass over the table, whatever the
// number of marked records: each kept memo is read once and appended once to "Temp.DBT"
// (in record order, each at a fresh block), each kept record gets its new block number
// and goes into "Temp.DBX" in batches. A record that cannot be read, whose deletion byte
// is neither blank nor '*', or whose memo cannot be read stops the pack with the read's
// panel: nothing of another record is ever written in its place.
#include <cstring>

#include "console/screen_kit.h"
#include "record/current_record.h"
#include "pack/pack.h"
#include "storage/station.h"
#include "ui/app_state.h"
#include "ui/screen_helpers.h"
#include "storage/table.h"

std::array<uint8_t, PackBufferSize> PackBuffer;

namespace {

constexpr std::string_view CantGetRecord = " - Can`t Get Record! ";
constexpr std::string_view NotPutIntoDbt = "Values Not Put into DBT !";
constexpr std::string_view NotPutIntoBuffer = "Values Not Put into Buffer !";
constexpr std::string_view NotPutIntoDbf = "Values Not Put into DBF!";
// DOS "invalid data": a deletion byte that is neither blank nor '*'.
constexpr EngineStatus StatusInvalidData = 13;
constexpr uint8_t EndOfFileByte = 0x1A;

// A failed step's panel on rows 12, 14, 16 and its pause.
void Panel(EngineStatus status, std::string_view message, std::string_view field = {},
           std::string_view heading = HeadingFileError) {
  CurrentRecord.LastStatus = status;
  ErrorPanel(status, message, field, PanelTopRow, PanelMessageColumn, heading);
  KitDelay(ErrorPanelPause);
}

// The packed table while it is written.
struct ScratchTable {
  DosFile file;                                 // "Temp.DBX"
  uint16_t headerLength;                        // as "QRK.DBF" has it
  uint16_t recordLength;
  std::array<uint8_t, TableHeaderSize> header;  // "QRK.DBF"'s header, count set at the end
  int32_t written;                              // records in the file
  int32_t kept;                                 // records written or in PackBuffer
  size_t batched;                               // bytes of records waiting in PackBuffer
};

EngineStatus FlushRecords(ScratchTable& t) {
  if (t.batched == 0) return StatusOk;
  const uint64_t at = t.headerLength + static_cast<uint64_t>(t.written) * t.recordLength;
  EngineStatus rc = DosWrite(t.file, at, PackBuffer.data(), t.batched);
  t.written = t.kept;
  t.batched = 0;
  return rc;
}

// The header and the field descriptors, byte for byte as the table has them.
bool CopyHeader(ScratchTable& t) {
  t.headerLength = TableHeaderLength(*Table);
  t.recordLength = TableRecordLength(*Table);
  EngineStatus rc = DosRead(Table->file, 0, PackBuffer.data(), t.headerLength);
  if (rc != StatusOk) {
    Panel(rc, CantGetRecord);
    return false;
  }
  std::memcpy(t.header.data(), PackBuffer.data(), TableHeaderSize);
  rc = DosWrite(t.file, 0, PackBuffer.data(), t.headerLength);
  if (rc != StatusOk) Panel(rc, NotPutIntoDbf);
  return rc == StatusOk;
}

// Record n: left out when marked, else copied with its memo. false stops the pack.
bool CopyRecord(ScratchTable& t, MemoHandle& temp, RecordNumber n) {
  CurrentRecordState& r = CurrentRecord;
  r.Number = n;
  ReadCurrentRecord();  // its own panel on failure
  if (r.LastStatus != StatusOk) return false;
  if (r.DeletedFlag == 1) return true;
  if (r.DeletedFlag != 0) {
    Panel(StatusInvalidData, CantGetRecord);
    return false;
  }
  CopyFieldsToTexts();
  ReadMemo();  // its own panel on failure
  if (r.LastStatus != StatusOk) return false;

  BlockText block{};
  EngineStatus rc = AppendMemoText(temp, MemoBuffer, block);
  if (rc != StatusOk) {
    Panel(rc, NotPutIntoDbt, {}, HeadingMemoFileError);
    return false;
  }
  TextAssign(r.MemoBlockText, BlockTextView(block), MemoFieldLength);
  char type = 0;
  rc = PutField(*Table, TextView(r.FieldNameMemo), r.WorkingRecord.data(),
                TextView(r.MemoBlockText), type);
  if (rc != StatusOk) {
    Panel(rc, NotPutIntoBuffer, TextView(r.FieldNameMemo));
    return false;
  }
  if (t.batched + t.recordLength > PackBufferSize) {
    rc = FlushRecords(t);
    if (rc != StatusOk) {
      Panel(rc, NotPutIntoDbf);
      return false;
    }
  }
  std::memcpy(PackBuffer.data() + t.batched, r.WorkingRecord.data(), t.recordLength);
  t.batched += t.recordLength;
  ++t.kept;
  return true;
}

// The last batch, the end byte, the header with the new count; then to the disk.
bool CompleteScratch(ScratchTable& t) {
  EngineStatus rc = FlushRecords(t);
  if (rc == StatusOk) {
    const uint8_t end = EndOfFileByte;
    rc = DosWrite(t.file, t.headerLength + static_cast<uint64_t>(t.kept) * t.recordLength, &end, 1);
  }
  if (rc == StatusOk) {
    const auto count = static_cast<uint32_t>(t.kept);
    for (int i = 0; i < 4; ++i) t.header[4 + i] = static_cast<uint8_t>(count >> (8 * i));
    rc = DosWrite(t.file, 0, t.header.data(), t.header.size());
  }
  if (rc == StatusOk) rc = DosSync(t.file);
  if (rc != StatusOk) Panel(rc, NotPutIntoDbf);
  return rc == StatusOk;
}

// Removes what phase 1 made; the data files were never touched.
void DiscardTemporaryFiles() {
  if (DosExists(PackScratchName)) DosUnlink(PackScratchName);
  if (DosExists(PackTempMemoName)) DosUnlink(PackTempMemoName);
}

}  // namespace

bool WritePackedFiles(MemoHandle*& newMemo, int32_t& kept) {
  newMemo = nullptr;
  kept = 0;
  // Creating and opening the new files end the pack without a message.
  MemoHandle* temp = nullptr;
  bool ok = CreateMemoFile(PackTempMemoName) == StatusOk &&
            OpenMemoFile(PackTempMemoName, OpenUnshared, temp) == StatusOk;
  ScratchTable t{};
  ok = ok && DosCreate(PackScratchName, t.file) == StatusOk;
  ok = ok && CopyHeader(t);
  for (int32_t n = 1; ok && n <= Table->recordCount; ++n) ok = CopyRecord(t, *temp, n);
  ok = ok && CompleteScratch(t);
  if (ok) {
    EngineStatus rc = DosSync(temp->file);
    if (rc != StatusOk) Panel(rc, NotPutIntoDbt, {}, HeadingMemoFileError);
    ok = rc == StatusOk;
  }
  // Closing and the rename that commits end the pack without a message, like the closes
  // and renames of the swap.
  if (temp != nullptr && CloseMemoFile(temp) != StatusOk) ok = false;
  if (t.file.fd >= 0 && DosClose(t.file) != StatusOk) ok = false;
  ok = ok && OpenMemoFile(PackTempMemoName, OpenShared, newMemo) == StatusOk;
  ok = ok && DosRename(PackScratchName, PackCommitName) == StatusOk;
  if (!ok) {
    if (newMemo != nullptr) CloseMemoFile(newMemo);
    DiscardTemporaryFiles();
    return false;
  }
  kept = t.kept;
  return true;
}
