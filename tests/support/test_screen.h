// The screen of a test's first station and the script it draws through, with the script's
// calls by the names the tests use. A test that plays a second station gives that session
// a screen of its own (a StationScreen), so that two stations never draw on one screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "console/script.h"

console::ScriptBackend& TestScript();
console::Screen& TestScreen();

// A screen with a script of its own, for a second station.
struct StationScreen {
  console::ScriptBackend script;
  console::Screen screen{script};
};

// The test script's calls (console/script.h says what each does).
inline void ScriptReset(uint8_t videoMode = console::VideoModeColour) {
  TestScript().Reset(videoMode);
}
inline void ScriptKey(console::TestKey key) { TestScript().AddKey(key); }
inline void ScriptText(std::string_view chars) { TestScript().AddText(chars); }
inline void ScriptGate(int polls) { TestScript().Gate(polls); }
inline void ScriptOnDelay(console::ScriptBackend::DelayHook hook) { TestScript().OnDelay(hook); }
inline std::size_t ScriptKeysLeft() { return TestScript().KeysLeft(); }
inline int ScriptTones() { return TestScript().Tones(); }
inline int ScriptBells() { return TestScript().Bells(); }
inline uint64_t ScriptClock() { return TestScript().Clock(); }
inline const std::vector<int>& ScriptDelays() { return TestScript().Delays(); }
inline int ScriptEscapesAfterEnd() { return TestScript().EscapesAfterEnd(); }
inline int ScriptStops() { return TestScript().Stops(); }
