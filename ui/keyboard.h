// Key input of the screens: the key poll that folds a PC extended key into one KeyCode,
// the waits built on it, the press-a-key read of the paging pauses, and the warning tone.
#pragma once
#include <optional>

#include "ui/key_code.h"

// Returns at once: the key waiting, read whole, or nothing. An extended key arrives as
// one code, its scan code + 128 (Left is 203); a 0 with nothing behind it stays 0.
std::optional<KeyCode> PollKey();

// Waits until PollKey delivers a key. Blocks in the kit (KitWaitKey) instead of spinning;
// under the test script an exhausted script delivers ESC.
KeyCode WaitForKey();

// The press-a-key read of the paging pauses: reads one key code; if it is 0 and another
// code is waiting, reads that one too, so that an extended key is consumed whole. The
// result is the first code (0 for an extended key). Blocks when no key is waiting.
KeyCode ReadPressedKey();

// Waits until the kit reports a key, then ReadPressedKey.
KeyCode WaitPressedKey();

// The warning tone: 33 Hz for 33 ms (a delay of 33 ms under the test script; on the terminal
// the bell, without the wait while keys are waiting).
void Beep();
