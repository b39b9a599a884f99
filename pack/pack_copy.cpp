// Phase 1 of the pack: the kept records and their memos are copied into new files beside
// the data files, which themselves are only read. One pass over the table, whatever the
// number of marked records: each kept memo is read once and appended once to "Temp.DBT"
// (in record order, each at a fresh block), each kept record gets its new block number
// and goes into "Temp.DBX" in batches. A record that cannot be read, whose deletion byte
// is neither blank nor '*', or whose memo cannot be read stops the pack: nothing of
// another record is ever written in its place.
#include "pack/pack_internal.h"
#include "record/record.h"
#include "record/record_store.h"
#include "storage/data_set_files.h"
#include "storage/table_writer.h"

using storage::Status;

namespace pack {

namespace {

// Phase 1 once both new files are open.
class Copy {
 public:
  Copy(storage::Table& table, storage::MemoFile& memo, std::span<uint8_t> buffer,
       storage::TableWriter& scratch, storage::MemoFile& temp)
      : table_(table), memo_(memo), buffer_(buffer), scratch_(scratch), temp_(temp) {}

  // Every record, then the packed table completed and the new memo file synced. false
  // with failure set when a step failed.
  bool Run() {
    if (!CopyHeader()) return false;
    for (storage::RecordNo n = 1; n <= table_.Count(); ++n) {
      if (!CopyRecord(n)) return false;
    }
    if (!Step(scratch_.Complete(), PackStep::CompleteTable)) return false;
    return Step(temp_.Sync(), PackStep::SyncMemo);
  }

  std::optional<PackFailure> failure;
  storage::RecordNo lastRead = 0;

 private:
  bool Step(Status status, PackStep step, storage::RecordNo n = 0) {
    if (!IsOk(status)) failure = PackFailure{step, status, n};
    return IsOk(status);
  }

  // The header and the field descriptors, byte for byte as the table has them.
  bool CopyHeader() {
    const storage::Result<std::vector<uint8_t>> header = table_.ReadHeaderBytes();
    if (!Step(header.status(), PackStep::ReadHeader)) return false;
    return Step(scratch_.WriteHeader(*header), PackStep::WriteHeader);
  }

  // Record n: left out when marked, else copied with its memo.
  bool CopyRecord(storage::RecordNo n) {
    const storage::Result<record::Record> r = record::ReadRecord(table_, n);
    if (!Step(r.status(), PackStep::ReadRecord, n)) return false;
    lastRead = n;
    if (r->Mark() == record::RecordMark::Marked) return true;
    if (r->Mark() != record::RecordMark::Live) {
      return Step(Status::InvalidData, PackStep::RecordMark, n);
    }
    if (!Step(record::ReadMemo(memo_, *r, buffer_), PackStep::ReadMemo, n)) return false;
    const storage::Result<storage::BlockText> block = temp_.AppendText(buffer_);
    if (!Step(block.status(), PackStep::AppendMemo, n)) return false;
    const record::RecordImage image =
        record::ComposeRecord(r->Model(), storage::BlockTextView(*block));
    return Step(scratch_.Add(image), PackStep::AddRecord, n);
  }

