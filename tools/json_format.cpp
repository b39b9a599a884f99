// JSON after RFC 8259, written and read (the rules are in tools/record_formats.h). The
// reader checks the whole syntax, keeps the two members import needs and passes over the
// rest; it counts lines for its messages and refuses nesting deeper than MaxDepth, so that
// no file can exhaust the stack.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "text/utf8.h"
#include "tools/formats_internal.h"

namespace {

// A value right after an element's key is at depth 1, and each array or object it lies in below
// that adds one. So 200 nested arrays pass if the innermost is empty; a number inside it would be
// at depth 201.
constexpr int MaxDepth = 200;

// Bytes from 0x80 up pass through unchanged, so text must already be UTF-8. A raw quote would end
// the string, a raw backslash would start an escape, and JSON forbids raw bytes below 0x20.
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
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as below
        // 0x20 without the cast. An escape is six characters and the ending zero, which fits in 8.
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

// Reads by recursive descent in one pass: at_ is the next byte, line_ its line, and a method that
// succeeds leaves at_ just past what it took. False means Fail has set the error, and callers pass
// it up without reading on. The text is only viewed, so it must outlive the reader. Read moves the
// result out, so a reader serves one call.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  ImportRows Read() {
    result_.format = RecordFormat::Json;
    SkipSpace();
    if (!Expect('[', "the file does not start with an array")) return Failed();
    SkipSpace();
    if (Peek() == ']') {
      ++at_;
    } else {
      for (;;) {
        if (!ReadElement()) return Failed();
        SkipSpace();
        if (Peek() == ',') {
          ++at_;
          continue;
        }
        if (!Expect(']', "expected ',' or ']' after an element")) return Failed();
        break;
      }
    }
    SkipSpace();
    if (at_ < text_.size()) {
      Fail("text after the array");
      return Failed();
    }
    return std::move(result_);
  }

 private:
  // The zero at the end lets callers compare without a bounds check. A zero byte in the text looks
  // the same, so the end is told by at_ and not by this value.
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  // Keeps the first error with the line reached by then, and answers false so that a caller can
  // return it directly.
  bool Fail(std::string why) {
    if (result_.error.empty()) {
      result_.error = std::move(why);
      result_.errorLine = line_;
    }
    return false;
  }
  ImportRows Failed() { return std::move(result_); }

  bool Expect(char c, const char* why) {
    if (Peek() != c) return Fail(at_ >= text_.size() ? "the file ends too early" : why);
    ++at_;
    return true;
  }

  void SkipSpace() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      // Newlines are counted here alone. That is enough because ReadString refuses a raw newline
      // inside a string and no other token can hold one.
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++at_;
    }
  }

  // The count of rows is the zero-based index of the element being read, since a row is added only
  // once its element is complete.
  std::string Where() const { return "element [" + std::to_string(result_.rows.size()) + "]: "; }

  // One element of the top array: an object with a string model and perhaps a memo.
  bool ReadElement() {
    SkipSpace();
    // line_ moves on through an element of several lines, so the line of the opening brace is kept
    // for the row and for the error of a missing model.
    const int line = line_;
    if (Peek() != '{') {
      if (at_ >= text_.size()) return Fail("the file ends too early");
      return Fail(Where() + "not an object");
    }
    ++at_;
    std::optional<std::string> model, memo;
    SkipSpace();
    if (Peek() == '}') {
      ++at_;
    } else {
      for (;;) {
        SkipSpace();
        std::string key;
        if (Peek() != '"') return Fail(Where() + "expected a key in quotes");
        if (!ReadString(key)) return false;
        SkipSpace();
        if (!Expect(':', "expected ':' after a key")) return false;
        SkipSpace();
        std::optional<std::string>* kept = key == "model"  ? &model
                                           : key == "memo" ? &memo
                                                           : nullptr;
        if (kept != nullptr) {
          if (kept->has_value()) return Fail(Where() + "the key " + key + " is given twice");
          if (Peek() != '"') {
            // The value is read through first, so a syntax error inside it is the one reported. A
            // null memo is refused here too: only a missing memo counts as empty.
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
          ++at_;
          continue;
        }
        if (!Expect('}', "expected ',' or '}' in an object")) return false;
        break;
      }
    }
    if (!model) {
      line_ = line;
      return Fail(Where() + "no model");
    }
    result_.rows.push_back(
        ImportRow{line, result_.rows.size(), std::move(*model), memo ? std::move(*memo) : ""});
    return true;
  }

  // Four hexadecimal digits of a \u escape.
  bool ReadHex(char32_t& value) {
    // The digits make one UTF-16 unit: 00e9 gives 0, 0, 14 and then 14 * 16 + 9 = 233. Surrogates
    // come through as they are, for ReadString to pair or refuse.
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = Peek();
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return Fail("a \\u escape needs four hexadecimal digits");
      value = value * 16 + static_cast<char32_t>(digit);
      ++at_;
    }
    return true;
  }

  // A string at the opening quote, its escapes resolved, into out (UTF-8).
  bool ReadString(std::string& out) {
    ++at_;
    for (;;) {
      if (at_ >= text_.size()) return Fail("a string is not closed");
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return Fail("a control character inside a string (escape it)");
      if (c != '\\') {
        const Utf8Char u = DecodeUtf8Char(text_.substr(at_));
        if (!u.valid) return Fail("not valid UTF-8");
        out.append(text_.substr(at_, u.length));
        at_ += u.length;
        continue;
      }
      ++at_;
      // If the text ends after the backslash, Peek gives zero, which falls to the default and
      // fails. at_ is then one past the end, but nothing reads on.
      const char e = Peek();
      ++at_;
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
            // The backslash test must come first: it proves that at_ is inside the text, so substr
            // at at_ + 1 cannot throw.
            if (Peek() != '\\' || text_.substr(at_ + 1, 1) != "u") {
              return Fail("a \\u escape of a lone surrogate");
            }
            at_ += 2;
            if (!ReadHex(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return Fail("a \\u escape of a lone surrogate");
            // The high surrogate gives the upper ten bits, the low one the lower ten: d83d and
            // de00 make 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            return Fail("a \\u escape of a lone surrogate");
          }
          AppendUtf8(out, code);
          break;
        }
        default: return Fail("an unknown escape in a string");
      }
    }
  }

  bool ReadDigits() {
    const std::size_t start = at_;
    while (Peek() >= '0' && Peek() <= '9') ++at_;
    return at_ > start || Fail("a number without digits");
  }

  bool ReadNumber() {
    if (Peek() == '-') ++at_;
    // No digit may follow a leading zero: 012 leaves at_ at the 1, and the caller fails because it
    // finds no comma or closing bracket there.
    if (Peek() == '0') {
      ++at_;
    } else if (!ReadDigits()) {
      return false;
    }
    if (Peek() == '.') {
      ++at_;
      if (!ReadDigits()) return false;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++at_;
      if (Peek() == '+' || Peek() == '-') ++at_;
      if (!ReadDigits()) return false;
    }
    return true;
  }

  // Any value, checked and passed over.
  bool SkipValue(int depth) {
    if (depth > MaxDepth) return Fail("values nested too deep");
    const char c = Peek();
    if (c == '"') {
      std::string ignored;
      return ReadString(ignored);
    }
    if (c == '[' || c == '{') {
      const char close = c == '[' ? ']' : '}';
      ++at_;
      SkipSpace();
      if (Peek() == close) {
        ++at_;
        return true;
      }
      for (;;) {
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
          ++at_;
          continue;
        }
        return Expect(close, c == '[' ? "expected ',' or ']' in an array"
                                      : "expected ',' or '}' in an object");
      }
    }
    if (c == '-' || (c >= '0' && c <= '9')) return ReadNumber();
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return true;
      }
    }
    if (at_ >= text_.size()) return Fail("the file ends too early");
    return Fail("not a JSON value");
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
  ImportRows result_;
};

}  // namespace

std::string JsonRecordText(const ExportRecord& record) {
  // No comma or newline follows the closing brace. ParseJson keeps model and memo of such an
  // object and passes over record and deleted.
  std::string out = "  {\"record\": " + std::to_string(record.number) +
                    ", \"deleted\": " + (record.deleted ? "true" : "false") + ", \"model\": ";
  AppendString(out, record.model);
  out += ", \"memo\": ";
  AppendString(out, record.memo);
  out += '}';
  return out;
}

ImportRows ParseJson(std::string_view text) { return JsonReader(text).Read(); }
