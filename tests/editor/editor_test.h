// Support of the memo editor tests: an editor on the scripted console set up like the
// enter and edit functions do (window 1,9 to 78,22, insert, auto-indent, word wrap, tab
// 8, margin 76, 100 lines, 4096 bytes) unless a case says otherwise, keys as text and
// key words, and the error codes the editor reported.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "console/screen_kit.h"
#include "console/script.h"
#include "editor/memo_editor.h"
#include "editor/memo_internal.h"

constexpr uint8_t TestTextAttr = 0x17;
constexpr uint8_t TestControlAttr = 0x71;

constexpr uint16_t Ctrl(char letter) { return KeyWord(static_cast<uint8_t>(letter - 64), 0); }
constexpr uint16_t KeyF2 = ExtendedKey(60);

// One step of a key script: a run of ordinary keys, or one key word.
struct Key {
  Key(const char* chars) : text(chars) {}
  Key(std::string_view chars) : text(chars) {}
  Key(const std::string& chars) : text(chars) {}
  Key(uint16_t keyWord, int times = 1) : word(keyWord), count(times), isWord(true) {}
  std::string text;
  uint16_t word = 0;
  int count = 1;  // the key word is pressed this many times
  bool isWord = false;
};
inline Key Times(uint16_t word, int count) { return Key(word, count); }
using Keys = std::vector<Key>;

// The editor's settings for one case.
struct EditorSetup {
  std::string text;           // the text; the end mark is added
  uint16_t bufferSize = 4096;
  int16_t maxLines = 100;
  uint8_t margin = 76;
  bool insert = true;
  bool indent = true;
  bool wrap = true;
  uint8_t winLeft = 1, winTop = 9, winRight = 78, winBottom = 22;
  uint8_t textAttr = TestTextAttr;
  uint8_t controlAttr = TestControlAttr;
  uint8_t maxLineLength = 80;  // the unit-wide MaxLineLength while the case runs
};

std::string Repeat(std::string_view s, int n);
// n lines "line 1" .. "line n" separated by CR LF.
std::string NumberedLines(int n);

class EditorTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Fills the buffer (text, 26, then 0xEE bytes that must never be read as text) and
  // runs InitMemoEditor with the setup.
  void Open(const EditorSetup& setup);
  // Queues the keys; when the script runs out the editor receives Esc.
  static void Press(const Keys& keys);
  // Presses keys, then runs EditMemo.
  uint8_t Edit(const Keys& keys, bool readOnly = false, const uint8_t* commands = nullptr);
  // The text: the bytes before TextEnd, checking that the end mark stands there.
  std::string Text() const;
  // Starts a working state on the record as EditMemo does, for the inner operations.
  void Start();

  std::vector<uint8_t> buffer;
  MemoEditor ed{};
  MemoWork work{};

 public:
  static std::vector<uint16_t> errors;  // codes given to the error hook, in order

 private:
  uint8_t savedMaxLineLength = 0;
};
