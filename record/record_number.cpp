// Typed record numbers. from_chars reads the digits without any locale, and refuses a
// number too large for a record number.
#include "record/record_number.h"

#include <charconv>

namespace record {

std::optional<storage::RecordNo> ParseRecordNumber(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text.remove_prefix(first);
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // from_chars would take a sign of its own: the digits must start right here.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  storage::RecordNo value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative) return std::nullopt;  // no record has a number below 1
  return value;
}

std::optional<storage::RecordNo> AcceptRecordNumber(const console::ShortText& text,
                                                    storage::RecordNo count) {
  const std::optional<storage::RecordNo> n = ParseRecordNumber(console::TextView(text));
  if (!n || *n < 1 || *n > count) return std::nullopt;
  return n;
}

}  // namespace record
