// The terminal side of the screen kit. Two implementations exist: the terminal backend
// (ncursesw, linked into the programs) and the script backend (linked into the tests).
// The choice is made by linking one of the two libraries, so no calls are indirect.
#pragma once
#include <cstdint>

#include "console/keys.h"

struct ScreenKit;

// Sets up the terminal (or the script) and sets kit.videoMode.
void BackendStart(ScreenKit& kit);
// Restores the terminal; kit is the last screen, shown again where the backend can.
void BackendStop(const ScreenKit& kit);
// When a push must reach the terminal.
enum class PushWhen : uint8_t {
  Due,         // a key test: the backend may hold it back to limit the rate of writes
  BeforeRead,  // before a key is waited for or read: now, unless a keystroke is waiting
  Now,         // before a delay or a tone, or asked for
};

// Shows the cells and cursor that changed since the last push.
void BackendPush(const ScreenKit& kit, PushWhen when);
// A key test: pushes as PushWhen::Due does, then tells whether a whole keystroke is
// waiting. Never blocks.
bool BackendKeyTest(const ScreenKit& kit);
// Would a change made now reach the terminal at the next key test? Decided at the time of
// the last key test, without a clock read of its own. The script backend says no: what it
// shows is only looked at when the program waits.
bool BackendPushDue();
// Blocks until a keystroke is waiting.
void BackendWaitKey();
// Takes one keystroke. Blocks.
Key BackendReadKey();
// Waits ms milliseconds.
void BackendDelay(int ms);
// A tone of hz for ms milliseconds (no sound when hz is 0); returns when it is over. The
// terminal rings its bell once for a run of tones and does not wait while keys are waiting.
void BackendTone(int hz, int ms);
// The bell character was written.
void BackendBell();
