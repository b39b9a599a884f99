// The script backend for tests: keys come from a script, delays advance a virtual clock
// and are recorded, tones and bells are counted. When the script is used up while the
// program waits for a key, it receives ESC (which leaves every screen); after
// ScriptEscapeLimit such keys the test run is aborted, since the program is stuck.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/keys.h"

constexpr int ScriptEscapeLimit = 64;

// Empties the script and all counters; the next KitStart reports videoMode.
void ScriptReset(uint8_t videoMode = 3);
// A key as a test writes it in its tables: a Key, or a character key by its code ('a',
// 200, 27).
struct TestKey {
  constexpr TestKey(Key k) : key(k) {}  // NOLINT(google-explicit-constructor)
  constexpr TestKey(int ch)
      : key(CharKey(static_cast<uint8_t>(ch))) {}  // NOLINT(google-explicit-constructor)
  Key key;
};

// One keystroke.
void ScriptKey(TestKey key);
// Each byte as the key of its character (13 is Enter, 27 Esc).
void ScriptText(std::string_view chars);
// The next key is hidden from the next `polls` key tests that find it; a blocking wait or
// read takes it at once. Lets a test press a key in the middle of long work.
void ScriptGate(int polls);

size_t ScriptKeysLeft();
int ScriptTones();                       // tones started (a Beep is one)
int ScriptBells();                       // bell characters written
uint64_t ScriptClock();                  // virtual milliseconds passed in delays
const std::vector<int>& ScriptDelays();  // every delay, in order
int ScriptEscapesAfterEnd();             // ESC keys handed out after the script ran out
int ScriptStops();                       // how often the backend was stopped

// Called at the start of every delay with its length, until the next ScriptReset: lets a
// test look at what a pause shows before the program goes on.
using ScriptDelayHook = void (*)(int ms);
void ScriptOnDelay(ScriptDelayHook hook);
