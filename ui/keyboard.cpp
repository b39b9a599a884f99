// Key poll and waits.
#include "ui/keyboard.h"

#include "console/screen_kit.h"

namespace {

constexpr int BeepHz = 33;
constexpr int BeepMs = 33;

}  // namespace

std::optional<Key> PollKey() {
  if (!KitKeyPressed()) return std::nullopt;
  return KitReadKey();
}

Key WaitForKey() {
  if (const std::optional<Key> key = PollKey()) return *key;
  // The kit blocks until a key is waiting; the read that follows blocks as well, so the
  // wait ends with a key even if the wait came back without one.
  KitWaitKey();
  return KitReadKey();
}

Key ReadPressedKey() { return KitReadKey(); }

Key WaitPressedKey() {
  if (!KitKeyPressed()) KitWaitKey();
  return ReadPressedKey();
}

void EchoKey(Key key) {
  if (!IsSpecial(key)) KitWriteChar(KeyChar(key));
}

void Beep() { KitTone(BeepHz, BeepMs); }
