// The bridge between the memo buffer and the editor's buffer at its bounds: a memo buffer
// without an end byte, a 0 inside the text, and a memo that fills all 4096 bytes with a
// last line that has no CR LF.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "console/keys.h"
#include "functions/screen_editor.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_screen.h"

using namespace std::string_literals;

namespace {

class MemoLinesTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    session.memoBuffer = std::make_unique<record::MemoBuffer>();
    TestScreen().Start();
  }
  // The memo buffer := bytes, the rest filled with 'x' (no end byte anywhere).
  void Fill(const std::string& bytes) {
    std::span<uint8_t> memo = session.MemoBytes();
    std::fill(memo.begin(), memo.end(), uint8_t{'x'});
    std::memcpy(memo.data(), bytes.data(), bytes.size());
  }
  static std::string EditorText(const record::MemoBuffer& editor) {
    const auto end = std::find(editor.begin(), editor.end(), uint8_t{26});
    EXPECT_NE(end, editor.end()) << "no end byte in the editor's buffer";
    if (end == editor.end()) return {};
    return std::string(editor.begin(), end);
  }
};

TEST_F(MemoLinesTest, LoadEditorBufferStopsAtTheTextsEnd) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t from;
    std::string text;
    int32_t cursor;
  } cases[] = {
      {"end byte",
       "ab\r\ncd\r\n\x1a"
       "more",
       0, "ab\r\ncd\r\n", 8},
      {"a zero byte ends the text", "ab\0cd\r\n\x1a"s, 0, "ab", 2},
      {"no end byte: cut to 4095", "", 0, std::string(4095, 'x'), 4095},
      {"no end byte from near the end", "", 4090, std::string(6, 'x'), 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(c.bytes);
    record::MemoBuffer editor;
    editor.fill(0xEE);
    const size_t copied = functions::LoadEditorBuffer(
        session.MemoBytes().subspan(static_cast<size_t>(c.from)), editor);
    EXPECT_EQ(EditorText(editor), c.text);
    EXPECT_EQ(c.from + static_cast<int32_t>(copied), c.cursor);
  }
}

TEST_F(MemoLinesTest, FullMemoWithAnUnendedLastLineStillFits) {
  // 50 lines of 79 and a last line of 45 without CR LF: 4095 bytes and the end byte.
  std::string text;
  for (int i = 0; i < 50; ++i) text += std::string(79, static_cast<char>('A' + i % 26)) + "\r\n";
  text += std::string(45, 'z');
  ASSERT_EQ(text.size(), 4095u);
  const std::string memo = text + "\x1a";
  auto rebuilt = [&] {
    return std::string(reinterpret_cast<char*>(session.MemoBytes().data()), MemoBufferSize);
  };
  // Left unchanged, it stays as it was, its last line without CR LF.
  Fill(memo);
  ScriptReset();
  ScriptText("\x1b");
  functions::ScreenEditorInput(session, false);
  EXPECT_EQ(rebuilt(), memo);
  // Changed (one character less on the first line), the last line gets its CR LF and
  // loses what would not fit with it: the text with its end byte fills all 4096 bytes.
  Fill(memo);
  ScriptReset();
  ScriptKey(console::Key::Del);
  ScriptText("\x1b");
  functions::ScreenEditorInput(session, false);
  EXPECT_EQ(rebuilt(), text.substr(1, 4049) + std::string(44, 'z') + "\r\n\x1a");
}

}  // namespace
