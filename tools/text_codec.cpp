// Texts between UTF-8 and code page 437 (tools/text_codec.h).
#include "tools/text_codec.h"

#include <cstdint>
#include <cstdio>

#include "record/line_break.h"
#include "storage/data_set_files.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace tools {

namespace {

constexpr char32_t Tab = U'\t';
constexpr char32_t LineFeed = U'\n';
constexpr char32_t Return = U'\r';
constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;
constexpr uint8_t TabByte = 9;

// A text field's text (the model), a description, or a search text.
enum class Kind : uint8_t { Model, Memo, Search };

// At least four hex digits, more when needed: 7 gives U+0007 and 0x1F600 gives U+1F600. Even eight
// digits, with "U+" and the ending zero, take 11 of the 16 bytes.
std::string CodeName(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

// The character as a message shows it: quoted when it is printable, by its number always.
std::string Shown(char32_t c) {
  std::string quoted;
  // Controls (below 0x20, 0x7F, and 0x80 to 0x9F) are left out of the quotes, so a message never
  // sends one to the terminal.
  if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
    quoted = "'";
    text::AppendUtf8(quoted, c);
    quoted += "' ";
  }
  return quoted + "(" + CodeName(c) + ")";
}

// why must not be empty, since ok() takes an empty refusal for success.
StoredText Refused(std::string why) { return {{}, std::move(why)}; }

// The text with each line longer than the editor keeps broken into rows, each ended by
// CR LF as its line was (the last line may have none).
std::string BrokenIntoRows(std::string_view text) {
  std::string rows;
  rows.reserve(text.size());
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    // Without a further CR LF, end is npos and substr takes all that is left.
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
    // Runs once for an empty line, which adds no bytes of its own. For any other line
    // FirstRowLength must return at least 1 and at most the line's length, or this would not end
    // or would cut past the end. A line of two rows gives row, CR LF, row, and then its own line
    // end below.
    for (;;) {
      const std::size_t first = record::FirstRowLength(line);
      rows.append(line.substr(0, first));
      line.remove_prefix(first);
      if (line.empty()) break;
      rows += "\r\n";
    }
    if (end != std::string_view::npos) rows += "\r\n";
  }
  return rows;
}

