// JSON after RFC 8259, written and read (the rules are in tools/record_formats.h). The
// reader checks the whole syntax, keeps the two members import needs and passes over the
// rest; it counts lines for its messages and refuses nesting deeper than MaxDepth, so that
// no file can exhaust the stack.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "text/utf8.h"
#include "tools/formats_internal.h"

namespace tools {

namespace {

// Writes a record as one JSON object, and reads an array of such objects back as rows, one for
// each successful call of Next. Next deals with the brackets and commas between elements,
// ReadElement picks the wanted columns out of one object, and SkipValue checks the values it does
// not keep. They all move forward through one shared input without backing up, each leaving it
// just after what it accepted. The first fault is stored with its line and stops the reader for
// good.
constexpr int MaxDepth = 200;

void AppendString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The top array, element by element.
class JsonReader : public ImportReader::Format {
 public:
  explicit JsonReader(TextInput& in) : in_(in) {}

  // The result false means the end as well as a fault, so the caller must look at error to tell
  // them apart. The first call takes the '[', later ones a ',' or the closing ']'. A comma before
  // ']' is refused, because ReadElement then finds no '{'.
  bool Next(ImportRow& row) override {
    if (!error.empty() || ended_) return false;
    SkipSpace();
    if (!started_) {
      started_ = true;
      if (!Expect('[', "the file does not start with an array")) return false;
      SkipSpace();
      if (Peek() == ']') {
        Take();
        return End();
      }
    } else if (Peek() == ',') {
      Take();
    } else {
      if (!Expect(']', "expected ',' or ']' after an element")) return false;
      return End();
    }
    return ReadElement(row);
  }

 private:
  // The byte at hand, '\0' at the end (a zero byte there is refused as it would be).
  char Peek() { return static_cast<char>(std::max(in_.Peek(), 0)); }
  // Peek gives '\0' both at the end and for a real zero byte; this tells the two apart where the
  // message depends on it.
  bool AtEnd() { return in_.AtEnd(); }
  void Take(std::size_t n = 1) { in_.Skip(n); }

  // After the array: nothing but white space.
  bool End() {
    ended_ = true;
    SkipSpace();
    if (!AtEnd()) Fail("text after the array");
    return false;
  }

  // Keeps the first fault only and returns false, so that callers can return its result directly.
  bool Fail(std::string why) {
    if (error.empty()) {
      error = std::move(why);
      errorLine = line_;
    }
    return false;
  }

  // Running out of input is reported as such, whatever why says.
  bool Expect(char c, const char* why) {
    if (Peek() != c || AtEnd()) return Fail(AtEnd() ? "the file ends too early" : why);
    Take();
    return true;
  }

  // The one place where lines are counted. That is enough because a raw newline inside a string is
  // refused; "\r\n" counts once, by its '\n'.
  void SkipSpace() {
    for (int c = in_.Peek(); c >= 0; c = in_.Peek()) {
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      Take();
    }
  }

  // rows_ grows only once an element is complete, so here it is the index, from 0, of the element
  // being read.
  std::string Where() const { return "element [" + std::to_string(rows_) + "]: "; }

  // One element of the top array: an object with a string for the needed column and
  // perhaps one for each other field's.
  bool ReadElement(ImportRow& row) {
    SkipSpace();
    const int line = line_;
    if (Peek() != '{' || AtEnd()) {
      if (AtEnd()) return Fail("the file ends too early");
      return Fail(Where() + "not an object");
    }
    Take();
    // An optional keeps a missing key apart from an empty string: "" satisfies the needed column,
    // a missing key does not.
    storage::PerField<std::optional<std::string>> texts;
    SkipSpace();
    if (Peek() == '}') {
      Take();
    } else {
      for (;;) {
        SkipSpace();
        std::string key;
        if (Peek() != '"') return Fail(Where() + "expected a key in quotes");
        if (!ReadString(key)) return false;
        SkipSpace();
        if (!Expect(':', "expected ':' after a key")) return false;
        SkipSpace();
        std::optional<std::string>* kept = nullptr;
        // The key is compared after its escapes are resolved, so an escaped spelling of a column
        // name matches too. Keys that match no column may repeat.
        for (const storage::RecordField& field : storage::QrkFields) {
          if (key == field.column) kept = &texts[field.id];
        }
        if (kept != nullptr) {
          if (kept->has_value()) return Fail(Where() + "the key " + key + " is given twice");
          if (Peek() != '"') {
            // The value is passed over first, so a syntax fault inside it is reported rather than
            // its wrong type.
            if (!SkipValue(1)) return false;
            return Fail(Where() + key + " is not a string");
          }
          std::string value;
          if (!ReadString(value)) return false;
          *kept = std::move(value);
        } else if (!SkipValue(1)) {
          return false;
        }
        SkipSpace();
        if (Peek() == ',') {
          Take();
          continue;
        }
        if (!Expect('}', "expected ',' or '}' in an object")) return false;
        break;
      }
    }
    if (!texts[NeededColumn]) {
      // Fail takes its line from line_, which by now is at the object's end; setting it back names
      // the line of the '{'. The count is not needed again, since the reader stops here.
      line_ = line;
      return Fail(Where() + "no " + std::string(storage::FieldOf(NeededColumn).column));
    }
    row.line = line;
    row.index = rows_++;
    for (const storage::RecordField& field : storage::QrkFields) {
      std::optional<std::string>& text = texts[field.id];
      // Columns the object did not give become empty strings, so nothing of an earlier row stays
      // in row.
      row.texts[field.id] = text ? std::move(*text) : std::string();
    }
    return true;
  }

