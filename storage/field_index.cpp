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
// overflow cells) is refused with 501 rather than written past the index.
#include <algorithm>
#include <cassert>
#include <cstring>

#include "storage/engine_alloc.h"
#include "storage/table_internal.h"

namespace {

constexpr int ChainStart = 128;      // bucket values from here on name an overflow cell
constexpr int FirstOverflow = FieldIndexBuckets;  // 127
constexpr int LastOverflow = FieldIndexCells - 1; // 166
constexpr int MaxDescriptorsRead = MaxFields + 1;  // one more than fits, to see too many
constexpr uint8_t DescriptorEnd = 0x0D;

constexpr int W[FieldNameLength] = {47, 43, 37, 23, 19, 17, 13, 11, 7, 5};
constexpr int V[FieldNameLength] = {5, 7, 11, 13, 17, 19, 23, 37, 43, 47};

int32_t D(const uint8_t* c, int i) { return Le32(c + i - 1); }
int16_t S(const uint8_t* c, int i) { return static_cast<int16_t>(Le16(c + i - 1)); }

int Bucket(int method, std::string_view name) {
  int r = FieldNameHash(method, name);
  return r < 0 ? -r : r;
}

// The descriptors from offset 32 up to the 0x0D byte or the end of the file, at most
// MaxDescriptorsRead of them. A read that finds fewer than 32 bytes ends the list.
EngineStatus ReadFieldDescriptors(const TableHandle& table, FieldDescriptor* list, int& count) {
  count = 0;
  if (table.status != HandleOpen) return StatusNotOpen;
  for (;;) {
    uint8_t d[FieldDescriptorSize];
    uint64_t at = TableHeaderSize + static_cast<uint64_t>(count) * FieldDescriptorSize;
    EngineStatus rc = DosRead(table.file, at, d, sizeof d);
    if (rc == StatusShortRead) return StatusOk;
    if (rc != StatusOk) return rc;
    if (d[0] == DescriptorEnd) return StatusOk;
    if (count == MaxDescriptorsRead) return StatusNotTable;
    FieldDescriptor& f = list[count];
    f.name.fill('\0');
    for (int i = 0; i < FieldNameLength && d[i] != 0; ++i) f.name[i] = static_cast<char>(d[i]);
    f.type = static_cast<char>(d[11]);
    f.length = d[16];
    f.decimals = f.type == 'N' ? d[17] : 0;
    ++count;
  }
}

std::string_view NameOf(const FieldDescriptor& f) {
  return {f.name.data(), ::strnlen(f.name.data(), FieldNameLength)};
}

struct MethodCost {
  int collisions;     // fields whose bucket was already taken
  int overflowCells;  // overflow cells a build with this method needs
};

MethodCost CostOf(int method, const FieldDescriptor* list, int count) {
  std::array<uint8_t, FieldIndexBuckets> inBucket{};
  MethodCost cost{0, 0};
  for (int j = 0; j < count; ++j) {
    uint8_t& n = inBucket[static_cast<size_t>(Bucket(method, NameOf(list[j])))];
    if (n >= 1) ++cost.collisions;
    cost.overflowCells += n == 1 ? 2 : n > 1 ? 1 : 0;
    ++n;
  }
  return cost;
}

// One build of the index with method; the method's overflow need was checked before.
void FillIndex(TableHandle& table, int method) {
  table.fieldIndex.fill(0);
  int next = LastOverflow;
  for (int j = 1; j <= table.fieldCount; ++j) {
    auto b = static_cast<size_t>(Bucket(method, NameOf(table.fields[j - 1])));
    uint16_t cell = table.fieldIndex[b];
    if (cell == 0) {
      table.fieldIndex[b] = static_cast<uint16_t>(j);
    } else if (cell >= ChainStart) {
      assert(next >= FirstOverflow);
      table.fieldIndex[static_cast<size_t>(next--)] = static_cast<uint16_t>(j);
    } else {
      assert(next - 1 >= FirstOverflow);
      table.fieldIndex[b] = static_cast<uint16_t>(next);
      table.fieldIndex[static_cast<size_t>(next--)] = cell;
      table.fieldIndex[static_cast<size_t>(next--)] = static_cast<uint16_t>(j);
    }
  }
  table.hashMethod = static_cast<uint8_t>(method);
}

}  // namespace

