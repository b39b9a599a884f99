// Texts between the user's UTF-8 and the files' code page 437, as qrkdb reads and writes
// them: models, descriptions and search texts.
//
// Into the files (add, import, find): the text must be valid UTF-8, and each character one
// that a stored text can hold (TextCharToCp437: what the screen shows of the bytes, but
// never the tab, line end or end byte as a glyph). A description's line ends (LF, CR LF or
// a lone CR) become CR LF and a tab stays a tab; every other control character is refused,
// and a model is one line without any. A description's line longer than the memo editor
// keeps whole is broken into rows as qrk's import breaks it (record/line_break.h), before
// its size is held against the limit. Out of the files (dump, memo, export, find): every
// byte becomes its glyph, so no control character reaches the terminal, except that a
// description's CR LF becomes LF and its tab stays a tab.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "storage/data_set_files.h"
#include "text/utf8.h"

namespace tools {

// A text in code page 437, or why it cannot be stored.
struct StoredText {
  std::string bytes;    // code page 437
  std::string refusal;  // empty when the text can be stored, e.g. "'€' (U+20AC) has no code
                        // page 437 byte"
  bool ok() const { return refusal.empty(); }
};

// A model: one line of at most ModelLength characters.
StoredText ModelFromUtf8(std::string_view utf8);
// A field's text: a text field's as a model is converted (one line of at most the field's
// length, the refusals naming its column), the memo field's as a description.
StoredText FieldFromUtf8(const storage::RecordField& field, std::string_view utf8);
// A description: at most MemoBufferSize - 1 bytes once converted and broken into rows.
// cutShort: utf8 is only the start of the text (the rest was not read), which is then
// refused as too long unless a character before that refuses it.
StoredText MemoFromUtf8(std::string_view utf8, bool cutShort = false);
// The most bytes of UTF-8 a description that fits can take: every stored byte takes at
// least one, and no character of code page 437 more than MaxUtf8Length.
constexpr std::size_t LongestMemoInput = text::MaxUtf8Length * storage::MemoBufferSize;
// A search text: as a description, of any length, not broken. eitherCase: a letter that
// code page 437 lacks is taken in its other case where it has that (I with diaeresis as i
// with diaeresis), since case does not count in that search.
StoredText SearchFromUtf8(std::string_view utf8, bool eitherCase = false);

// Bytes in UTF-8, each as its glyph.
std::string GlyphsToUtf8(std::string_view cp437);
// A model's bytes (trailing blanks dropped) in UTF-8.
std::string ModelToUtf8(std::string_view cp437);
// A description's bytes in UTF-8 with LF line ends.
std::string MemoToUtf8(std::string_view cp437);
// A field's text in UTF-8: a text field's as a model's, the memo field's (the description)
// as a description's.
std::string FieldToUtf8(const storage::RecordField& field, std::string_view cp437);

}  // namespace tools
