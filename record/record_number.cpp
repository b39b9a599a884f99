// Typed record numbers. The syntax check is done here and the value computed with
// from_chars, which ignores the locale (a decimal comma locale must not change what "2.5"
// means).
#include "record/record_number.h"

#include <charconv>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips digits from i; true when there was at least one.
bool SkipDigits(std::string_view s, size_t& i) {
  size_t from = i;
  while (i < s.size() && IsDigit(s[i])) ++i;
  return i > from;
}

}  // namespace

bool ConvertRecordNumber(const ShortText& text, double& value) {
  value = 0;
  std::string_view s = TextView(text);
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  s.remove_prefix(i);
  i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  size_t numberStart = i;
  if (!SkipDigits(s, i)) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!SkipDigits(s, i)) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!SkipDigits(s, i)) return false;
  }
  if (i != s.size()) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data() + numberStart, s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  value = negative ? -v : v;
  return true;
}

bool RecordNumberInRange(double value, int32_t count) { return value >= 1 && value <= count; }

bool AcceptRecordNumber(const ShortText& text, int32_t count, RecordNumber& n) {
  double value = 0;
  if (!ConvertRecordNumber(text, value)) return false;
  // A record position is whole: a fraction or an exponent never addresses a record.
  for (char c : TextView(text)) {
    if (c == '.' || c == 'e' || c == 'E') return false;
  }
  if (!RecordNumberInRange(value, count)) return false;
  n = value;
  return true;
}