// text: the field of a text (Kind::Model), whose length and column name it is held to.
StoredText Convert(std::string_view utf8, Kind kind, bool cutShort, bool eitherCase,
                   const storage::RecordField& text = storage::FieldOf(storage::QrkField::Model)) {
  const bool model = kind == Kind::Model;
  const std::string name(text.column);
  StoredText out;
  int line = 1;
  for (std::size_t i = 0; i < utf8.size();) {
    const text::Utf8Char u = text::DecodeUtf8Char(utf8.substr(i));
    // Breaking off here leaves the refusal to the cutShort test after the loop, which names the
    // length as the reason rather than bad UTF-8. Fewer bytes left than the longest character
    // takes means more input could have completed it.
    if (!u.valid) {
      // A character cut at the end of what was read is no fault of the text.
      if (cutShort && utf8.size() - i < text::MaxUtf8Length) break;
      return Refused("not valid UTF-8 (byte " + std::to_string(i + 1) + ")");
    }
    i += u.length;
    const char32_t c = u.code;
    // Taken before a line end raises the count, so it names the line the character stands in.
    const std::string where = kind == Kind::Memo ? " in line " + std::to_string(line) : "";
    uint8_t byte = 0;
    if (!model && (c == LineFeed || c == Return)) {
      if (c == Return && i < utf8.size() && utf8[i] == '\n') ++i;
      out.bytes += static_cast<char>(CR);
      out.bytes += static_cast<char>(LF);
      ++line;
    } else if (!model && c == Tab) {
      out.bytes += static_cast<char>(TabByte);
    } else if (c < 0x20 || c == 0x7F) {
      // A model's tab, CR and LF end up here too, as the branches above pass them by.
      return Refused("the control character " + CodeName(c) + where +
                     (model ? " cannot be in a " + name : std::string(" cannot be stored")));
    } else if (text::TextCharToCp437(c, byte) || (eitherCase && text::OtherCaseToCp437(c, byte))) {
      // The character's own byte is preferred; the other case is tried only when there is none.
      out.bytes += static_cast<char>(byte);
    } else {
      return Refused(Shown(c) + where + " has no code page 437 byte");
    }
  }
  // Each accepted character of a model adds exactly one byte, so the byte count is also the number
  // of characters.
  if (model && out.bytes.size() > std::size_t{text.length}) {
    return Refused("the " + name + " has " + std::to_string(out.bytes.size()) + " characters; " +
                   std::to_string(text.length) + " fit");
  }
  if (kind != Kind::Memo) return out;
  // Kept to tell afterwards whether breaking added bytes, which the refusal then mentions.
  const std::size_t converted = out.bytes.size();
  out.bytes = BrokenIntoRows(out.bytes);
  const std::size_t memoRoom = storage::MemoBufferSize - 1;
  // No size is measured here. The wording holds when the caller cut at LongestMemoInput or later,
  // as that much input has at least MemoBufferSize characters, each at least one byte once stored.
  if (cutShort) {
    return Refused("the description takes more than " + std::to_string(memoRoom) +
                   " bytes in code page 437; " + std::to_string(memoRoom) + " fit");
  }
  // Each break adds two bytes, so a text that fitted can stop fitting: 4094 bytes with one break
  // become 4096, over the limit of 4095.
  if (out.bytes.size() > memoRoom) {
    return Refused("the description takes " + std::to_string(out.bytes.size()) +
                   " bytes in code page 437 (its line ends as CR LF" +
                   (out.bytes.size() > converted ? ", its long lines broken" : "") + "); " +
                   std::to_string(memoRoom) + " fit");
  }
  return out;
}

void AppendGlyph(std::string& text, uint8_t byte) {
  char utf8[text::MaxUtf8Length];
  // The buffer is appended by the returned length, so it needs no ending zero.
  text.append(utf8, static_cast<std::size_t>(text::Cp437ToUtf8(byte, utf8)));
}

}  // namespace

StoredText ModelFromUtf8(std::string_view utf8) { return Convert(utf8, Kind::Model, false, false); }
StoredText FieldFromUtf8(const storage::RecordField& field, std::string_view utf8) {
  if (field.type == 'M') return MemoFromUtf8(utf8);
  return Convert(utf8, Kind::Model, false, false, field);
}
StoredText MemoFromUtf8(std::string_view utf8, bool cutShort) {
  return Convert(utf8, Kind::Memo, cutShort, false);
}
StoredText SearchFromUtf8(std::string_view utf8, bool eitherCase) {
  return Convert(utf8, Kind::Search, false, eitherCase);
}

std::string GlyphsToUtf8(std::string_view cp437) {
  std::string text;
  for (const char b : cp437) AppendGlyph(text, static_cast<uint8_t>(b));
  return text;
}

std::string ModelToUtf8(std::string_view cp437) {
  // Only blanks at the end go; those in front or between stay, and a model of blanks alone becomes
  // an empty text.
  std::size_t n = cp437.size();
  while (n > 0 && cp437[n - 1] == ' ') --n;
  return GlyphsToUtf8(cp437.substr(0, n));
}

std::string FieldToUtf8(const storage::RecordField& field, std::string_view cp437) {
  return field.type == 'M' ? MemoToUtf8(cp437) : ModelToUtf8(cp437);
}

std::string MemoToUtf8(std::string_view cp437) {
  std::string text;
  for (std::size_t i = 0; i < cp437.size(); ++i) {
    const auto b = static_cast<uint8_t>(cp437[i]);
    // Only the pair is a line end. A CR or LF standing alone goes to AppendGlyph like other bytes,
    // and a CR as the last byte is not read past.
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

}  // namespace tools
