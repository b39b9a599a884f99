// The application's record layout held against a table's fields.
#include "storage/qrk_layout.h"

namespace storage {

// Tests run in the order name, type, length, offset, and the first mismatch is returned: a field
// wrong in both length and offset gives OtherLength.
FieldFit FitOf(const Table& table, const RecordField& wanted) {
  const Result<FieldInfo> field = table.FindField(wanted.name);
  if (!field) return FieldFit::Missing;
  if (field->type != wanted.type) return FieldFit::OtherType;
  if (field->length != wanted.length) return FieldFit::OtherLength;
  if (field->offset != wanted.offset) return FieldFit::OtherOffset;
  return FieldFit::Fits;
}

bool HasQrkLayout(const Table& table) {
  // The loop below looks up only the wanted fields, so a record made longer by further fields is
  // refused only here.
  if (table.RecordLength() != QrkRecordLength) return false;
  for (const RecordField& field : QrkFields) {
    if (FitOf(table, field) != FieldFit::Fits) return false;
  }
  return true;
}

}  // namespace storage
