// Texts between UTF-8 and code page 437 (tools/text_codec.h).
#include "tools/text_codec.h"

#include <cstdint>
#include <cstdio>

#include "storage/data_set_files.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace {

constexpr char32_t Tab = U'\t';
constexpr char32_t LineFeed = U'\n';
constexpr char32_t Return = U'\r';
constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;
constexpr uint8_t TabByte = 9;

enum class Kind : uint8_t { Model, Memo, Search };

// At least four hex digits, more when needed: a tab gives U+0009, 0x1F600 gives U+1F600. The
// longest result, eight digits, takes 11 bytes with its terminator.
std::string CodeName(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

// The character as a message shows it: quoted when it is printable, by its number always.
std::string Shown(char32_t c) {
  std::string quoted;
  if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
    quoted = "'";
    AppendUtf8(quoted, c);
    quoted += "' ";
  }
  return quoted + "(" + CodeName(c) + ")";
}

StoredText Refused(std::string why) { return {{}, std::move(why)}; }

// Decodes the whole text first, then converts character by character and stops at the first one it
// must refuse. A refusal carries no bytes, so a caller never gets half a text. The length limits
// come last because they count converted bytes.
StoredText Convert(std::string_view utf8, Kind kind) {
  std::u32string codes;
  const std::size_t invalid = DecodeUtf8(utf8, codes);
  if (invalid != std::string_view::npos) {
    return Refused("not valid UTF-8 (byte " + std::to_string(invalid + 1) + ")");
  }
  const bool model = kind == Kind::Model;
  StoredText out;
  int line = 1;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const char32_t c = codes[i];
    const std::string where = kind == Kind::Memo ? " in line " + std::to_string(line) : "";
    uint8_t byte = 0;
    // A CR LF pair is taken as one line end by stepping over its LF; otherwise "a\r\nb" would
    // store two line ends and put later refusals a line too far down. In a model these characters
    // fall through to the control character refusal.
    if (!model && (c == LineFeed || c == Return)) {
      if (c == Return && i + 1 < codes.size() && codes[i + 1] == LineFeed) ++i;
      out.bytes += static_cast<char>(CR);
      out.bytes += static_cast<char>(LF);
      ++line;
    } else if (!model && c == Tab) {
      out.bytes += static_cast<char>(TabByte);
    } else if (c < 0x20 || c == 0x7F) {
      return Refused("the control character " + CodeName(c) + where +
                     (model ? " cannot be in a model" : " cannot be stored"));
    } else if (TextCharToCp437(c, byte)) {
      out.bytes += static_cast<char>(byte);
    } else {
      return Refused(Shown(c) + where + " has no code page 437 byte");
    }
  }
  // Each accepted model character became exactly one byte, so the byte count is also the character
  // count the message gives.
  if (model && out.bytes.size() > static_cast<std::size_t>(storage::ModelLength)) {
    return Refused("the model has " + std::to_string(out.bytes.size()) + " characters; " +
                   std::to_string(storage::ModelLength) + " fit");
  }
  // Line ends weigh two bytes here: 4000 characters of which 100 are LFs convert to 4100 bytes. A
  // search text skips this check.
  const std::size_t memoRoom = storage::MemoBufferSize - 1;
  if (kind == Kind::Memo && out.bytes.size() > memoRoom) {
    return Refused("the description takes " + std::to_string(out.bytes.size()) +
                   " bytes in code page 437 (its line ends as CR LF); " + std::to_string(memoRoom) +
                   " fit");
  }
  return out;
}

void AppendGlyph(std::string& text, uint8_t byte) {
  char utf8[MaxUtf8Length];
  text.append(utf8, static_cast<std::size_t>(Cp437ToUtf8(byte, utf8)));
}

}  // namespace

StoredText ModelFromUtf8(std::string_view utf8) { return Convert(utf8, Kind::Model); }
StoredText MemoFromUtf8(std::string_view utf8) { return Convert(utf8, Kind::Memo); }
StoredText SearchFromUtf8(std::string_view utf8) { return Convert(utf8, Kind::Search); }

std::string GlyphsToUtf8(std::string_view cp437) {
  std::string text;
  for (const char b : cp437) AppendGlyph(text, static_cast<uint8_t>(b));
  return text;
}

std::string ModelToUtf8(std::string_view cp437) {
  // Only blanks at the end go; a model of nothing but blanks becomes an empty text.
  std::size_t n = cp437.size();
  while (n > 0 && cp437[n - 1] == ' ') --n;
  return GlyphsToUtf8(cp437.substr(0, n));
}

std::string MemoToUtf8(std::string_view cp437) {
  std::string text;
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    const auto b = static_cast<uint8_t>(cp437[i]);
    // Only the pair counts as a line end. A CR or LF on its own goes to AppendGlyph and comes out
    // as a visible character, so it does not break the line.
    if (b == CR && i + 1 < cp437.size() && static_cast<uint8_t>(cp437[i + 1]) == LF) {
      text += '\n';
      ++i;
    } else if (b == TabByte) {
      text += '\t';
    } else {
      AppendGlyph(text, b);
    }
  }
  return text;
}
