// CSV after RFC 4180, written and read (the rules are in tools/record_formats.h).
#include <cstddef>
#include <string>
#include <vector>

#include "tools/formats_internal.h"

namespace {

constexpr std::string_view RecordEnd = "\r\n";

// A field is quoted when it holds a comma, quote, CR or LF, the characters that end an unquoted
// field in ReadField or make it fail, so each text written reads back unchanged. For example a"b,c
// is written as "a""b,c".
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

// Reads the text record by record: each record's fields and the line it starts on.
class CsvReader {
 public:
  // The reader keeps a view, so the text must outlive it.
  explicit CsvReader(std::string_view text) : text_(text) {}

  // The next record into fields; false at the end of the text, or on a fault (error set).
  bool Next(std::vector<std::string>& fields, int& line) {
    fields.clear();
    // Empty lines between records are no records.
    while (at_ < text_.size() && (text_[at_] == '\n' || text_.substr(at_, 2) == "\r\n")) {
      at_ += text_[at_] == '\n' ? 1 : 2;
      ++line_;
    }
    // Here error_ stays empty, which is how the caller tells the end of the text from a fault. A
    // line end after the last record adds no further record.
    if (at_ >= text_.size()) return false;
    // Taken before the fields are read, because a quoted field with line ends in it moves line_
    // on.
    line = line_;
    for (;;) {
      std::string field;
      if (!ReadField(field)) return false;
      fields.push_back(std::move(field));
      if (at_ >= text_.size()) return true;
      if (text_[at_] == ',') {
        // A comma at the very end of the text still opens one more field: "a," gives "a" and an
        // empty field.
        ++at_;
        continue;
      }
      // The end of the record: LF or CR LF.
      at_ += text_[at_] == '\n' ? 1 : 2;
      ++line_;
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

  // At a field's end: the end of the text, a comma, LF or CR LF.
  bool AtFieldEnd() const {
    // A CR counts only with its LF; a lone CR is left for ReadField to refuse. The size test comes
    // first so that text_[at_] stays within the text.
    return at_ >= text_.size() || text_[at_] == ',' || text_[at_] == '\n' ||
           text_.substr(at_, 2) == "\r\n";
  }

  // Leaves at_ on the separator after the field, not past it; Next relies on this to tell a comma
  // from a line end.
  bool ReadField(std::string& field) {
    if (at_ < text_.size() && text_[at_] == '"') {
      const int opened = line_;
      ++at_;
      for (;;) {
        if (at_ >= text_.size()) {
          // By now the rest of the text has been swallowed, so the error is put back to the line
          // where the quote was opened.
          line_ = opened;
          return Fail("a quoted field is not closed");
        }
        const char c = text_[at_++];
        if (c == '"') {
          if (at_ < text_.size() && text_[at_] == '"') {
            field += '"';
            ++at_;
            continue;
          }
          if (!AtFieldEnd()) return Fail("text after the closing quote of a field");
          return true;
        }
        if (c == '\n') ++line_;
        field += c;
      }
    }
    while (!AtFieldEnd()) {
      const char c = text_[at_];
      if (c == '"') return Fail("a quote inside a field that does not start with one");
      // A CR before an LF has already ended the loop, so this one stands alone.
      if (c == '\r') return Fail("a CR inside a field that does not start with a quote");
      field += c;
      ++at_;
    }
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
  std::string error_;
  int errorLine_ = 0;
};

constexpr std::size_t NoColumn = static_cast<std::size_t>(-1);

}  // namespace

std::string CsvRecordText(const ExportRecord& record) {
  std::string out = std::to_string(record.number);
  out += record.deleted ? ",true," : ",false,";
  AppendField(out, record.model);
  out += ',';
  AppendField(out, record.memo);
  out += RecordEnd;
  return out;
}

// On a fault the result carries the error and its line, together with the rows read before it.
ImportRows ParseCsv(std::string_view text) {
  ImportRows result;
  result.format = RecordFormat::Csv;
  CsvReader reader(text);
  std::vector<std::string> fields;
  int line = 1;
  auto fail = [&result](int at, std::string why) {
    result.errorLine = at;
    result.error = std::move(why);
    return result;
  };
  if (!reader.Next(fields, line)) {
    if (!reader.error().empty()) return fail(reader.errorLine(), reader.error());
    return fail(1, "no header line (record,deleted,model,memo)");
  }
  std::size_t model = NoColumn, memo = NoColumn;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    for (auto [name, column] : {std::pair{"model", &model}, std::pair{"memo", &memo}}) {
      // Names must match exactly, case and blanks included. Other columns are passed over, but
      // still count towards the number of fields each row must have.
      if (fields[i] != name) continue;
      if (*column != NoColumn)
        return fail(line, "the header names the column " + fields[i] + " twice");
      *column = i;
    }
  }
  if (model == NoColumn) return fail(line, "the header names no column model");
  const std::size_t columns = fields.size();
  while (reader.Next(fields, line)) {
    if (fields.size() != columns) {
      return fail(line, std::to_string(fields.size()) + " fields where the header has " +
                            std::to_string(columns));
    }
    // The index counts from 0, as the size is taken before the row is added. Moving the fields out
    // is fine because Next clears them before reading on.
    result.rows.push_back(ImportRow{line, result.rows.size(), std::move(fields[model]),
                                    memo == NoColumn ? std::string() : std::move(fields[memo])});
  }
  // The loop ends the same way at the end of the text and at a fault; only the error text tells
  // them apart.
  if (!reader.error().empty()) return fail(reader.errorLine(), reader.error());
  return result;
}
