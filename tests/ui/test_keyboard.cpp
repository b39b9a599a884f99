// The key poll and the waits built on it, and the keys' names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "console/keys.h"
#include "console/screen.h"
#include "tests/support/test_screen.h"
#include "ui/keyboard.h"

using console::Key;

namespace {

class Keyboard : public testing::Test {
 protected:
  void SetUp() override {
    ScriptReset();
    TestScreen().Start();
  }
};

TEST_F(Keyboard, PollKeyWithoutKeyGivesNothing) {
  EXPECT_EQ(ui::PollKey(TestScreen()), std::nullopt);
}

TEST_F(Keyboard, EveryKeyArrivesAsItselfInOneRead) {
  // Every special key and every character: no two share a value, and one poll takes one.
  std::vector<Key> keys;
  for (int ch = 0; ch < 256; ++ch) keys.push_back(console::CharKey(static_cast<uint8_t>(ch)));
  for (Key k = console::FirstSpecialKey; k <= console::LastSpecialKey; k = console::KeyAfter(k, 1))
    keys.push_back(k);
  for (const Key key : keys) {
    ScriptKey(key);
    EXPECT_EQ(ui::PollKey(TestScreen()), std::optional<Key>(key)) << console::KeyName(key);
    EXPECT_EQ(ui::PollKey(TestScreen()), std::nullopt) << console::KeyName(key);
  }
  // A special key is never a character: the keys that once stood for Esc, Enter, Backspace
  // and Tab among them.
  for (const Key key : {Key::AltLeft, Key::CtrlUp, Key::ShiftF12, Key::CtrlF11, Key::F11}) {
    EXPECT_TRUE(console::IsSpecial(key)) << console::KeyName(key);
    EXPECT_EQ(console::KeyChar(key), 0) << console::KeyName(key);
  }
}

TEST_F(Keyboard, WaitForKeyBlocksInsteadOfSpinning) {
  // The key stays hidden from many key tests; the wait must still get it at once.
  ScriptGate(1000000);
  ScriptKey(Key::Left);
  EXPECT_EQ(ui::WaitForKey(TestScreen()), Key::Left);
  // An exhausted script hands out ESC.
  EXPECT_EQ(ui::WaitForKey(TestScreen()), Key::Esc);
}

TEST_F(Keyboard, PressedKeyReadTakesAnyKeyWhole) {
  ScriptKey(Key::Down);
  ScriptKey('z');
  EXPECT_EQ(ui::WaitPressedKey(TestScreen()), Key::Down);
  EXPECT_EQ(ui::ReadPressedKey(TestScreen()), console::CharKey('z'));
  EXPECT_EQ(ScriptKeysLeft(), 0u);
}

TEST_F(Keyboard, KeyNamesAreOnePerKey) {
  std::set<std::string> names;
  for (int v = 0; v <= console::KeyValue(console::LastSpecialKey); ++v) {
    if (v == 256) v = console::KeyValue(console::FirstSpecialKey);
    const Key key = static_cast<Key>(v);
    const std::string name = console::KeyName(key);
    EXPECT_TRUE(names.insert(name).second) << name;
    Key back = Key::CtrlBreak;
    EXPECT_TRUE(console::KeyOfName(name, back)) << name;
    EXPECT_EQ(back, key) << name;
  }
  EXPECT_EQ(console::KeyName(Key::AltLeft), "Alt-Left");
  EXPECT_EQ(console::KeyName(Key::ShiftF5), "Shift-F5");
  EXPECT_EQ(console::KeyName(Key::AltBackslash), "Alt-\\");
  EXPECT_EQ(console::KeyName(Key::Alt0), "Alt-0");
  EXPECT_EQ(console::KeyName(console::CharKey(0xE1)), "0xE1");
}

TEST_F(Keyboard, BeepIsA33HzToneOf33Ms) {
  ui::Beep(TestScreen());
  EXPECT_EQ(ScriptTones(), 1);
  EXPECT_EQ(ScriptDelays(), std::vector<int>{33});
}

}  // namespace
