// Phase 1 of the pack: the kept records and their memos are copied into new files beside
// the data files, which themselves are only read. One pass over the table, whatever the
// number of marked records: each kept memo is read once and appended once to "Temp.DBT"
// (in record order, each at a fresh block), each kept record gets its new block number
// and goes into "Temp.DBX". A record that cannot be read, whose deletion byte is neither
// blank nor '*', or whose memo cannot be read stops the pack: nothing of another record
// is ever written in its place.
//
// The pack has every other station shut out, so it streams: the table is read in runs of
// records under one record lock of all of them, the memos through a read-ahead window
// under one memo-file lock, and both new files are written in batches. No buffer grows
// with the files, and every one is taken before the record is marked.
#include <algorithm>
#include <cassert>
#include <cstdint>

#include "pack/pack_internal.h"
#include "record/record.h"
#include "record/record_store.h"
#include "storage/data_set_files.h"
#include "storage/locks.h"
#include "storage/memo_writer.h"
#include "storage/table_writer.h"

using storage::Status;

namespace pack {

namespace {

constexpr storage::RecordNo RunRecords = 4096;  // records read at once
constexpr std::size_t MemoWindow = 1 << 20;     // bytes of the memo file read at once

// The memos of the table's memo file, read through a window that moves forward with them
// (the memos of a table mostly follow each other in record order).
class MemoStream {
 public:
  MemoStream(storage::MemoFile& memo, std::span<uint8_t> window) : memo_(memo), window_(window) {}

  // The memo at blockText as ReadText into a buffer of `limit` bytes and AppendText would
  // store it: its bytes up to the first 0 or end byte, at most limit - 1 of them, copied
  // into buffer and followed by an end byte there; the bytes stored. NoField and
  // ShortRead as ReadText; the read's status.
  storage::Result<std::span<const uint8_t>> Text(std::string_view blockText,
                                                 std::span<uint8_t> buffer) {
    int64_t block = 0;
    if (!storage::ParseBlockText(blockText, block) || block < 1) return Status::NoField;
    const std::size_t limit = buffer.size() - 1;
    const uint64_t offset = storage::MemoBlockOffset(block);
    if (offset < start_ || offset >= start_ + held_) {
      const Status moved = MoveTo(block);
      if (!IsOk(moved)) return moved;
    }
    std::size_t length = Scan(offset, limit);
    // Cut off by the window's end rather than by the memo's or the file's: read it whole.
    if (length == start_ + held_ - offset && length < limit && held_ == window_.size()) {
      const Status moved = MoveTo(block);
      if (!IsOk(moved)) return moved;
      length = Scan(offset, limit);
    }
    const auto from = window_.begin() + static_cast<std::ptrdiff_t>(offset - start_);
    std::copy_n(from, length, buffer.begin());
    buffer[length] = storage::EndByte;
    return std::span<const uint8_t>(buffer.first(length + 1));
  }

 private:
  // The window := the file from block on. ShortRead for a block at or past the end.
  Status MoveTo(int64_t block) {
    const storage::Partial read = memo_.ReadSpan(block, window_);
    held_ = read.done;
    start_ = storage::MemoBlockOffset(block);
    return read.status;
  }
  // The memo's length at offset inside the window: up to its first 0 or end byte, at most
  // limit bytes, at most what the window holds.
  std::size_t Scan(uint64_t offset, std::size_t limit) const {
    const auto from = window_.begin() + static_cast<std::ptrdiff_t>(offset - start_);
    const std::size_t span = std::min<std::size_t>(limit, start_ + held_ - offset);
    const auto end = std::find_if(from, from + static_cast<std::ptrdiff_t>(span),
                                  [](uint8_t b) { return b == 0 || b == storage::EndByte; });
    return static_cast<std::size_t>(end - from);
  }

