// Support of the memo editor tests: an editor on the scripted console set up like the
// enter and edit functions do (window 1,9 to 78,22, insert, auto-indent, word wrap, tab
// 8, margin 76, 100 lines, 4096 bytes) unless a case says otherwise, keys as text and
// keys, and the errors and warnings the editor gave.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/screen.h"
#include "editor/memo_editor.h"
#include "editor/memo_internal.h"
#include "tests/support/test_screen.h"

constexpr uint8_t TestTextAttr = 0x17;
constexpr uint8_t TestControlAttr = 0x71;

constexpr console::Key Ctrl(char letter) {
  return console::CharKey(static_cast<uint8_t>(letter - 64));
}

// One step of a key script: a run of character keys, or one key.
struct KeyStep {
  KeyStep(const char* chars) : text(chars) {}
  KeyStep(std::string_view chars) : text(chars) {}
  KeyStep(const std::string& chars) : text(chars) {}
  KeyStep(console::Key one, int times = 1) : key(one), count(times), isKey(true) {}
  std::string text;
  console::Key key = console::Key::CtrlBreak;
  int count = 1;  // the key is pressed this many times
  bool isKey = false;
};
inline KeyStep Times(console::Key key, int count) { return KeyStep(key, count); }
using Keys = std::vector<KeyStep>;

// The editor's settings for one case.
struct EditorSetup {
  std::string text;  // the text; the end mark is added
  int bufferSize = 4096;
  int maxLines = 100;
  int margin = 76;
  bool insert = true;
  bool indent = true;
  bool wrap = true;
  int winLeft = 1, winTop = 9, winRight = 78, winBottom = 22;
  uint8_t textAttr = TestTextAttr;
  uint8_t controlAttr = TestControlAttr;
  int maxLineLength = 80;
  bool foldControlKeys = true;
  bool deleteJoinsLines = true;
  bool indentEndsParagraph = false;
};

std::string Repeat(std::string_view s, int n);
// n lines "line 1" .. "line n" separated by CR LF.
std::string NumberedLines(int n);

class EditorTest : public testing::Test {
 protected:
  void SetUp() override;

  // The settings of setup, reporting to errors and warnings.
  static editor::EditorSettings SettingsOf(const EditorSetup& setup);
  // Fills the buffer (text, 26, then 0xEE bytes that must never be read as text) and
  // opens the editor on it with the setup.
  void Open(const EditorSetup& setup);
  // Queues the keys; when the script runs out the editor receives Esc.
  static void Press(const Keys& keys);
  // Presses keys, then runs EditMemo.
  void Edit(const Keys& keys, editor::MemoAccess access = editor::MemoAccess::ReadWrite);
  // The text: the bytes before textEnd, checking that the end mark stands there.
  std::string Text() const;
  // Starts a working state on the record as EditMemo does, for the inner operations.
  void Start();

  std::vector<uint8_t> buffer;
  editor::MemoEditor ed{};
  editor::MemoWork work{};

 public:
  static std::vector<editor::MemoError> errors;  // given to the error hook, in order
  static int warnings;                           // warning sounds asked for
};
