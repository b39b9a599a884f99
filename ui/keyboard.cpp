// Key poll and waits.
#include "ui/keyboard.h"

#include "console/screen.h"

namespace ui {

namespace {

constexpr int BeepHz = 33;
constexpr int BeepMs = 33;

}  // namespace

std::optional<console::Key> PollKey(console::Screen& screen) {
  if (!screen.KeyPressed()) return std::nullopt;
  return screen.ReadKey();
}

console::Key WaitForKey(console::Screen& screen) {
  if (const std::optional<console::Key> key = PollKey(screen)) return *key;
  // The screen blocks until a key is waiting; the read that follows blocks as well, so the
  // wait ends with a key even if the wait came back without one.
  screen.WaitKey();
  return screen.ReadKey();
}

console::Key ReadPressedKey(console::Screen& screen) { return screen.ReadKey(); }

console::Key WaitPressedKey(console::Screen& screen) {
  if (!screen.KeyPressed()) screen.WaitKey();
  return ReadPressedKey(screen);
}

void EchoKey(console::Screen& screen, console::Key key) {
  if (!console::IsSpecial(key)) screen.WriteChar(console::KeyChar(key));
}

void Beep(console::Screen& screen) { screen.Tone(BeepHz, BeepMs); }

}  // namespace ui