int16_t FieldNameHash(int method, std::string_view name) {
  uint8_t c[FieldNameLength] = {};
  const size_t len = std::min(name.size(), static_cast<size_t>(FieldNameLength));
  for (size_t i = 0; i < len; ++i) c[i] = static_cast<uint8_t>(name[i]);
  const int L = static_cast<int>(len);
  int64_t s = 0;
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
      s = static_cast<int32_t>(static_cast<uint32_t>(
          static_cast<int64_t>(D(c, 1)) + D(c, 5) + S(c, 9)));
      break;
    case 4:
      s = static_cast<int32_t>(static_cast<uint32_t>(
          static_cast<int64_t>(D(c, 1)) + D(c, 7) + S(c, 5)));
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
    default:
      assert(false && "hash methods are 1..8");
      break;
  }
  return static_cast<int16_t>(s % FieldIndexBuckets);
}

EngineStatus BuildFieldIndex(TableHandle& table) {
  FieldDescriptor list[MaxDescriptorsRead];
  int count = 0;
  EngineStatus rc = ReadFieldDescriptors(table, list, count);
  if (rc != StatusOk) return rc;

  // The layout must hold its fields: descriptors inside the header, fields inside a record.
  int recordSpan = 1;
  for (int j = 0; j < count; ++j) recordSpan += list[j].length;
  const int headerSpan = TableHeaderSize + FieldDescriptorSize * count + 1;
  if (count < 1 || count > MaxFields || TableHeaderLength(table) < headerSpan ||
      TableRecordLength(table) < recordSpan) {
    return StatusNotTable;
  }

  int best = 1;
  MethodCost bestCost = CostOf(1, list, count);
  for (int m = 2; m <= 8; ++m) {
    MethodCost c = CostOf(m, list, count);
    if (c.collisions < bestCost.collisions) {
      best = m;
      bestCost = c;
    }
  }
  if (bestCost.overflowCells > MaxOverflowCells) return StatusNotTable;

  auto* fields = static_cast<FieldDescriptor*>(EngineAlloc(sizeof(FieldDescriptor) * count));
  auto* offsets = static_cast<uint16_t*>(EngineAlloc(sizeof(uint16_t) * count));
  if (fields == nullptr || offsets == nullptr) {
    EngineFree(fields);
    EngineFree(offsets);
    return StatusNoMemory;
  }
  uint16_t at = 1;
  for (int j = 0; j < count; ++j) {
    fields[j] = list[j];
    offsets[j] = at;
    at = static_cast<uint16_t>(at + list[j].length);
  }
  table.fields = fields;
  table.fieldOffsets = offsets;
  table.fieldCount = static_cast<uint8_t>(count);
  FillIndex(table, best);
  return StatusOk;
}

EngineStatus FindField(const TableHandle& table, std::string_view name, FieldInfo& info) {
  char wanted[FieldNameLength];
  const size_t len = std::min(name.size(), static_cast<size_t>(FieldNameLength));
  for (size_t i = 0; i < len; ++i) {
    char c = name[i];
    wanted[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const std::string_view key(wanted, len);
  info.number = 0;
  if (table.fieldCount == 0 || table.fields == nullptr) return StatusNoField;

  int found = 0;
  const uint16_t cell = table.fieldIndex[static_cast<size_t>(Bucket(table.hashMethod, key))];
  if (cell != 0 && cell < ChainStart) {
    if (NameOf(table.fields[cell - 1]) == key) found = cell;
  } else if (cell >= ChainStart) {
    // The chain ends at the first empty cell, and never runs below the overflow cells.
    for (int i = cell; found == 0 && i >= FirstOverflow && table.fieldIndex[i] != 0; --i) {
      const int k = table.fieldIndex[static_cast<size_t>(i)];
      assert(k >= 1 && k <= table.fieldCount);
      if (NameOf(table.fields[k - 1]) == key) found = k;
    }
  }
  if (found == 0) return StatusNoField;
  const FieldDescriptor& f = table.fields[found - 1];
  info.type = f.type;
  info.length = f.length;
  info.decimals = f.decimals;
  info.offset = table.fieldOffsets[found - 1];
  info.number = static_cast<uint16_t>(found);
  return StatusOk;
}
