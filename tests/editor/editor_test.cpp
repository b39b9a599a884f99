/*
 * Builds the editor that the tests drive and collects what it reports. Open lays a text into a
 * buffer owned by the fixture and opens the editor on it, Edit queues keys on the scripted console
 * and runs the edit loop over them, and Text reads the result back out of the same buffer. Errors
 * and warnings arrive through hooks that write to static members, so SetUp and Open empty these
 * before a case begins.
 */
#include "tests/editor/editor_test.h"

#include <algorithm>

// These are static because the hooks are free functions that get no fixture to write to.
std::vector<editor::MemoError> EditorTest::errors;
int EditorTest::warnings = 0;

namespace {
void RecordError(const editor::MemoEditor&, editor::MemoError error) {
  EditorTest::errors.push_back(error);
}
void CountWarning(console::Screen&) { ++EditorTest::warnings; }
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
  TestScreen().Start();
  errors.clear();
  warnings = 0;
}

editor::EditorSettings EditorTest::SettingsOf(const EditorSetup& setup) {
  return editor::EditorSettings{
      .window = {.left = setup.winLeft,
                 .top = setup.winTop,
                 .right = setup.winRight,
                 .bottom = setup.winBottom},
      .textAttribute = setup.textAttr,
      .controlAttribute = setup.controlAttr,
      .insertMode = setup.insert,
      .autoIndent = setup.indent,
      .wordWrap = setup.wrap,
      .tabSize = 8,
      .margin = setup.margin,
      .maxLines = setup.maxLines,
      .maxLineLength = setup.maxLineLength,
      .indentEndsParagraph = setup.indentEndsParagraph,
      .deleteJoinsLines = setup.deleteJoinsLines,
      .foldControlKeys = setup.foldControlKeys,
      .warn = CountWarning,
      .onError = RecordError,
  };
}

void EditorTest::Open(const EditorSetup& setup) {
  buffer.assign(static_cast<size_t>(setup.bufferSize), 0xEE);
  std::copy_n(setup.text.begin(), std::min(setup.text.size(), buffer.size()), buffer.begin());
  // A text that fills the whole buffer, or is cut to it by the copy above, gets no end mark.
  if (setup.text.size() < buffer.size()) buffer[setup.text.size()] = 26;
  ed = editor::OpenMemoEditor(TestScreen(), SettingsOf(setup), buffer);
  // Whatever opening the text reported is dropped, so a case sees just what its own keys caused.
  errors.clear();
  warnings = 0;
}

void EditorTest::Press(const Keys& keys) {
  for (const KeyStep& k : keys) {
    if (k.isKey) {
      for (int i = 0; i < k.count; ++i) ScriptKey(k.key);
    } else {
      ScriptText(k.text);
    }
  }
}

void EditorTest::Edit(const Keys& keys, editor::MemoAccess access) {
  Press(keys);
  // The loop returns because the script hands out Esc once its keys are used up, unless a key
  // ended it earlier.
  editor::EditMemo(ed, access);
}

std::string EditorTest::Text() const {
  EXPECT_GE(ed.textEnd, 0);
  // The end mark itself stands at textEnd, so the index must lie inside the buffer.
  EXPECT_LT(ed.textEnd, static_cast<int>(buffer.size()));
  EXPECT_EQ(buffer[static_cast<size_t>(ed.textEnd)], 26) << "no end mark at textEnd";
  return std::string(buffer.begin(), buffer.begin() + ed.textEnd);
}

void EditorTest::Start() { editor::StartMemoWork(work, ed, editor::MemoAccess::ReadWrite); }
