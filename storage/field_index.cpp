// Field descriptors and the hashed name index.
//
// The index has 127 buckets (cells 0..126) and 40 overflow cells (127..166). A bucket
// holds 0, the number of the one field hashed to it, or the index (128..166) of the
// overflow cell where its chain starts; a chain runs down from its start through the
// overflow cells to the first empty one, and chains of different buckets may interleave
// (lookup compares names). Overflow cells are handed out from 166 downwards: the first
// collision on a bucket takes two (the field that owned it and the new one), every further
// one a single cell.
//
// Of the eight hash methods the first with the fewest collisions is used. A table whose
// fields cannot all be held (more than 127, or the chosen method needing more than 40
// overflow cells) is refused as NotTable rather than written past the index.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "storage/byte_order.h"
#include "storage/table.h"

namespace storage {

namespace {

constexpr int ChainStart = 128;  // bucket values from here on name an overflow cell
constexpr int FirstOverflow = FieldIndexBuckets;           // 127
constexpr int LastOverflow = FieldIndexCells - 1;          // 166
constexpr std::size_t MaxDescriptorsRead = MaxFields + 1;  // one more than fits, to see too many

constexpr int W[FieldNameLength] = {47, 43, 37, 23, 19, 17, 13, 11, 7, 5};
constexpr int V[FieldNameLength] = {5, 7, 11, 13, 17, 19, 23, 37, 43, 47};

int32_t D(const uint8_t* c, int i) { return static_cast<int32_t>(GetLe32(c + i - 1)); }
int16_t S(const uint8_t* c, int i) { return static_cast<int16_t>(GetLe16(c + i - 1)); }

int Bucket(int method, std::string_view name) {
  int r = FieldNameHash(method, name);
  return r < 0 ? -r : r;
}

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
    for (int i = 0; i < FieldNameLength && d[i] != 0; ++i) f.name[i] = static_cast<char>(d[i]);
    f.type = static_cast<char>(d[11]);
    f.length = d[16];
    f.decimals = f.type == 'N' ? d[17] : 0;
    list.push_back(f);
  }
}

struct MethodCost {
  int collisions;     // fields whose bucket was already taken
  int overflowCells;  // overflow cells a build with this method needs
};

MethodCost CostOf(int method, const std::vector<FieldDescriptor>& list) {
  std::array<uint8_t, FieldIndexBuckets> inBucket{};
  MethodCost cost{0, 0};
  for (const FieldDescriptor& f : list) {
    uint8_t& n = inBucket[static_cast<std::size_t>(Bucket(method, f.Name()))];
    if (n >= 1) ++cost.collisions;
    cost.overflowCells += n == 1 ? 2 : n > 1 ? 1 : 0;
    ++n;
  }
  return cost;
}

}  // namespace

// One build of the index with method; the method's overflow need was checked before.
void Table::FillIndex(int method) {
  fieldIndex_.fill(0);
  int next = LastOverflow;
  for (std::size_t j = 1; j <= fields_.size(); ++j) {
    auto b = static_cast<std::size_t>(Bucket(method, fields_[j - 1].Name()));
    const uint16_t cell = fieldIndex_[b];
    const auto number = static_cast<uint16_t>(j);
    if (cell == 0) {
      fieldIndex_[b] = number;
    } else if (cell >= ChainStart) {
      assert(next >= FirstOverflow);
      fieldIndex_[static_cast<std::size_t>(next--)] = number;
    } else {
      assert(next - 1 >= FirstOverflow);
      fieldIndex_[b] = static_cast<uint16_t>(next);
      fieldIndex_[static_cast<std::size_t>(next--)] = cell;
      fieldIndex_[static_cast<std::size_t>(next--)] = number;
    }
  }
  hashMethod_ = static_cast<uint8_t>(method);
}

int16_t FieldNameHash(int method, std::string_view name) {
  uint8_t c[FieldNameLength] = {};
  const size_t len = std::min(name.size(), static_cast<size_t>(FieldNameLength));
  for (size_t i = 0; i < len; ++i) c[i] = static_cast<uint8_t>(name[i]);
  const int L = static_cast<int>(len);
  int32_t s = 0;  // every sum fits: at most 10 terms of 255 * 47
  switch (method) {
    case 1: {
      uint32_t sum = 0;
      for (int i = 0; i < FieldNameLength; i += 2) sum += c[i] + 256u * c[i + 1];
      s = static_cast<int16_t>(static_cast<uint16_t>(sum));
      break;
    }
    case 2:
      for (int i = 1; i <= L; ++i) s += (11 - i) * (c[i - 1] - 47);
      break;
    case 3:
      s = static_cast<int32_t>(
          static_cast<uint32_t>(static_cast<int64_t>(D(c, 1)) + D(c, 5) + S(c, 9)));
      break;
    case 4:
      s = static_cast<int32_t>(
          static_cast<uint32_t>(static_cast<int64_t>(D(c, 1)) + D(c, 7) + S(c, 5)));
      break;
    case 5:
      for (int i = 1; i <= L; ++i) s += (c[i - 1] - 47) * W[i - 1];
      break;
    case 6:
      for (int i = 1; i <= L; ++i) s += (c[i - 1] - 47) * V[i - 1];
      break;
    case 7:
      for (int i = 1; i <= L; ++i) s += c[i - 1] + W[i - 1];
      break;
    case 8:
      for (int i = 1; i <= L; ++i) s += c[i - 1] * W[i - 1];
      break;
    default: assert(false && "hash methods are 1..8"); break;
  }
  return static_cast<int16_t>(s % FieldIndexBuckets);
}

Status Table::BuildFieldIndex() {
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

  int best = 1;
  MethodCost bestCost = CostOf(1, list);
  for (int m = 2; m <= 8; ++m) {
    const MethodCost c = CostOf(m, list);
    if (c.collisions < bestCost.collisions) {
      best = m;
      bestCost = c;
    }
  }
  if (bestCost.overflowCells > MaxOverflowCells) return Status::NotTable;

  uint16_t at = 1;
  for (FieldDescriptor& f : list) {
    f.offset = at;
    at = static_cast<uint16_t>(at + f.length);
  }
  fields_ = std::move(list);
  FillIndex(best);
  return Status::Ok;
}

Result<FieldInfo> Table::FindField(std::string_view name) const {
  std::array<char, FieldNameLength> wanted{};
  const std::size_t len = std::min(name.size(), static_cast<std::size_t>(FieldNameLength));
  for (std::size_t i = 0; i < len; ++i) {
    const char c = name[i];
    wanted[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const std::string_view key(wanted.data(), len);

  std::size_t found = 0;
  const uint16_t cell = fieldIndex_[static_cast<std::size_t>(Bucket(hashMethod_, key))];
  if (cell != 0 && cell < ChainStart) {
    if (fields_[cell - 1].Name() == key) found = cell;
  } else if (cell >= ChainStart) {
    // The chain ends at the first empty cell, and never runs below the overflow cells.
    for (int i = cell;
         found == 0 && i >= FirstOverflow && fieldIndex_[static_cast<std::size_t>(i)] != 0; --i) {
      const std::size_t k = fieldIndex_[static_cast<std::size_t>(i)];
      assert(k >= 1 && k <= fields_.size());
      if (fields_[k - 1].Name() == key) found = k;
    }
  }
  if (found == 0) return Status::NoField;
  const FieldDescriptor& f = fields_[found - 1];
  return FieldInfo{f.type, f.length, f.decimals, f.offset, static_cast<uint16_t>(found)};
}

}  // namespace storage
