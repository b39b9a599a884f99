// CSV after RFC 4180, written and read (the rules are in tools/record_formats.h).
#include <cstddef>
#include <string>
#include <vector>

#include "tools/formats_internal.h"

namespace tools {

namespace {

constexpr std::string_view RecordEnd = "\r\n";

// A field is quoted only when it holds a comma, a quote, CR or LF; an empty one writes nothing.
// Inside the quotes each quote is doubled, so 5" disk becomes "5"" disk", which ReadField turns
// back.
void AppendField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// Reads the input record by record: each record's fields and the line it starts on.
class CsvReader {
 public:
  explicit CsvReader(TextInput& in) : in_(in) {}

  // The next record into fields; false at the end of the text, or on a fault (error set).
  bool Next(std::vector<std::string>& fields, int& line) {
    fields.clear();
    // Empty lines between records are no records.
    while (AtLineEnd()) SkipLineEnd();
    if (in_.AtEnd()) return false;
    // Taken before the fields are read, since a quoted field can hold line breaks and move line_
    // past the record's first line.
    line = line_;
    for (;;) {
      std::string field;
      if (!ReadField(field)) return false;
      fields.push_back(std::move(field));
      // The last record needs no line end after it.
      if (in_.AtEnd()) return true;
      if (in_.Peek() == ',') {
        // A comma always promises one more field, so "a," at the end of the text gives two fields,
        // the second empty.
        in_.Skip();
        continue;
      }
      // The end of the record: LF or CR LF.
      SkipLineEnd();
      return true;
    }
  }

  const std::string& error() const { return error_; }
  int errorLine() const { return errorLine_; }

 private:
  bool Fail(std::string why) {
    error_ = std::move(why);
    errorLine_ = line_;
    return false;
  }

  // A CR counts only with an LF behind it; a lone one is no line end.
  bool AtLineEnd() { return in_.Peek() == '\n' || (in_.Peek() == '\r' && in_.Peek(1) == '\n'); }
  // Call only where AtLineEnd holds: whatever is not an LF is taken for a CR LF, and two
  // characters go.
  void SkipLineEnd() {
    in_.Skip(in_.Peek() == '\n' ? 1 : 2);
    ++line_;
  }

  // At a field's end: the end of the text, a comma, LF or CR LF.
  bool AtFieldEnd() { return in_.AtEnd() || in_.Peek() == ',' || AtLineEnd(); }

  // Leaves the comma or line end that stops the field unread, for Next to tell another field from
  // the end of the record.
  bool ReadField(std::string& field) {
    if (in_.Peek() == '"') {
      const int opened = line_;
      in_.Skip();
      for (;;) {
        const int c = in_.Peek();
        if (c < 0) {
          // By now line_ has run on to the end of the text; the fault is reported at the line
          // where the quote opened.
          line_ = opened;
          return Fail("a quoted field is not closed");
        }
        in_.Skip();
        if (c == '"') {
          if (in_.Peek() == '"') {
            field += '"';
            in_.Skip();
            continue;
          }
          if (!AtFieldEnd()) return Fail("text after the closing quote of a field");
          return true;
        }
        // Counting the LF alone makes a CR LF inside quotes one line; both characters stay in the
        // field.
        if (c == '\n') ++line_;
        field += static_cast<char>(c);
      }
    }
    while (!AtFieldEnd()) {
      const int c = in_.Peek();
      if (c == '"') return Fail("a quote inside a field that does not start with one");
      // AtFieldEnd has already stopped at a CR LF, so this CR stands alone.
      if (c == '\r') return Fail("a CR inside a field that does not start with a quote");
      field += static_cast<char>(c);
      in_.Skip();
    }
    return true;
  }

  TextInput& in_;
  int line_ = 1;
  std::string error_;
  int errorLine_ = 0;
};

constexpr std::size_t NoColumn = static_cast<std::size_t>(-1);

// The header, then each row with the columns of the fields it names.
class CsvRowReader : public ImportReader::Format {
 public:
  explicit CsvRowReader(TextInput& in) : reader_(in) {}

  bool Next(ImportRow& row) override {
    // Once the text has ended or a fault is set, every later call answers false without reading
    // on.
    if (!error.empty() || ended_) return false;
    // A header that was read has at least one field, so 0 can stand for "not read yet".
    if (columns_ == 0 && !ReadHeader()) return false;
    int line = 0;
    if (!reader_.Next(fields_, line)) {
      ended_ = true;
      if (!reader_.error().empty()) Fail(reader_.errorLine(), reader_.error());
      return false;
    }
    // Must come before the fields are picked: columns_of_ holds places below columns_, and a
    // shorter row would be indexed past its end.
    if (fields_.size() != columns_) {
      return Fail(line, std::to_string(fields_.size()) + " fields where the header has " +
                            std::to_string(columns_));
    }
    row.line = line;
    // Counts data rows from 0, without the header or empty lines; row.line is the place in the
    // text.
    row.index = rows_++;
    for (const storage::RecordField& field : storage::QrkFields) {
      const std::size_t column = columns_of_[field.id];
      // A field without a column is imported as empty text. The strings can be moved out because
      // the next read clears fields_.
      row.texts[field.id] = column == NoColumn ? std::string() : std::move(fields_[column]);
    }
    return true;
  }

 private:
  bool Fail(int line, std::string why) {
    errorLine = line;
    error = std::move(why);
    return false;
  }

  bool ReadHeader() {
    int line = 1;
    if (!reader_.Next(fields_, line)) {
      if (!reader_.error().empty()) return Fail(reader_.errorLine(), reader_.error());
      return Fail(1, "no header line (" + CsvHeader() + ")");
    }
    // Cleared first, so that a place already set below means the header repeats a name.
    for (const storage::RecordField& field : storage::QrkFields) columns_of_[field.id] = NoColumn;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      for (const storage::RecordField& field : storage::QrkFields) {
        // Names must match exactly. A column that matches no field is ignored, but still counts in
        // the width each row must have.
        if (fields_[i] != field.column) continue;
        if (columns_of_[field.id] != NoColumn) {
          return Fail(line, "the header names the column " + fields_[i] + " twice");
        }
        columns_of_[field.id] = i;
      }
    }
    if (columns_of_[NeededColumn] == NoColumn) {
      return Fail(
          line, "the header names no column " + std::string(storage::FieldOf(NeededColumn).column));
    }
    // Set last, so that a refused header leaves it 0.
    columns_ = fields_.size();
    return true;
  }

  CsvReader reader_;
  std::vector<std::string> fields_;
  std::size_t columns_ = 0;                    // 0 until the header is read
  storage::PerField<std::size_t> columns_of_;  // where each field's column is
  std::size_t rows_ = 0;
  bool ended_ = false;
};

}  // namespace

// Writes the number, the deleted mark, then the texts in the order of QrkFields: record 7, not
// deleted, starts "7,false,". Only the texts can need quoting.
std::string CsvRecordText(const ExportRecord& record) {
  std::string out = std::to_string(record.number);
  out += record.deleted ? ",true" : ",false";
  for (const storage::RecordField& field : storage::QrkFields) {
    out += ',';
    AppendField(out, record.texts[field.id]);
  }
  out += RecordEnd;
  return out;
}

// The reader keeps a reference to input, which must outlive it.
std::unique_ptr<ImportReader::Format> CsvRows(TextInput& input) {
  return std::make_unique<CsvRowReader>(input);
}

}  // namespace tools