  storage::MemoFile& memo_;
  std::span<uint8_t> window_;
  uint64_t start_ = 0;    // the file offset of the window's first byte
  std::size_t held_ = 0;  // bytes the window holds
};

// Phase 1 once both new files are open.
class Copy {
 public:
  Copy(storage::Table& table, storage::MemoFile& memo, std::span<uint8_t> buffer,
       PackBuffers& buffers, storage::TableWriter& scratch, storage::MemoWriter& temp)
      : table_(table),
        memo_(memo),
        buffer_(buffer),
        buffers_(buffers),
        scratch_(scratch),
        temp_(temp) {}

  // Every record, then the packed table completed and the new memo file synced. false
  // with failure set when a step failed.
  bool Run() {
    if (!CopyHeader()) return false;
    const storage::RecordNo count = table_.Count();
    if (count > 0) {
      storage::RecordLock records(table_, 1, count);
      if (!Step(records.status(), PackStep::ReadRecord, 1)) return false;
      storage::MemoLock memos(memo_);
      if (!Step(memos.status(), PackStep::ReadMemo, 1)) return false;
      if (!CopyRecords(count)) return false;
      if (!Step(memos.Unlock(), PackStep::ReadMemo, count)) return false;
      if (!Step(records.Unlock(), PackStep::ReadRecord, count)) return false;
    }
    if (!Step(scratch_.Complete(), PackStep::CompleteTable)) return false;
    return Step(temp_.Complete(), PackStep::SyncMemo);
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
    const std::span<uint8_t> header = buffers_.records.Bytes().first(table_.HeaderLength());
    if (!Step(table_.ReadHeaderBytes(header), PackStep::ReadHeader)) return false;
    return Step(scratch_.WriteHeader(header), PackStep::WriteHeader);
  }

  bool CopyRecords(storage::RecordNo count) {
    assert(table_.RecordLength() == storage::QrkRecordLength);
    const std::span<uint8_t> run = buffers_.records.Bytes();
    MemoStream memos(memo_, buffers_.memoWindow.Bytes());
    for (storage::RecordNo n = 1; n <= count; n += RunRecords) {
      const storage::RecordNo want = std::min(RunRecords, count - n + 1);
      const storage::Partial read = table_.ReadRecordRun(n, want, run);
      const auto done = static_cast<storage::RecordNo>(read.done);
      for (storage::RecordNo i = 0; i < done; ++i) {
        record::RecordImage image;
        std::copy_n(run.begin() + static_cast<std::ptrdiff_t>(i) * storage::QrkRecordLength,
                    image.size(), image.begin());
        if (!CopyRecord(record::Record(n + i, image), memos)) return false;
      }
      if (!Step(read.status, PackStep::ReadRecord, n + done)) return false;
    }
    return true;
  }

  // A record: left out when marked, else copied with its memo.
  bool CopyRecord(const record::Record& r, MemoStream& memos) {
    const storage::RecordNo n = r.Number();
    lastRead = n;
    if (r.Mark() == record::RecordMark::Marked) return true;
    if (r.Mark() != record::RecordMark::Live) {
      return Step(Status::InvalidData, PackStep::RecordMark, n);
    }
    const storage::Result<std::span<const uint8_t>> text = memos.Text(r.MemoBlock(), buffer_);
    if (!Step(text.status(), PackStep::ReadMemo, n)) return false;
    const storage::Result<storage::BlockText> block = temp_.Add(*text);
    if (!Step(block.status(), PackStep::AppendMemo, n)) return false;
    // The record as it was, naming where its memo is now.
    record::FieldTexts texts = r.Texts();
    texts[storage::QrkField::Memo] = storage::BlockTextView(*block);
    const record::RecordImage image = record::ComposeRecord(texts);
    return Step(scratch_.Add(image), PackStep::AddRecord, n);
  }

