// Key poll and waits.
#include "ui/keyboard.h"

#include "console/screen.h"

namespace {

constexpr int BeepHz = 33;
constexpr int BeepMs = 33;

}  // namespace

std::optional<Key> PollKey(Screen& screen) {
  if (!screen.KeyPressed()) return std::nullopt;
  return screen.ReadKey();
}

Key WaitForKey(Screen& screen) {
  if (const std::optional<Key> key = PollKey(screen)) return *key;
  // The screen blocks until a key is waiting; the read that follows blocks as well, so the
  // wait ends with a key even if the wait came back without one.
  screen.WaitKey();
  return screen.ReadKey();
}

Key ReadPressedKey(Screen& screen) { return screen.ReadKey(); }

Key WaitPressedKey(Screen& screen) {
  if (!screen.KeyPressed()) screen.WaitKey();
  return ReadPressedKey(screen);
}

void EchoKey(Screen& screen, Key key) {
  if (!IsSpecial(key)) screen.WriteChar(KeyChar(key));
}

void Beep(Screen& screen) { screen.Tone(BeepHz, BeepMs); }
