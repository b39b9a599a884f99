#include "tests/editor/editor_test.h"

#include <algorithm>

std::vector<uint16_t> EditorTest::errors;

namespace {
void RecordError(MemoEditor&, uint16_t code) { EditorTest::errors.push_back(code); }
}  // namespace

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

std::string NumberedLines(int n) {
  std::string out;
  for (int i = 1; i <= n; ++i) {
    if (i > 1) out += "\r\n";
    out += "line " + std::to_string(i);
  }
  return out;
}

void EditorTest::SetUp() {
  ScriptReset();
  KitStart();
  errors.clear();
  savedMaxLineLength = MaxLineLength;
  MemoErrorHook = RecordError;
  MemoKeyReader = KitReadKeyWord;
}

void EditorTest::TearDown() {
  MemoErrorHook = nullptr;
  MemoHelpHook = nullptr;
  MemoStatusHook = nullptr;
  MemoKeyReader = KitReadKeyWord;
  MaxLineLength = savedMaxLineLength;
  FoldControlKeys = true;
  DeleteJoinsLines = true;
  IndentEndsParagraph = false;
}

void EditorTest::Open(const EditorSetup& setup) {
  MaxLineLength = setup.maxLineLength;
  buffer.assign(setup.bufferSize, 0xEE);
  std::copy_n(setup.text.begin(), std::min<size_t>(setup.text.size(), buffer.size()),
              buffer.begin());
  if (setup.text.size() < buffer.size()) buffer[setup.text.size()] = 26;
  InitMemoEditor(ed, setup.winLeft, setup.winTop, setup.winRight, setup.winBottom,
                 setup.textAttr, setup.controlAttr, setup.insert, setup.indent, setup.wrap, 8,
                 0, setup.margin, setup.maxLines, setup.bufferSize, buffer.data());
  errors.clear();
}

void EditorTest::Press(const Keys& keys) {
  for (const Key& k : keys) {
    if (k.isWord) {
      for (int i = 0; i < k.count; ++i) ScriptKey(k.word);
    } else {
      ScriptText(k.text);
    }
  }
}

uint8_t EditorTest::Edit(const Keys& keys, bool readOnly, const uint8_t* commands) {
  Press(keys);
  return EditMemo(ed, readOnly, commands);
}

std::string EditorTest::Text() const {
  EXPECT_GE(ed.TextEnd, 1);
  EXPECT_LE(ed.TextEnd, buffer.size());
  EXPECT_EQ(buffer[ed.TextEnd - 1], 26) << "no end mark at TextEnd";
  return std::string(buffer.begin(), buffer.begin() + ed.TextEnd - 1);
}

void EditorTest::Start() { StartMemoWork(work, ed, false, nullptr); }
