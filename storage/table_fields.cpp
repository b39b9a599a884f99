// A table's field descriptors, and fields looked up by name.
//
// A table holds at most 127 fields: a lookup is a plain search of the descriptors, in
// their order, so of two fields with one name the first is found.
#include <algorithm>
#include <array>

#include "storage/table.h"

namespace storage {

namespace {

constexpr std::size_t MaxDescriptorsRead = MaxFields + 1;  // one more than fits, to see too many

// The descriptors from offset 32 up to the 0x0D byte or the end of the file, at most
// MaxDescriptorsRead of them. A read that finds fewer than 32 bytes ends the list.
Status ReadFieldDescriptors(const File& file, std::vector<FieldDescriptor>& list) {
  list.clear();
  for (;;) {
    std::array<uint8_t, FieldDescriptorSize> d{};
    const uint64_t at = TableHeaderSize + static_cast<uint64_t>(list.size()) * FieldDescriptorSize;
    const Status read = file.Read(at, d);
    if (read == Status::ShortRead) return Status::Ok;
    if (!IsOk(read)) return read;
    if (d[0] == DescriptorEnd) return Status::Ok;
    if (list.size() == MaxDescriptorsRead) return Status::NotTable;
    FieldDescriptor f{};
    f.name.fill('\0');
    for (std::size_t i = 0; i < FieldNameLength && d[i] != 0; ++i)
      f.name[i] = static_cast<char>(d[i]);
    f.type = static_cast<char>(d[11]);
    f.length = d[16];
    f.decimals = f.type == 'N' ? d[17] : 0;
    list.push_back(f);
  }
}

}  // namespace

Status Table::ReadFields() {
  std::vector<FieldDescriptor> list;
  const Status read = ReadFieldDescriptors(file_, list);
  if (!IsOk(read)) return read;

  // The layout must hold its fields: descriptors inside the header, fields inside a record.
  int recordSpan = 1;
  for (const FieldDescriptor& f : list) recordSpan += f.length;
  const int count = static_cast<int>(list.size());
  const int headerSpan = TableHeaderSize + FieldDescriptorSize * count + 1;
  if (count < 1 || count > MaxFields || HeaderLength() < headerSpan ||
      RecordLength() < recordSpan) {
    return Status::NotTable;
  }

  uint16_t at = 1;
  for (FieldDescriptor& f : list) {
    f.offset = at;
    at = static_cast<uint16_t>(at + f.length);
  }
  fields_ = std::move(list);
  return Status::Ok;
}

Result<FieldInfo> Table::FindField(std::string_view name) const {
  std::array<char, FieldNameLength> wanted{};
  const std::size_t len = std::min(name.size(), FieldNameLength);
  for (std::size_t i = 0; i < len; ++i) {
    const char c = name[i];
    wanted[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const std::string_view key(wanted.data(), len);
  const auto found = std::find_if(fields_.begin(), fields_.end(),
                                  [key](const FieldDescriptor& f) { return f.Name() == key; });
  if (found == fields_.end()) return Status::NoField;
  return FieldInfo{found->type, found->length, found->decimals, found->offset,
                   static_cast<uint16_t>(found - fields_.begin() + 1)};
}

}  // namespace storage
