// Export and import: the pieces both formats share (tools/record_formats.h).
#include "tools/record_formats.h"

#include "tools/formats_internal.h"

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view CsvHeader = "record,deleted,model,memo\r\n";

}  // namespace

std::string ExportStart(RecordFormat format) {
  return std::string(format == RecordFormat::Csv ? CsvHeader : "[");
}

std::string ExportRecordText(RecordFormat format, const ExportRecord& record, bool first) {
  if (format == RecordFormat::Csv) return CsvRecordText(record);
  // The separator comes before a record, never after it, so no comma trails the last one. That
  // holds only if the caller passes first for exactly one record, the opening one.
  return (first ? "\n" : ",\n") + JsonRecordText(record);
}

std::string ExportEnd(RecordFormat format, bool any) {
  if (format == RecordFormat::Csv) return {};
  return any ? "\n]\n" : "]\n";
}

ImportRows ParseImport(std::string_view text) {
  // The mark must go first, because it is not white space and would hide a '[' behind it. Empty or
  // blank text falls through to CSV.
  if (text.starts_with(ByteOrderMark)) text.remove_prefix(ByteOrderMark.size());
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && text[first] == '[') return ParseJson(text);
  return ParseCsv(text);
}
