// The key poll and the waits built on it, and the keys' names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/screen.h"
#include "tests/support/test_screen.h"
#include "ui/keyboard.h"

namespace {

class Keyboard : public testing::Test {
 protected:
  void SetUp() override {
    ScriptReset();
    TestScreen().Start();
  }
};

TEST_F(Keyboard, PollKeyWithoutKeyGivesNothing) { EXPECT_EQ(PollKey(TestScreen()), std::nullopt); }

TEST_F(Keyboard, EveryKeyArrivesAsItselfInOneRead) {
  // Every special key and every character: no two share a value, and one poll takes one.
  std::vector<Key> keys;
  for (int ch = 0; ch < 256; ++ch) keys.push_back(CharKey(static_cast<uint8_t>(ch)));
  for (Key k = FirstSpecialKey; k <= LastSpecialKey; k = KeyAfter(k, 1)) keys.push_back(k);
  for (const Key key : keys) {
    ScriptKey(key);
    EXPECT_EQ(PollKey(TestScreen()), std::optional<Key>(key)) << KeyName(key);
    EXPECT_EQ(PollKey(TestScreen()), std::nullopt) << KeyName(key);
  }
  // A special key is never a character: the keys that once stood for Esc, Enter, Backspace
  // and Tab among them.
  for (const Key key : {Key::AltLeft, Key::CtrlUp, Key::ShiftF12, Key::CtrlF11, Key::F11}) {
    EXPECT_TRUE(IsSpecial(key)) << KeyName(key);
    EXPECT_EQ(KeyChar(key), 0) << KeyName(key);
  }
}

TEST_F(Keyboard, WaitForKeyBlocksInsteadOfSpinning) {
  // The key stays hidden from many key tests; the wait must still get it at once.
  ScriptGate(1000000);
  ScriptKey(Key::Left);
  EXPECT_EQ(WaitForKey(TestScreen()), Key::Left);
  // An exhausted script hands out ESC.
  EXPECT_EQ(WaitForKey(TestScreen()), Key::Esc);
}

TEST_F(Keyboard, PressedKeyReadTakesAnyKeyWhole) {
  ScriptKey(Key::Down);
  ScriptKey('z');
  EXPECT_EQ(WaitPressedKey(TestScreen()), Key::Down);
  EXPECT_EQ(ReadPressedKey(TestScreen()), CharKey('z'));
  EXPECT_EQ(ScriptKeysLeft(), 0u);
}

TEST_F(Keyboard, KeyNamesAreOnePerKey) {
  std::set<std::string> names;
  for (int v = 0; v <= KeyValue(LastSpecialKey); ++v) {
    if (v == 256) v = KeyValue(FirstSpecialKey);
    const Key key = static_cast<Key>(v);
    const std::string name = KeyName(key);
    EXPECT_TRUE(names.insert(name).second) << name;
    Key back = Key::CtrlBreak;
    EXPECT_TRUE(KeyOfName(name, back)) << name;
    EXPECT_EQ(back, key) << name;
  }
  EXPECT_EQ(KeyName(Key::AltLeft), "Alt-Left");
  EXPECT_EQ(KeyName(Key::ShiftF5), "Shift-F5");
  EXPECT_EQ(KeyName(Key::AltBackslash), "Alt-\\");
  EXPECT_EQ(KeyName(Key::Alt0), "Alt-0");
  EXPECT_EQ(KeyName(CharKey(0xE1)), "0xE1");
}

TEST_F(Keyboard, BeepIsA33HzToneOf33Ms) {
  Beep(TestScreen());
  EXPECT_EQ(ScriptTones(), 1);
  EXPECT_EQ(ScriptDelays(), std::vector<int>{33});
}

}  // namespace
