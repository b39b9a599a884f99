// Key poll and waits. The kit hands out an extended key as 0 followed by its scan code;
// the shell folds the two into one KeyCode (scan code + 128), so callers never see the 0.
#include "ui/keyboard.h"

#include "console/screen_kit.h"

namespace {

// Reads one key, folding an extended key into scan + 128.
KeyCode ReadFoldedKey() {
  KeyCode key = KitReadKey();
  if (key == 0 && KitKeyPressed()) key = static_cast<KeyCode>(KitReadKey() + 128);
  return key;
}

}  // namespace

bool PollKey(KeyCode& key) {
  if (!KitKeyPressed()) return false;
  key = ReadFoldedKey();
  return true;
}

void WaitForKey(KeyCode& key) {
  if (PollKey(key)) return;
  // The kit blocks until a key is waiting; the read that follows blocks as well, so the
  // wait ends with a key even if the wait came back without one.
  KitWaitKey();
  key = ReadFoldedKey();
}

KeyCode ReadPressedKey() {
  KeyCode first = KitReadKey();
  if (first == 0 && KitKeyPressed()) KitReadKey();
  return first;
}

KeyCode WaitPressedKey() {
  if (!KitKeyPressed()) KitWaitKey();
  return ReadPressedKey();
}

void Beep() { KitTone(33, 33); }
