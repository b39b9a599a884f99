// The two formats of export and import, CSV and JSON, in UTF-8.
//
// The columns after record and deleted are the fields' (storage::QrkFields' column
// names, in that order): model and memo.
//
// Export: every record with its number, whether it is marked for removal, the model
// without trailing blanks and the memo with LF line ends.
//   CSV:  after RFC 4180: the header line "record,deleted,model,memo", then one line per
//         record; lines end with CR LF; deleted is "true" or "false"; a field holding a
//         comma, a quote, a CR or an LF is quoted, with each quote doubled (so a memo's
//         LFs stay inside its quotes).
//   JSON: one array of objects, one object a line, with the keys record (a number),
//         deleted (a boolean), model and memo (strings); control characters escaped,
//         everything else as it is.
// Import: a file such as export writes, told apart by its first character (after a UTF-8
// byte order mark, which is skipped, and white space): '[' is JSON, anything else CSV.
//   CSV:  the header names the columns and must name model; memo may be missing (empty
//         descriptions); other columns are ignored. Lines may end with CR LF or LF; inside
//         quotes either is part of the field. An empty line is skipped. A row must have as
//         many fields as the header.
//   JSON: an array of objects, each with a string "model" and, optionally, a string
//         "memo"; other keys (of any value) are ignored.
// What cannot be read ends the parse with the line and the reason: broken syntax, a row or
// element that lacks its model, and so on. The rows before it have been read by then: a
// caller that must append all or nothing reads the file through once before it appends.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "storage/data_set_files.h"
#include "storage/record_no.h"
#include "tools/text_input.h"

namespace tools {

enum class RecordFormat : unsigned char { Csv, Json };

// A record's texts as the formats carry them, in UTF-8, by field: a text field's without
// its trailing blanks, the memo field's the description with LF line ends.
using RecordTexts = storage::PerField<std::string>;

// The column every import row must give: a record is found by its model. The others may
// be missing (empty texts).
constexpr storage::QrkField NeededColumn = storage::QrkField::Model;

// A record as export writes it.
struct ExportRecord {
  storage::RecordNo number;
  bool deleted;
  RecordTexts texts;
};

// The text of an export, piece by piece: its start, each record (first: the first one),
// its end (any: records were written).
std::string ExportStart(RecordFormat format);
std::string ExportRecordText(RecordFormat format, const ExportRecord& record, bool first);
std::string ExportEnd(RecordFormat format, bool any);

// A row of an import file: where it starts, its place among the rows (0 for the first)
// and its texts as the file has them, a column it lacks empty (UTF-8 is checked when they
// are converted).
struct ImportRow {
  int line;
  std::size_t index;
  RecordTexts texts;
};

// "record,deleted,model,memo": the CSV header line without its line end.
std::string CsvHeader();

// Reads the rows of an import file one at a time, so that only the row at hand is held,
// whatever the size of the file.
class ImportReader {
 public:
  // Skips a UTF-8 byte order mark and tells the format by the first character after it
  // and white space; input must outlive the reader.
  explicit ImportReader(TextInput& input);
  ImportReader(const ImportReader&) = delete;
  ImportReader& operator=(const ImportReader&) = delete;
  ~ImportReader();

  RecordFormat format() const { return format_; }
  // The next row into row; false at the end of the file, or at a fault (ok() then false,
  // and error and errorLine say what and where; a read error ends the rows early and
  // shows in the input's status).
  bool Next(ImportRow& row);
  bool ok() const;
  const std::string& error() const;
  int errorLine() const;

  class Format;  // the reader of one format (tools/formats_internal.h)

 private:
  RecordFormat format_ = RecordFormat::Csv;
  std::unique_ptr<Format> reader_;
};

// All the rows of an import file held in a text, or where and why it cannot be read (then
// rows holds those before the fault): for tests.
struct ImportRows {
  RecordFormat format = RecordFormat::Csv;
  std::vector<ImportRow> rows;
  int errorLine = 0;
  std::string error;  // empty when the whole file was read
  bool ok() const { return error.empty(); }
};

ImportRows ParseImport(std::string_view text);

}  // namespace tools
