// The two formats' halves behind tools/record_formats.h.
#pragma once
#include <string>
#include <string_view>

#include "tools/record_formats.h"

// text without its byte order mark.
ImportRows ParseCsv(std::string_view text);
ImportRows ParseJson(std::string_view text);

std::string CsvRecordText(const ExportRecord& record);
std::string JsonRecordText(const ExportRecord& record);
