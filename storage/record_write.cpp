// The write side of record and field access: writing, appending, marking and removing
// records, and putting field text. Kept apart from the read side so that the find-only
// program links none of it.
//
// Appends and removals change the record count. Another station may have changed it
// since this table last looked, so both re-read it under the header lock and hold that
// lock until the new count is in the file: two stations appending in turn then always
// write to different places.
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

Status Table::WriteAt(RecordNo n, std::span<const uint8_t> record) {
  assert(record.size() >= RecordLength());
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
  return WriteAt(n, record);
}

Status Table::AppendRecord(std::span<const uint8_t> record) {
  assert(IsOpen());
  HeaderLock lock(*this);
  if (!lock) return lock.status();
  Status status = ReadCountFromFile();
  if (!IsOk(status)) return status;
  const RecordNo before = count_;
  if (before == MaxRecordNo) return Status::RecordRange;
  const RecordNo n = before + 1;
  status = WriteAt(n, record);
  if (!IsOk(status)) return status;
  SetCount(n);
  status = file_.Write(RecordOffset(n) + RecordLength(), AppendEndBytes);
  if (IsOk(status)) status = WriteHeader();
  // The record is not in the table unless its count reached the file: keep the count in
  // step with the file, so the next append writes over the uncounted record.
  if (!IsOk(status)) SetCount(before);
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

Status Table::RemoveRecord(RecordNo n) {
  assert(IsOpen());
  HeaderLock lock(*this);
  if (!lock) return lock.status();
  Status status = ReadCountFromFile();
  if (!IsOk(status)) return status;
  const RecordNo count = count_;
  if (n < 1 || n > count) return Status::RemoveRange;
  std::vector<uint8_t> record(RecordLength());
  for (RecordNo i = n; i < count; ++i) {
    status = ReadRecord(i + 1, record);
    if (IsOk(status)) status = WriteAt(i, record);
    if (IsOk(status) && i == count - 1) {
      const uint64_t end = RecordOffset(i) + RecordLength();
      status = file_.Write(end, std::span<const uint8_t>(&EndByte, 1));
      if (IsOk(status)) status = file_.Truncate(end + 1);
    }
    if (!IsOk(status)) return status;
  }
  SetCount(count - 1);
  return WriteHeader();
}

}  // namespace storage
