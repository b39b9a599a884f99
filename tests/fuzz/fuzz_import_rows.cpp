// Fuzz target: an import file from arbitrary bytes, parsed as qrkdb import parses it (CSV
// or JSON) and every row converted to code page 437 as its texts would be stored. Nothing
// may crash and no sanitizer may complain; a parse either reads the whole file or names a
// line of it, and every accepted text fits the files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/data_set_files.h"
#include "tools/record_formats.h"
#include "tools/text_codec.h"

using tools::FieldFromUtf8;
using tools::ImportRow;
using tools::ImportRows;
using tools::ParseImport;
using tools::StoredText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ImportRows rows = ParseImport(text);
  if (!rows.ok() && (rows.errorLine < 1 || static_cast<size_t>(rows.errorLine) > size + 1)) {
    std::abort();
  }
  for (const ImportRow& row : rows.rows) {
    for (const storage::RecordField& field : storage::QrkFields) {
      const StoredText stored = FieldFromUtf8(field, row.texts[field.id]);
      const size_t room = field.type == 'M' ? storage::MemoBufferSize - 1 : field.length;
      if (stored.ok() && stored.bytes.size() > room) std::abort();
    }
  }
  return 0;
}
