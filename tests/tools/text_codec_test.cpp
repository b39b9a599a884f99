// Texts between UTF-8 and code page 437 as qrkdb converts them: what is stored, what is
// refused and why, and what comes out again.
#include <gtest/gtest.h>

#include <string>

#include "tools/text_codec.h"

using tools::LongestMemoInput;
using tools::MemoFromUtf8;
using tools::MemoToUtf8;
using tools::ModelFromUtf8;
using tools::ModelToUtf8;
using tools::SearchFromUtf8;
using tools::StoredText;

namespace {

// A text of lines of 78 characters and one shorter one, bytes long once its line ends are
// CR LF (given in the text as ending).
std::string Lines(std::size_t bytes, const std::string& ending = "\n") {
  std::string text;
  std::size_t stored = 0;
  while (bytes - stored > 80) {
    text += std::string(78, 'l') + ending;
    stored += 80;
  }
  return text + std::string(bytes - stored - 2, 'l') + ending;
}

// "word " n times.
std::string Words(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "word ";
  return text;
}

TEST(TextCodec, IntoTheFiles) {
  enum Kind { Model, Memo, Search, CaseFree };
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
      {Memo, Lines(4095), Lines(4095, "\r\n"), ""},
      {Memo, Lines(4096), "",
       "the description takes 4096 bytes in code page 437 (its line ends as CR LF); 4095 fit"},
      // A line longer than the editor keeps is broken as qrk's import breaks it: after the
      // last blank within column 76, or at column 76; nothing is lost.
      {Memo, std::string(80, 'x'), std::string(80, 'x'), ""},
      {Memo, std::string(81, 'x') + "\n", std::string(76, 'x') + "\r\nxxxxx\r\n", ""},
      {Memo, std::string(100, '7') + " tail",
       std::string(76, '7') + "\r\n" + std::string(24, '7') + " tail", ""},
      {Memo, Words(20), Words(15) + "\r\n" + Words(5), ""},
      {Memo, std::string(200, 'y'),
       std::string(76, 'y') + "\r\n" + std::string(76, 'y') + "\r\n" + std::string(48, 'y'), ""},
      {Memo, std::string(4095, 'x'), "",
       "the description takes 4201 bytes in code page 437 (its line ends as CR LF, its long "
       "lines broken); 4095 fit"},
      {Search, std::string(5000, 'x'), std::string(5000, 'x'), ""},
      {Search, "\xE2\x82\xAC", "", "'\xE2\x82\xAC' (U+20AC) has no code page 437 byte"},
      {Search, std::string(300, 's'), std::string(300, 's'), ""},  // never broken
      // Code page 437 lacks the capital I with diaeresis: only a search that lets letter
      // case differ takes it, as its small letter.
      {Search, "NA\xC3\x8FVE", "", "'\xC3\x8F' (U+00CF) has no code page 437 byte"},
      {CaseFree, "NA\xC3\x8FVE", "NA\x8BVE", ""},
      {CaseFree, "\xCE\xB3", "\xE2", ""},  // small gamma: the code page has the capital
      {CaseFree, "\xC5\xB8", "\x98", ""},  // capital Y with diaeresis
      {CaseFree, "\xC3\x98", "", "(U+00D8) has no code page 437 byte"},  // neither case
  };
  for (const Case& c : cases) {
    const StoredText t = c.kind == Model    ? ModelFromUtf8(c.utf8)
                         : c.kind == Memo   ? MemoFromUtf8(c.utf8)
                         : c.kind == Search ? SearchFromUtf8(c.utf8)
                                            : SearchFromUtf8(c.utf8, true);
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

TEST(TextCodec, ADescriptionReadOnlyInPartIsTooLong) {
  // What add read of an endless input: refused for its size, unless a character before
  // the cut refuses it first; a character cut in two at the end is no fault.
  const std::string start(LongestMemoInput - 1, 'a');
  EXPECT_EQ(MemoFromUtf8(start + "\xC3", true).refusal,
            "the description takes more than 4095 bytes in code page 437; 4095 fit");
  EXPECT_EQ(MemoFromUtf8(std::string("\0", 1) + start, true).refusal,
            "the control character U+0000 in line 1 cannot be stored");
  EXPECT_TRUE(MemoFromUtf8(start + "\xC3", false).refusal.starts_with("not valid UTF-8"));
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
