// The write side of record and field access: writing, appending, marking and removing
// records, and putting field text. Kept apart from the read side so that the find-only
// program links none of it.
//
// Appends change the record count. Another station may have changed it since this table
// last looked, so an append re-reads it under the header lock and holds that lock until
// the new count is in the file: two stations appending in turn then always write to
// different places. The record itself is written under the record lock of the place
// that count gives.
//
// An append is made so that a cut (a kill, or a power loss that keeps any part of the
// writes not yet synced) leaves the table as it was or with the new record counted: the
// record, its end bytes and the count are one journal entry (storage/journal.h), so the
// recovery never finds the count without the record. What a kill leaves between them is
// an uncounted tail, cut by the next append or at start-up.
//
// The open for writing is here too: it attaches the journal, which only the write side
// needs.
#include <algorithm>
#include <array>
#include <cassert>
#include <vector>

#include "storage/locks.h"
#include "storage/table.h"

namespace storage {

namespace {

constexpr std::array<uint8_t, 5> AppendEndBytes = {EndByte, EndByte, EndByte, EndByte, EndByte};

}  // namespace

Status Table::PutField(std::string_view name, std::span<uint8_t> record,
                       std::string_view value) const {
  const Result<FieldInfo> field = FindField(name);
  if (!field) return field.status();
  assert(field->offset + field->length <= record.size());
  const std::span<uint8_t> bytes = record.subspan(field->offset, field->length);
  std::fill(bytes.begin(), bytes.end(), static_cast<uint8_t>(' '));
  const std::size_t n = std::min(value.size(), bytes.size());
  std::copy_n(value.begin(), n, bytes.begin());
  return Status::Ok;
}

Result<Table> Table::Open(FileSystem& files, std::string_view name, Sharing sharing) {
  Result<Table> table = OpenOn(files.Open(name, Access::ReadWrite), sharing, true);
  if (!table) return table;
  // The table first: a missing one is reported as such, and no journal made beside it.
  Result<Journal> journal = Journal::Open(files, name, sharing);
  if (!journal) return journal.status();
  table->journal_.emplace(std::move(*journal));
  table->fileName_ = JournalName(name);
  return table;
}

bool Table::GuardsRecord(RecordNo n) const {
  if (!shared_) return true;  // nobody else writes an unshared table
  const bool recordLock =
      lockedRecord_ != 0 && n >= lockedRecord_ && n - lockedRecord_ < lockedCount_;
  // The place after the last record belongs to whoever holds the count.
  return recordLock || (headerLocked_ && n == count_ + 1);
}

void Table::StageRecord(RecordNo n, std::span<const uint8_t> record, JournalBatch& batch) {
  assert(record.size() >= RecordLength());
  assert(GuardsRecord(n) && "a record is written under a lock of its bytes");
  const std::span<const uint8_t> image = record.first(RecordLength());
  // A record in use is written over; the place after the last one holds nothing counted.
  if (n <= count_) {
    batch.InPlace(file_, FileName(), RecordOffset(n), image);
  } else {
    batch.Fresh(file_, FileName(), RecordOffset(n), image);
  }
  lastRecord_ = n;
  headerDirty_ = true;
  // Close writes the header back once a record was written: installed by the first write,
  // so that a program that only reads links no write path.
  writeBack_ = &Table::WriteHeader;
}

Status Table::RefusedWrite(RecordNo n) {
  // As a write that failed: noted, so that the header's write-back is tried (and refused).
  lastRecord_ = n;
  headerDirty_ = true;
  writeBack_ = &Table::WriteHeader;
  return Status::InvalidHandle;
}

Status Table::WriteRecord(RecordNo n, std::span<const uint8_t> record, JournalBatch& batch) {
  assert(IsOpen());
  if (!journal_) return RefusedWrite(n);
  if (n < 1 || static_cast<uint64_t>(n) > static_cast<uint64_t>(count_) + 1) {
    return Status::RecordRange;
  }
  StageRecord(n, record, batch);
  return Status::Ok;
}

Status Table::WriteRecord(RecordNo n, std::span<const uint8_t> record) {
  assert(IsOpen());
  if (!journal_) return RefusedWrite(n);
  JournalBatch batch(*journal_);
  const Status staged = WriteRecord(n, record, batch);
  if (!IsOk(staged)) return staged;
  return batch.Commit();
}

Status Table::WriteHeader() {
  assert(IsOpen());
  assert((!shared_ || headerLocked_) && "the header is written under the header lock");
  AssertInvariants();
  if (!journal_) return Status::InvalidHandle;
  // Written as the caller asks; journaled (and so synced) only when it changes the file.
  JournalBatch batch(*journal_, JournalBatch::Ends::Unsynced);
  batch.InPlace(file_, FileName(), 0, header_);
  return batch.Commit();
}

Status Table::CutTail(JournalBatch::Ends ends) {
  assert(headerLocked_ || !shared_);
  const uint64_t end = RecordsEnd();
  JournalBatch batch(*journal_, ends);
  batch.Cut(file_, FileName(), end);
  batch.Fresh(file_, FileName(), end, std::span<const uint8_t>(&EndByte, 1));
  return batch.Commit();
}

Status Table::CommitAppend(std::span<const uint8_t> record) {
  const RecordNo n = count_ + 1;
  // The record lock of the place the count gives, taken inside the header lock (the order
  // of storage/locks.h): a reader of that record waits until it is whole.
  RecordLock place(*this, n);
  if (!place) return place.status();
  JournalBatch batch(*journal_);
  StageRecord(n, record, batch);
  batch.Fresh(file_, FileName(), RecordOffset(n) + RecordLength(), AppendEndBytes);
  SetCount(n);
  AssertInvariants();
  batch.InPlace(file_, FileName(), 0, header_);
  return place.Finish(batch.Commit());
}

Status Table::AppendRecord(std::span<const uint8_t> record) {
  assert(IsOpen());
  if (!journal_) return RefusedWrite(count_ + 1);
  HeaderLock lock(*this);
  if (!lock) return lock.status();
  // A save a writer that died left is finished before the count is read.
  const Result<JournalState> settled = journal_->Settle();
  if (!settled) return settled.status();
  Status status = ReadCountFromFile();
  if (!IsOk(status)) return status;
  const RecordNo before = count_;
  if (before == MaxRecordNo) return Status::RecordRange;
  const Result<uint64_t> size = SizeHoldingRecords();
  if (!size) return size.status();
  // A tail the new record and its end bytes would not cover must not survive behind them.
  if (*size - RecordsEnd() > AppendEndBytes.size()) status = CutTail(JournalBatch::Ends::Unsynced);
  if (IsOk(status)) status = CommitAppend(record);
  if (!IsOk(status)) {
    // The record is not in the table unless its count is on the disk: the journal put the
    // old count back. Should even that have failed, this table takes the count the file
    // has, so that it counts what every other station sees.
    SetCount(before);
    if (!IsOk(ReadCountFromFile())) SetCount(before);
  }
  return status;
}

Status Table::CutUncountedTail() {
  assert(IsOpen());
  if (!journal_) return Status::InvalidHandle;
  HeaderLock lock(*this);
  if (!lock) return lock.status();
  const Result<JournalState> settled = journal_->Settle();
  if (!settled) return settled.status();
  Status status = ReadCountFromFile();
  if (!IsOk(status)) return status;
  const Result<uint64_t> size = SizeHoldingRecords();
  if (!size) return size.status();
  const uint64_t tail = *size - RecordsEnd();
  if (tail == 0) return Status::Ok;
  if (tail <= AppendEndBytes.size()) {
    std::array<uint8_t, AppendEndBytes.size()> bytes{};
    const std::span<uint8_t> part(bytes.data(), static_cast<std::size_t>(tail));
    status = file_.Read(RecordsEnd(), part);
    if (!IsOk(status)) return status;
    if (std::all_of(part.begin(), part.end(), [](uint8_t b) { return b == EndByte; })) {
      return Status::Ok;
    }
  }
  return CutTail(JournalBatch::Ends::Saved);
}

Status Table::MarkDeleted(RecordNo n) {
  assert(IsOpen());
  std::vector<uint8_t> record(RecordLength());
  Status status = ReadRecord(n, record);
  if (!IsOk(status)) return status;
  record[0] = MarkedFlag;
  return WriteRecord(n, record);
}

}  // namespace storage
