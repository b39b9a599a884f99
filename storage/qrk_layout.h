// The application's record layout (storage::QrkFields, storage/data_set_files.h) held
// against a table's fields: the programs refuse a table of another layout, and qrkdb check
// names how it departs.
#pragma once
#include <cstdint>

#include "storage/data_set_files.h"
#include "storage/table.h"

namespace storage {

// How a table's field departs from the record's field of that name (the first difference
// only).
enum class FieldFit : uint8_t { Fits, Missing, OtherType, OtherLength, OtherOffset };
FieldFit FitOf(const Table& table, const RecordField& wanted);

// The record length is QrkRecordLength and every field of QrkFields fits.
bool HasQrkLayout(const Table& table);

}  // namespace storage
