// The key poll and the waits built on it.
#include <gtest/gtest.h>

#include "console/keys.h"
#include "console/screen_kit.h"
#include "console/script.h"
#include "ui/keyboard.h"

namespace {

class Keyboard : public testing::Test {
 protected:
  void SetUp() override {
    ScriptReset();
    KitStart();
  }
};

TEST_F(Keyboard, PollKeyWithoutKeyGivesNothing) { EXPECT_EQ(PollKey(), std::nullopt); }

TEST_F(Keyboard, PollKeyFoldsExtendedKeysIntoOneCode) {
  struct Case {
    uint16_t word;
    KeyCode code;
  } cases[] = {{KeyLeft, 203}, {KeyRight, 205}, {KeyIns, 210},
               {KeyDel, 211},  {KeyF1, 187},    {KeyWord(0, 133), 5} /* F11: 133 + 128 wraps */,
               {KeyEnter, 13}, {KeyEsc, 27},    {KeyWord('q', 16), 'q'}};
  for (const Case& c : cases) {
    ScriptKey(c.word);
    EXPECT_EQ(PollKey(), std::optional<KeyCode>(c.code)) << "word " << c.word;
    // One call took the whole key.
    EXPECT_EQ(PollKey(), std::nullopt);
  }
}

TEST_F(Keyboard, WaitForKeyBlocksInsteadOfSpinning) {
  // The key stays hidden from many key tests; the wait must still get it at once.
  ScriptGate(1000000);
  ScriptKey(KeyLeft);
  EXPECT_EQ(WaitForKey(), 203);
  // An exhausted script hands out ESC.
  EXPECT_EQ(WaitForKey(), 27);
}

TEST_F(Keyboard, PressedKeyReadConsumesAnExtendedKeyWhole) {
  ScriptKey(KeyDown);
  ScriptKey('z');
  EXPECT_EQ(WaitPressedKey(), 0);
  EXPECT_EQ(ReadPressedKey(), 'z');
  EXPECT_EQ(ScriptKeysLeft(), 0u);
}

TEST_F(Keyboard, BeepIsA33HzToneOf33Ms) {
  Beep();
  EXPECT_EQ(ScriptTones(), 1);
  EXPECT_EQ(ScriptDelays(), std::vector<int>{33});
}

}  // namespace