  // Four hexadecimal digits of a \u escape.
  bool ReadHex(char32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Peek();
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return Fail("a \\u escape needs four hexadecimal digits");
      // Each digit shifts the earlier ones by four bits: 00e9 gives 14 * 16 + 9 = 233.
      value = value * 16 + static_cast<char32_t>(digit);
      Take();
    }
    return true;
  }

  // A string at the opening quote, its escapes resolved, into out (UTF-8).
  bool ReadString(std::string& out) {
    Take();
    for (;;) {
      if (AtEnd()) return Fail("a string is not closed");
      const auto c = static_cast<unsigned char>(in_.Peek());
      if (c == '"') {
        Take();
        return true;
      }
      if (c < 0x20) return Fail("a control character inside a string (escape it)");
      if (c != '\\') {
        if (c < 0x80) {
          out += static_cast<char>(c);
          Take();
          continue;
        }
        // The lead byte is not taken yet, so the decoder sees the whole character and its length
        // says how much to copy.
        const std::string_view ahead = in_.Ahead(text::MaxUtf8Length);
        const text::Utf8Char u = text::DecodeUtf8Char(ahead);
        if (!u.valid) return Fail("not valid UTF-8");
        out.append(ahead.substr(0, u.length));
        Take(u.length);
        continue;
      }
      Take();
      const char e = Peek();
      Take();
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          char32_t code = 0;
          if (!ReadHex(code)) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate must be followed by a low one: together one character.
            char32_t low = 0;
            // Both bytes are looked at before either is taken.
            if (Peek() != '\\' || in_.Peek(1) != 'u') {
              return Fail("a \\u escape of a lone surrogate");
            }
            Take(2);
            if (!ReadHex(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("a \\u escape of a lone surrogate");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return Fail("a \\u escape of a lone surrogate");
          }
          text::AppendUtf8(out, code);
          break;
        }
        default: return Fail("an unknown escape in a string");
      }
    }
  }

  bool ReadDigits() {
    bool any = false;
    for (; Peek() >= '0' && Peek() <= '9'; any = true) Take();
    return any || Fail("a number without digits");
  }

  // Checks the form only; the number is never converted, so its size does not matter.
  bool ReadNumber() {
    if (Peek() == '-') Take();
    // A leading 0 stands alone: of 01 only the 0 is taken, and the caller then refuses the 1 where
    // it expects a comma or a closing bracket.
    if (Peek() == '0') {
      Take();
    } else if (!ReadDigits()) {
      return false;
    }
    if (Peek() == '.') {
      Take();
      if (!ReadDigits()) return false;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      Take();
      if (Peek() == '+' || Peek() == '-') Take();
      if (!ReadDigits()) return false;
    }
    return true;
  }

  // Any value, checked and passed over.
  bool SkipValue(int depth) {
    // A member's value in an element is depth 1. Arrays may nest 200 deep if the innermost is
    // empty; any value inside that one is at depth 201 and refused.
    if (depth > MaxDepth) return Fail("values nested too deep");
    const char c = Peek();
    if (c == '"') {
      // Decoded although it is dropped, so that bad escapes and invalid UTF-8 are found here too.
      std::string ignored;
      return ReadString(ignored);
    }
    if (c == '[' || c == '{') {
      const char close = c == '[' ? ']' : '}';
      Take();
      SkipSpace();
      if (Peek() == close) {
        Take();
        return true;
      }
      for (;;) {
        // After a comma another key or value must follow, so [1,] fails at the ']'.
        SkipSpace();
        if (c == '{') {
          std::string key;
          if (Peek() != '"') return Fail("expected a key in quotes");
          if (!ReadString(key)) return false;
          SkipSpace();
          if (!Expect(':', "expected ':' after a key")) return false;
          SkipSpace();
        }
        if (!SkipValue(depth + 1)) return false;
        SkipSpace();
        if (Peek() == ',') {
          Take();
          continue;
        }
        return Expect(close, c == '[' ? "expected ',' or ']' in an array"
                                      : "expected ',' or '}' in an object");
      }
    }
    if (c == '-' || (c >= '0' && c <= '9')) return ReadNumber();
    for (std::string_view word : {"true", "false", "null"}) {
      // Only the word's own letters are matched; in truex the x is left for the caller to refuse.
      if (in_.LooksAt(word)) {
        Take(word.size());
        return true;
      }
    }
    if (AtEnd()) return Fail("the file ends too early");
    return Fail("not a JSON value");
  }

  // Held by reference: the input must outlive the reader.
  TextInput& in_;
  int line_ = 1;
  std::size_t rows_ = 0;  // elements read
  bool started_ = false;  // the array's '[' was read
  bool ended_ = false;    // its ']' was read
};

}  // namespace

// Gives the object alone, indented by two spaces; the array's brackets, the commas between records
// and the line ends are left to the caller.
std::string JsonRecordText(const ExportRecord& record) {
  std::string out = "  {\"record\": " + std::to_string(record.number) +
                    ", \"deleted\": " + (record.deleted ? "true" : "false");
  for (const storage::RecordField& field : storage::QrkFields) {
    out += ", \"";
    // Written without escaping, so a column name must hold no quote, backslash or control
    // character.
    out += field.column;
    out += "\": ";
    AppendString(out, record.texts[field.id]);
  }
  out += '}';
  return out;
}

// The reader returned keeps a reference to input, which the caller must keep alive as long as it
// asks for rows.
std::unique_ptr<ImportReader::Format> JsonRows(TextInput& input) {
  return std::make_unique<JsonReader>(input);
}

}  // namespace tools
