// Export and import: the pieces both formats share (tools/record_formats.h).
#include "tools/record_formats.h"

#include "tools/formats_internal.h"

namespace tools {

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Needed on both passes of the ImportReader constructor, as Rewind goes back to before the mark.
void SkipByteOrderMark(TextInput& input) {
  if (input.LooksAt(ByteOrderMark)) input.Skip(ByteOrderMark.size());
}

}  // namespace

std::string CsvHeader() {
  std::string header = "record,deleted";
  for (const storage::RecordField& field : storage::QrkFields) {
    header += ',';
    header += field.column;
  }
  return header;
}

std::string ExportStart(RecordFormat format) {
  return format == RecordFormat::Csv ? CsvHeader() + "\r\n" : "[";
}

// In JSON the separator goes before a record, so none trails the last: two records give "[",
// "\n{...}", ",\n{...}", "\n]\n", and none gives "[]\n". first must be true for the first record
// only.
std::string ExportRecordText(RecordFormat format, const ExportRecord& record, bool first) {
  if (format == RecordFormat::Csv) return CsvRecordText(record);
  return (first ? "\n" : ",\n") + JsonRecordText(record);
}

std::string ExportEnd(RecordFormat format, bool any) {
  if (format == RecordFormat::Csv) return {};
  return any ? "\n]\n" : "]\n";
}

ImportReader::ImportReader(TextInput& input) {
  SkipByteOrderMark(input);
  while (IsSpace(input.Peek())) input.Skip();
  format_ = input.Peek() == '[' ? RecordFormat::Json : RecordFormat::Csv;
  // The white space is the reader's to see: it counts the lines, and in CSV it may be
  // empty lines or a header's blanks.
  input.Rewind();
  SkipByteOrderMark(input);
  reader_ = format_ == RecordFormat::Json ? JsonRows(input) : CsvRows(input);
}

// Defaulted here because unique_ptr needs the whole Format type to delete it, and the header only
// declares it.
ImportReader::~ImportReader() = default;

bool ImportReader::Next(ImportRow& row) { return reader_->Next(row); }
// The error text is the only sign of a fault, so a format's reader must never leave it empty when
// it fails.
bool ImportReader::ok() const { return reader_->error.empty(); }
const std::string& ImportReader::error() const { return reader_->error; }
int ImportReader::errorLine() const { return reader_->errorLine; }

ImportRows ParseImport(std::string_view text) {
  TextInput input = TextInput::Of(text);
  ImportReader reader(input);
  ImportRows rows;
  rows.format = reader.format();
  // One row serves all rounds: push_back moves its texts out, so Next must set every field again,
  // also for columns the file lacks.
  ImportRow row;
  while (reader.Next(row)) rows.rows.push_back(std::move(row));
  rows.error = reader.error();
  rows.errorLine = reader.errorLine();
  return rows;
}

}  // namespace tools