  storage::Table& table_;
  storage::MemoFile& memo_;
  std::span<uint8_t> buffer_;
  PackBuffers& buffers_;
  storage::TableWriter& scratch_;
  storage::MemoWriter& temp_;
};

// Removes what phase 1 made, the files it made under their names and nothing that may
// stand there by now; the data files were never touched. A file that cannot be removed
// now is a phase-1 leftover, which the next start of qrk removes.
void DiscardTemporaryFiles(storage::FileSystem& files, const OwnFiles& own) {
  const std::pair<std::string_view, std::optional<storage::FileId>> made[] = {
      {storage::PackScratchName, own.scratch}, {storage::PackTempMemoName, own.newMemo}};
  bool removed = false;
  for (const auto& [name, file] : made) {
    if (file && files.Look(name).file == *file) removed = IsOk(files.Unlink(name)) || removed;
  }
  if (removed) static_cast<void>(files.SyncDirectory());
}

// The deletion byte of record n := flag, and what it was before. A write that failed
// (its sync, say) may still have changed the file: the record is written back as it was.
storage::Result<uint8_t> PutDeletionByte(storage::Table& table, storage::RecordNo n, uint8_t flag) {
  // Every other station is shut out, but a record is written under its lock all the same.
  storage::RecordLock lock(table, n);
  if (!lock) return lock.status();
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

// Phase 1's steps, one after the other while all went well: the first that fails sets
// status and the failure, and every step after it does nothing but Finish, which undoes
// what was done.
class PhaseOne {
 public:
  PhaseOne(storage::FileSystem& files, storage::Table& table, storage::MemoFile& memo)
      : files_(files), table_(table), memo_(memo), own_{.memo = memo.Identity()} {}

  bool Ok() const { return IsOk(status_); }

  // Under the pack access with no commit left, plain temporary files are what a cut-off
  // phase 1 left, as long as the open memo file is "QRK.DBT" (else it may be "Temp.DBT"
  // itself); anything else at their names stops the pack before it makes a thing.
  void Start() {
    if (!files_.Exists(storage::PackCommitName) &&
        files_.Look(storage::DataMemoName).file == own_.memo) {
      RemovePhaseOneLeftovers(files_);
    }
    CheckNames();
  }

  // What the pack writes is made before the record is marked: a pack that cannot even
  // start (a directory the user may not write, a full disk) leaves no mark behind.
  void MakeFiles() {
    storage::Result<storage::MemoWriter> memo =
        storage::MemoWriter::Create(files_, storage::PackTempMemoName);
    status_ = memo.status();
    if (!memo) return Fail(PackStep::MakeFiles, status_, storage::PackTempMemoName);
    temp_.emplace(std::move(*memo));
    own_.newMemo = temp_->Identity();
    storage::Result<storage::TableWriter> table =
        storage::TableWriter::Create(files_, storage::PackScratchName);
    status_ = table.status();
    if (!table) return Fail(PackStep::MakeFiles, status_, storage::PackScratchName);
    scratch_.emplace(std::move(*table));
    own_.scratch = scratch_->Identity();
  }

  void MarkRecord(storage::RecordNo n) {
    const storage::Result<uint8_t> before = PutDeletionByte(table_, n, storage::MarkedFlag);
    status_ = before.status();
    if (!before) return Fail(PackStep::MarkRecord, status_);
    unmarked_ = *before;
  }

  void CopyRecords(std::span<uint8_t> buffer, PackBuffers& buffers) {
    // The new files are synced once, before the commit: a sync per copied memo would only
    // make the pack slow.
    const storage::DeferredSaveSyncs deferred(files_);
    Copy copy(table_, memo_, buffer, buffers, *scratch_, *temp_);
    if (!copy.Run()) status_ = copy.failure ? copy.failure->status : Status::GeneralFailure;
    packed_.failure = copy.failure;
    packed_.lastRead = copy.lastRead;
  }

  // The new files closed, "Temp.DBT" opened again, and "Temp.DBX" renamed "Temp.DBF" and
  // made durable: the commit. The files made are closed whatever went before.
  void Commit() {
    if (temp_) CommitStep(temp_->Close());
    if (scratch_) CommitStep(scratch_->Close());
    if (Ok()) {
      storage::Result<storage::MemoFile> opened =
          storage::MemoFile::Open(files_, storage::PackTempMemoName, storage::Sharing::Shared);
      CommitStep(opened.status());
      if (opened) packed_.newMemo.emplace(std::move(*opened));
    }
    // Whatever stands at the names now (the copy may have taken a while): the memo file
    // just opened and the table to be renamed must be the ones written.
    if (Ok() && packed_.newMemo->Identity() != *own_.newMemo) {
      status_ = Status::AccessDenied;
      Fail(PackStep::NameInTheWay, status_, storage::PackTempMemoName);
    }
    if (Ok()) CheckNames();
    if (Ok()) {
      const Status renamed = files_.Rename(storage::PackScratchName, storage::PackCommitName);
      // A name put in the way since the check is named as the check would have named it.
      if (!IsOk(renamed)) CheckNames();
      CommitStep(renamed);
    }
    if (Ok()) {
      // The commit must be on the disk before phase 2 writes over the table: a power cut
      // that undid the rename would leave a half-copied table that no recovery completes.
      // A commit that cannot be made durable is taken back (when the rename back works).
      const Status synced = files_.SyncDirectory();
      if (!IsOk(synced) && IsOk(files_.Rename(storage::PackCommitName, storage::PackScratchName))) {
        CommitStep(synced);
      }
    }
  }

  // What phase 1 did, committed, or undone after a failure: record n unmarked again.
  PackedFiles Finish(storage::RecordNo n) {
    if (Ok()) {
      packed_.committed = true;
      packed_.kept = scratch_->Count();
      return std::move(packed_);
    }
    // The new memo file goes with the rest of phase 1: how its close went changes nothing.
    if (packed_.newMemo) static_cast<void>(packed_.newMemo->Close());
    packed_.newMemo.reset();
    DiscardTemporaryFiles(files_, own_);
    // Nothing is removed: the record is as it was before. Should even that write fail,
    // the next try of the same write is the best there is; the panel already tells of the
    // failure.
    if (unmarked_ && *unmarked_ != storage::MarkedFlag &&
        !PutDeletionByte(table_, n, *unmarked_).ok()) {
      static_cast<void>(PutDeletionByte(table_, n, *unmarked_));
    }
    return std::move(packed_);
  }

 private:
  void Fail(PackStep step, Status status, std::string_view name = {}) {
    if (!packed_.failure) packed_.failure = PackFailure{step, status, 0, name};
  }

  void CheckNames() {
    if (const std::optional<NameInTheWay> blocked = CommitNamesInTheWay(files_, own_)) {
      status_ = blocked->status;
      Fail(PackStep::NameInTheWay, blocked->status, blocked->name);
    }
  }

  void CommitStep(Status step) {
    if (Ok() && !IsOk(step)) {
      status_ = step;
      Fail(PackStep::Commit, step);
    }
  }

  storage::FileSystem& files_;
  storage::Table& table_;
  storage::MemoFile& memo_;
  PackedFiles packed_;
  OwnFiles own_;
  Status status_ = Status::Ok;
  std::optional<storage::MemoWriter> temp_;
  std::optional<storage::TableWriter> scratch_;
  std::optional<uint8_t> unmarked_;  // the deletion byte to put back, once n is marked
};

}  // namespace

storage::Result<PackBuffers> PackBuffers::Allocate() {
  storage::Result<storage::ByteBuffer> window = storage::ByteBuffer::Allocate(MemoWindow);
  if (!window) return window.status();
  storage::Result<storage::ByteBuffer> records = storage::ByteBuffer::Allocate(
      static_cast<std::size_t>(RunRecords) * storage::QrkRecordLength);
  if (!records) return records.status();
  // A header of the largest length fits before the records are read.
  static_assert(static_cast<std::size_t>(RunRecords) * storage::QrkRecordLength > UINT16_MAX);
  return PackBuffers{.memoWindow = std::move(*window), .records = std::move(*records)};
}

PackedFiles WritePackedFiles(storage::FileSystem& files, storage::Table& table,
                             storage::MemoFile& memo, std::span<uint8_t> buffer,
                             PackBuffers& buffers, storage::RecordNo n) {
  PhaseOne phase(files, table, memo);
  phase.Start();
  if (phase.Ok()) phase.MakeFiles();
  if (phase.Ok()) phase.MarkRecord(n);
  if (phase.Ok()) phase.CopyRecords(buffer, buffers);
  phase.Commit();
  return phase.Finish(n);
}

}  // namespace pack
