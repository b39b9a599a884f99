// UTF-8: valid forms of every length, each kind of invalid byte, and encoding back.
#include <gtest/gtest.h>

#include <string>

#include "text/utf8.h"

using text::AppendUtf8;
using text::DecodeUtf8;
using text::DecodeUtf8Char;
using text::EncodeUtf8;
using text::MaxUtf8Length;
using text::Utf8Char;

namespace {

// The cases sit on the edges where the length changes: 0x7F is the last code of one byte and C2 80
// the first of two, 0x7FF ends two and 0x800 begins three. 0xD7FF is the last code before the
// surrogates.
TEST(Utf8, DecodesEachLength) {
  struct Case {
    const char* bytes;
    char32_t code;
    size_t length;
  };
  const Case cases[] = {
      {"A", U'A', 1},
      {"\x7F", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},
      {"\xC3\xBC", U'\u00FC', 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xE2\x82\xAC", U'\u20AC', 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
  };
  for (const Case& c : cases) {
    const Utf8Char got = DecodeUtf8Char(c.bytes);
    EXPECT_TRUE(got.valid) << c.bytes;
    EXPECT_EQ(got.code, c.code) << c.bytes;
    EXPECT_EQ(got.length, c.length) << c.bytes;
    char out[MaxUtf8Length];
    // Stops the test on a wrong length, since the next line reads that many bytes of out, which
    // gets no terminator from the test.
    ASSERT_EQ(EncodeUtf8(c.code, out), c.length);
    EXPECT_EQ(std::string(out, c.length), c.bytes);
  }
}

// The expected offset is where the broken sequence starts, not where the fault shows: E2 82 lacks
// its third byte, yet gives 0. Valid and empty text give npos.
TEST(Utf8, TellsInvalidBytesApart) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t invalidAt;
  };
  const Case cases[] = {
      {"valid",
       "Gr\xC3\xB6\xC3\x9F"
       "e",
       std::string::npos},
      {"empty", "", std::string::npos},
      {"continuation alone", "ab\x80", 2},
      {"cut short", "ab\xC3", 2},
      {"cut short in three", "\xE2\x82", 0},
      {"lead without continuation", "\xC3(", 0},
      {"overlong slash", "a\xC0\xAF", 1},
      {"overlong three", "\xE0\x80\xAF", 0},
      {"surrogate", "x\xED\xA0\x80", 1},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"five-byte lead", "\xF8\x88\x80\x80\x80", 0},
      {"FF", "ok\xFF", 2},
      {"Latin-1", "M\xFCller", 1},
  };
  for (const Case& c : cases) {
    std::u32string codes;
    EXPECT_EQ(DecodeUtf8(c.bytes, codes), c.invalidAt) << c.what;
  }
  std::u32string codes;
  // The literal is split before the e, which would otherwise be read as a further hex digit of
  // \x9F.
  ASSERT_EQ(DecodeUtf8("Gr\xC3\xB6\xC3\x9F"
                       "e",
                       codes),
            std::string::npos);
  EXPECT_EQ(codes, U"Gr\u00F6\u00DFe");
}

TEST(Utf8, RefusesToEncodeWhatIsNoCharacter) {
  char out[MaxUtf8Length];
  EXPECT_EQ(EncodeUtf8(0xD800, out), 0u);
  EXPECT_EQ(EncodeUtf8(0x110000, out), 0u);
  std::string text = "a";
  EXPECT_FALSE(AppendUtf8(text, 0xDFFF));
  EXPECT_TRUE(AppendUtf8(text, U'\u00E4'));
  // Also shows that the refused 0xDFFF left nothing behind in text.
  EXPECT_EQ(text, "a\xC3\xA4");
}

}  // namespace
