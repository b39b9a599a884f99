// The two formats' halves behind tools/record_formats.h.
#pragma once
#include <memory>
#include <string>

#include "tools/record_formats.h"
#include "tools/text_input.h"

namespace tools {

// The rows of one format, read one at a time.
class ImportReader::Format {
 public:
  virtual ~Format() = default;
  // The next row; false at the end, or at a fault (error set).
  virtual bool Next(ImportRow& row) = 0;

  std::string error;  // empty while there is none
  int errorLine = 0;
};

// input after the byte order mark.
std::unique_ptr<ImportReader::Format> CsvRows(TextInput& input);
std::unique_ptr<ImportReader::Format> JsonRows(TextInput& input);

std::string CsvRecordText(const ExportRecord& record);
std::string JsonRecordText(const ExportRecord& record);

}  // namespace tools
