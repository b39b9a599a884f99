// The find's rule (record/search_rule.h).
#include "record/search_rule.h"

#include <algorithm>

#include "text/cp437.h"

namespace record {

namespace {

constexpr uint8_t LineEnd = 13;

// The casts keep code page 437 bytes above 127 from going negative where char is signed.
bool SameLetter(char a, char b) {
  return text::Cp437Lower(static_cast<uint8_t>(a)) == text::Cp437Lower(static_cast<uint8_t>(b));
}

}  // namespace

std::string_view FirstMemoLine(std::string_view memo) {
  std::size_t n = 0;
  // The size test comes first, so memo[n] stays inside the view; 300 bytes without an end stop at
  // n = 255.
  while (n < memo.size() && n < FirstLineLength) {
    const auto b = static_cast<uint8_t>(memo[n]);
    if (b == LineEnd || b == 0 || b == storage::EndByte) break;
    ++n;
  }
  // The result points into memo's own bytes and lives no longer than they do.
  return memo.substr(0, n);
}

std::size_t FindText(std::string_view text, std::string_view search, LetterCase letters) {
  // Both searches below would find an empty text at offset 0.
  if (search.empty() || search.size() > text.size()) return std::string_view::npos;
  // char_traits compares the bytes as they are, without any translation.
  if (letters == LetterCase::AsTyped) return text.find(search);
  const auto at = std::search(text.begin(), text.end(), search.begin(), search.end(), SameLetter);
  return at == text.end() ? std::string_view::npos : static_cast<std::size_t>(at - text.begin());
}

}  // namespace record
