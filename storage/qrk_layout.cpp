// The application's record layout held against a table's fields.
#include "storage/qrk_layout.h"

namespace storage {

// Checks presence, type, length and offset in that order, so a field differing in both type and
// length reports OtherType. HasQrkLayout compares the record length first, then stops at the first
// needed field that does not fit.
FieldFit FitOf(const Table& table, const FieldNeed& need) {
  const Result<FieldInfo> field = table.FindField(need.name);
  if (!field) return FieldFit::Missing;
  if (field->type != need.type) return FieldFit::OtherType;
  if (field->length != need.length) return FieldFit::OtherLength;
  if (field->offset != need.offset) return FieldFit::OtherOffset;
  return FieldFit::Fits;
}

bool HasQrkLayout(const Table& table) {
  if (table.RecordLength() != QrkRecordLength) return false;
  for (const FieldNeed& need : QrkFieldNeeds) {
    if (FitOf(table, need) != FieldFit::Fits) return false;
  }
  return true;
}

}  // namespace storage
