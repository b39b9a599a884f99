// The application's record layout (storage/data_set_files.h) held against a table's
// fields: the programs refuse a table of another layout, and qrkdb check names how it
// departs.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "storage/data_set_files.h"
#include "storage/table.h"

namespace storage {

// A field the application's record needs.
struct FieldNeed {
  std::string_view name;
  char type;
  uint16_t length;
  uint16_t offset;
};
constexpr std::array<FieldNeed, 2> QrkFieldNeeds = {{
    {ModelFieldName, 'C', ModelLength, ModelOffset},
    {MemoFieldName, 'M', MemoFieldLength, MemoFieldOffset},
}};

// How a table's field departs from what is needed of it (the first difference only).
enum class FieldFit : uint8_t { Fits, Missing, OtherType, OtherLength, OtherOffset };
FieldFit FitOf(const Table& table, const FieldNeed& need);

// The record length is QrkRecordLength and every needed field fits.
bool HasQrkLayout(const Table& table);

}  // namespace storage