  storage::Table& table_;
  storage::MemoFile& memo_;
  std::span<uint8_t> buffer_;
  storage::TableWriter& scratch_;
  storage::MemoFile& temp_;
};

// Removes what phase 1 made; the data files were never touched. A file that cannot be
// removed now is a phase-1 leftover, which the next start of qrk removes.
void DiscardTemporaryFiles(storage::FileSystem& files) {
  for (std::string_view name : {storage::PackScratchName, storage::PackTempMemoName}) {
    if (files.Exists(name)) static_cast<void>(files.Unlink(name));
  }
  static_cast<void>(files.SyncDirectory());
}

// The deletion byte of record n := flag, and what it was before. A write that failed
// (its sync, say) may still have changed the file: the record is written back as it was.
storage::Result<uint8_t> PutDeletionByte(storage::Table& table, storage::RecordNo n, uint8_t flag) {
  record::RecordImage image{};
  const Status read = table.ReadRecord(n, image);
  if (!IsOk(read)) return read;
  const uint8_t before = image[0];
  if (before == flag) return before;
  image[0] = flag;
  const Status written = table.WriteRecord(n, image);
  if (IsOk(written)) return before;
  image[0] = before;
  static_cast<void>(table.WriteRecord(n, image));
  return written;
}

}  // namespace

PackedFiles WritePackedFiles(storage::FileSystem& files, storage::Table& table,
                             storage::MemoFile& memo, std::span<uint8_t> buffer,
                             storage::RecordNo n) {
  PackedFiles packed;
  const auto fail = [&packed](PackStep step, Status status) {
    if (!packed.failure) packed.failure = PackFailure{step, status, 0};
  };
  // What the pack writes is made before the record is marked: a pack that cannot even
  // start (a directory the user may not write, a full disk) leaves no mark behind.
  std::optional<storage::MemoFile> temp;
  std::optional<storage::TableWriter> scratch;
  Status status = storage::MemoFile::Create(files, storage::PackTempMemoName);
  if (IsOk(status)) {
    storage::Result<storage::MemoFile> opened =
        storage::MemoFile::Open(files, storage::PackTempMemoName, storage::Sharing::Unshared);
    status = opened.status();
    if (opened) temp.emplace(std::move(*opened));
  }
  if (IsOk(status)) {
    storage::Result<storage::TableWriter> created =
        storage::TableWriter::Create(files, storage::PackScratchName);
    status = created.status();
    if (created) scratch.emplace(std::move(*created));
  }
  if (!IsOk(status)) fail(PackStep::MakeFiles, status);

  std::optional<uint8_t> unmarked;  // the deletion byte to put back, once n is marked
  if (IsOk(status)) {
    const storage::Result<uint8_t> before = PutDeletionByte(table, n, storage::MarkedFlag);
    status = before.status();
    if (before) {
      unmarked = *before;
    } else {
      fail(PackStep::MarkRecord, status);
    }
  }
  if (IsOk(status)) {
    // The new files are synced once, before the commit: a sync per copied memo would
    // only make the pack slow.
    const storage::DeferredSaveSyncs deferred(files);
    Copy copy(table, memo, buffer, *scratch, *temp);
    if (!copy.Run()) status = copy.failure ? copy.failure->status : Status::GeneralFailure;
    packed.failure = copy.failure;
    packed.lastRead = copy.lastRead;
  }
  const auto commitStep = [&](Status step) {
    if (IsOk(status) && !IsOk(step)) {
      status = step;
      fail(PackStep::Commit, step);
    }
  };
  if (temp) commitStep(temp->Close());
  if (scratch) commitStep(scratch->Close());
  if (IsOk(status)) {
    storage::Result<storage::MemoFile> opened =
        storage::MemoFile::Open(files, storage::PackTempMemoName, storage::Sharing::Shared);
    commitStep(opened.status());
    if (opened) packed.newMemo.emplace(std::move(*opened));
  }
  if (IsOk(status)) commitStep(files.Rename(storage::PackScratchName, storage::PackCommitName));
  if (IsOk(status)) {
    // The commit must be on the disk before phase 2 writes over the table: a power cut
    // that undid the rename would leave a half-copied table that no recovery completes.
    // A commit that cannot be made durable is taken back (when the rename back works).
    const Status synced = files.SyncDirectory();
    if (!IsOk(synced) && IsOk(files.Rename(storage::PackCommitName, storage::PackScratchName))) {
      commitStep(synced);
    }
  }
  if (!IsOk(status)) {
    // The new memo file goes with the rest of phase 1: how its close went changes nothing.
    if (packed.newMemo) static_cast<void>(packed.newMemo->Close());
    packed.newMemo.reset();
    DiscardTemporaryFiles(files);
    // Nothing is removed: the record is as it was before. Should even that write fail,
    // the next try of the same write is the best there is; the panel already tells of
    // the failure.
    if (unmarked && *unmarked != storage::MarkedFlag &&
        !PutDeletionByte(table, n, *unmarked).ok()) {
      static_cast<void>(PutDeletionByte(table, n, *unmarked));
    }
    return packed;
  }
  packed.committed = true;
  packed.kept = scratch->Count();
  return packed;
}

}  // namespace pack
