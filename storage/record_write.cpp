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
// record and its end bytes reach the disk before the count that names them. What a cut
// leaves between the two is an uncounted tail, cut by the next append or at start-up.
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

bool Table::GuardsRecord(RecordNo n) const {
  if (!shared_) return true;  // nobody else writes an unshared table
  const bool recordLock =
      lockedRecord_ != 0 && n >= lockedRecord_ && n - lockedRecord_ < lockedCount_;
  // The place after the last record belongs to whoever holds the count.
  return recordLock || (headerLocked_ && n == count_ + 1);
}

Status Table::WriteAt(RecordNo n, std::span<const uint8_t> record) {
  assert(record.size() >= RecordLength());
  assert(GuardsRecord(n) && "a record is written under a lock of its bytes");
  const Status written = file_.Write(RecordOffset(n), record.first(RecordLength()));
  lastRecord_ = n;
  headerDirty_ = true;
  return written;
}

Status Table::WriteRecord(RecordNo n, std::span<const uint8_t> record) {
  assert(IsOpen());
  if (n < 1 || static_cast<uint64_t>(n) > static_cast<uint64_t>(count_) + 1) {
    return Status::RecordRange;
  }
  const Status written = WriteAt(n, record);
  return IsOk(written) ? file_.SaveSync() : written;
}

Status Table::CutTail() {
  assert(headerLocked_ || !shared_);
  const uint64_t end = RecordsEnd();
  const Status cut = file_.Truncate(end);
  if (!IsOk(cut)) return cut;
  return file_.Write(end, std::span<const uint8_t>(&EndByte, 1));
}

Status Table::WriteRecordAfterLast(std::span<const uint8_t> record) {
  const RecordNo n = count_ + 1;
  // The record lock of the place the count gives, taken inside the header lock (the order
  // of storage/locks.h): a reader of that record waits until it is whole.
  RecordLock place(*this, n);
  if (!place) return place.status();
  Status status = WriteAt(n, record);
  if (IsOk(status)) status = file_.Write(RecordOffset(n) + RecordLength(), AppendEndBytes);
  if (IsOk(status)) status = file_.SaveSync();
  return place.Finish(status);
}

Status Table::AppendRecord(std::span<const uint8_t> record) {
  assert(IsOpen());
  HeaderLock lock(*this);
  if (!lock) return lock.status();
  Status status = ReadCountFromFile();
  if (!IsOk(status)) return status;
  const RecordNo before = count_;
  if (before == MaxRecordNo) return Status::RecordRange;
  const Result<uint64_t> size = SizeHoldingRecords();
  if (!size) return size.status();
  // A tail the new record and its end bytes would not cover must not survive behind them.
  if (*size - RecordsEnd() > AppendEndBytes.size()) status = CutTail();
  if (IsOk(status)) status = WriteRecordAfterLast(record);
  if (!IsOk(status)) return status;
  SetCount(before + 1);
  status = WriteHeader();
  if (IsOk(status)) status = file_.SaveSync();
  if (!IsOk(status)) PutCountBack(before);
  return status;
}

void Table::PutCountBack(RecordNo count) {
  // The record is not in the table unless its count is on the disk: put the old count
  // back, so that the file says what the caller is told, and the next append writes over
  // the uncounted record. Should even that fail, this table takes the count the file has,
  // so that it counts what every other station sees.
  SetCount(count);
  Status status = WriteHeader();
  if (IsOk(status)) status = file_.Sync();
  if (!IsOk(status)) static_cast<void>(ReadCountFromFile());
}

Status Table::CutUncountedTail() {
  assert(IsOpen());
  HeaderLock lock(*this);
  if (!lock) return lock.status();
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
  status = CutTail();
  if (IsOk(status)) status = file_.SaveSync();
  return status;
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
