// Texts between UTF-8 and code page 437 as qrkdb converts them: what is stored, what is
// refused and why, and what comes out again.
#include <gtest/gtest.h>

#include <string>

#include "tools/text_codec.h"

namespace {

TEST(TextCodec, IntoTheFiles) {
  enum Kind { Model, Memo, Search };
  struct Case {
    Kind kind;
    std::string utf8;
    std::string stored;   // when accepted
    std::string refusal;  // when refused
  };
  const Case cases[] = {
      {Model, "CLI Model \xC3\xBC", "CLI Model \x81", ""},
      {Model, std::string(72, 'M'), std::string(72, 'M'), ""},
      {Model, std::string(73, 'M'), "", "the model has 73 characters; 72 fit"},
      {Model, "\xE2\x98\xBA smile", "\x01 smile", ""},  // the glyph of byte 1
      {Model, "\xCE\xB2", "\xE1", ""},                  // Greek beta, the look-alike
      {Model, "a\tb", "", "the control character U+0009 cannot be in a model"},
      {Model, "\xE2\x82\xAC", "", "'\xE2\x82\xAC' (U+20AC) has no code page 437 byte"},
      {Model, "\xC2\x85", "", "(U+0085) has no code page 437 byte"},  // a C1 control, unquoted
      {Model, "\xE2\x97\x8B", "", "'\xE2\x97\x8B' (U+25CB) has no code page 437 byte"},  // 9's
      {Model, "M\xFC", "", "not valid UTF-8 (byte 2)"},
      {Memo, "a\nb\n", "a\r\nb\r\n", ""},
      {Memo, "a\r\nb\rc", "a\r\nb\r\nc", ""},  // CR LF and a lone CR end lines too
      {Memo, "\tindented", "\tindented", ""},
      {Memo, "", "", ""},
      {Memo, "ok\nnot \x1A", "", "the control character U+001A in line 2 cannot be stored"},
      {Memo, "x\n\n\xE2\x86\x92", "",
       "'\xE2\x86\x92' (U+2192) in line 3 has no code page 437 byte"},
      {Memo, std::string(4095, 'x'), std::string(4095, 'x'), ""},
      {Memo, std::string(2047, 'x') + "\n" + std::string(2047, 'x'), "",
       "the description takes 4096 bytes in code page 437 (its line ends as CR LF); 4095 fit"},
      {Search, std::string(5000, 'x'), std::string(5000, 'x'), ""},
      {Search, "\xE2\x82\xAC", "", "'\xE2\x82\xAC' (U+20AC) has no code page 437 byte"},
  };
  for (const Case& c : cases) {
    const StoredText t = c.kind == Model  ? ModelFromUtf8(c.utf8)
                         : c.kind == Memo ? MemoFromUtf8(c.utf8)
                                          : SearchFromUtf8(c.utf8);
    const bool accepted = c.refusal.empty();
    EXPECT_EQ(t.ok(), accepted) << c.utf8.substr(0, 30) << ": " << t.refusal;
    if (accepted) {
      EXPECT_EQ(t.bytes, c.stored) << c.utf8.substr(0, 30);
    } else {
      EXPECT_NE(t.refusal.find(c.refusal), std::string::npos) << t.refusal;
      EXPECT_TRUE(t.refusal.ends_with(c.refusal)) << t.refusal;
    }
  }
}

TEST(TextCodec, OutOfTheFiles) {
  struct Case {
    std::string stored;
    std::string model;  // ModelToUtf8
    std::string memo;   // MemoToUtf8
  };
  const Case cases[] = {
      {"M\x81ller  ", "M\xC3\xBCller", "M\xC3\xBCller  "},
      {"a\r\nb\r\n",
       "a\xE2\x99\xAA\xE2\x97\x99"
       "b\xE2\x99\xAA\xE2\x97\x99",
       "a\nb\n"},
      {"lone\rCR",
       "lone\xE2\x99\xAA"
       "CR",
       "lone\xE2\x99\xAA"
       "CR"},
      {"lone\nLF", "lone\xE2\x97\x99LF", "lone\xE2\x97\x99LF"},
      {"\t", "\xE2\x97\x8B", "\t"},
      {"\x1B[2J", "\xE2\x86\x90[2J", "\xE2\x86\x90[2J"},  // no escape reaches the terminal
      {std::string("\0", 1), " ", " "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ModelToUtf8(c.stored), c.model);
    EXPECT_EQ(MemoToUtf8(c.stored), c.memo);
  }
}

TEST(TextCodec, EveryStorableByteComesBack) {
  for (int b = 1; b < 256; ++b) {
    if (b == 10 || b == 13 || b == 26) continue;
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(MemoFromUtf8(MemoToUtf8(byte)).bytes, byte) << b;
    // A model's tab comes out as its glyph, which stands for no byte; its blanks are
    // trailing ones.
    if (b != 9 && b != 32) {
      EXPECT_EQ(ModelFromUtf8(ModelToUtf8(byte)).bytes, byte) << b;
    }
  }
}

}  // namespace
