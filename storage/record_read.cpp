// The read side of record and field access: everything the find-only program needs.
// Each transfer is one positioned read of exactly one record length; there is no cache.
#include <algorithm>
#include <cassert>

#include "storage/byte_order.h"
#include "storage/table.h"

namespace storage {

Result<FieldText> Table::GetField(std::string_view name, std::span<const uint8_t> record) const {
  const Result<FieldInfo> field = FindField(name);
  if (!field) return field.status();
  assert(field->offset + field->length <= record.size());
  return FieldText{field->type,
                   std::string_view(reinterpret_cast<const char*>(record.data()) + field->offset,
                                    field->length)};
}

Status Table::ReadRecord(RecordNo n, std::span<uint8_t> record) {
  assert(IsOpen() && record.size() >= RecordLength());
  const std::span<uint8_t> image = record.first(RecordLength());
  std::fill(image.begin(), image.end(), 0);
  if (n < 1 || n > count_) return Status::RecordRange;
  lastRecord_ = n;
  return file_.Read(RecordOffset(n), image);
}

Result<std::vector<uint8_t>> Table::ReadHeaderBytes() const {
  assert(IsOpen());
  std::vector<uint8_t> bytes(HeaderLength());
  const Status read = ReadHeaderBytes(bytes);
  if (!IsOk(read)) return read;
  return bytes;
}

Status Table::ReadHeaderBytes(std::span<uint8_t> into) const {
  assert(IsOpen() && into.size() >= HeaderLength());
  return file_.Read(0, into.first(HeaderLength()));
}

}  // namespace storage
