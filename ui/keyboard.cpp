// Key poll and waits. The kit hands out an extended key as 0 followed by its scan code;
// the poll folds the two into one KeyCode, so callers never see the 0.
#include "ui/keyboard.h"

#include "console/screen_kit.h"

namespace {

constexpr int BeepHz = 33;
constexpr int BeepMs = 33;

// Reads one key, folding an extended key into scan + 128.
KeyCode ReadFoldedKey() {
  const KeyCode key = KitReadKey();
  if (key == 0 && KitKeyPressed()) return ExtendedCode(KitReadKey());
  return key;
}

}  // namespace

std::optional<KeyCode> PollKey() {
  if (!KitKeyPressed()) return std::nullopt;
  return ReadFoldedKey();
}

KeyCode WaitForKey() {
  if (const std::optional<KeyCode> key = PollKey()) return *key;
  // The kit blocks until a key is waiting; the read that follows blocks as well, so the
  // wait ends with a key even if the wait came back without one.
  KitWaitKey();
  return ReadFoldedKey();
}

KeyCode ReadPressedKey() {
  const KeyCode first = KitReadKey();
  // The scan code of an extended key is read and dropped: the pauses take any key.
  if (first == 0 && KitKeyPressed()) static_cast<void>(KitReadKey());
  return first;
}

KeyCode WaitPressedKey() {
  if (!KitKeyPressed()) KitWaitKey();
  return ReadPressedKey();
}

void Beep() { KitTone(BeepHz, BeepMs); }
