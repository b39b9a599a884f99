// The test side of the kit: scripted keys and a virtual clock.
#include <cstdio>
#include <cstdlib>
#include <deque>

#include "console/backend.h"
#include "console/keys.h"
#include "console/screen_kit.h"
#include "console/script.h"

namespace {

struct ScriptedKey {
  Key key;   // the keystroke
  int gate;  // key tests that must still find nothing before it shows
};

struct ScriptState {
  std::deque<ScriptedKey> keys;
  int pendingGate = 0;
  uint8_t videoMode = VideoModeColour;
  int tones = 0;
  int bells = 0;
  uint64_t clock = 0;
  std::vector<int> delays;
  int escapesAfterEnd = 0;
  int stops = 0;
  ScriptDelayHook onDelay = nullptr;
};

ScriptState Script;

Key EscapeAfterEnd() {
  if (++Script.escapesAfterEnd > ScriptEscapeLimit) {
    std::fprintf(stderr, "script: the program kept waiting for keys after the script ended\n");
    std::abort();
  }
  return Key::Esc;
}

}  // namespace

void ScriptReset(uint8_t videoMode) {
  Script = ScriptState{};
  Script.videoMode = videoMode;
  // Taken now, so that the pauses of a run allocate nothing: a test that makes allocations
  // fail sees only the program's own (the terminal's pause allocates nothing either).
  Script.delays.reserve(1024);
}

void ScriptKey(TestKey key) {
  Script.keys.push_back({key.key, Script.pendingGate});
  Script.pendingGate = 0;
}

void ScriptText(std::string_view chars) {
  for (char c : chars) ScriptKey(CharKey(static_cast<uint8_t>(c)));
}

void ScriptGate(int polls) { Script.pendingGate = polls; }

size_t ScriptKeysLeft() { return Script.keys.size(); }
int ScriptTones() { return Script.tones; }
int ScriptBells() { return Script.bells; }
uint64_t ScriptClock() { return Script.clock; }
const std::vector<int>& ScriptDelays() { return Script.delays; }
int ScriptEscapesAfterEnd() { return Script.escapesAfterEnd; }
int ScriptStops() { return Script.stops; }
void ScriptOnDelay(ScriptDelayHook hook) { Script.onDelay = hook; }

void BackendStart(ScreenKit& kit) { kit.videoMode = Script.videoMode; }
void BackendStop(const ScreenKit&) { ++Script.stops; }
void BackendPush(const ScreenKit&, PushWhen) {}

bool BackendKeyTest(const ScreenKit&) {
  if (Script.keys.empty()) return false;
  if (Script.keys.front().gate > 0) {
    --Script.keys.front().gate;
    return false;
  }
  return true;
}

bool BackendPushDue() { return false; }

void BackendWaitKey() {
  if (!Script.keys.empty()) Script.keys.front().gate = 0;
}

Key BackendReadKey() {
  if (Script.keys.empty()) return EscapeAfterEnd();
  const Key key = Script.keys.front().key;
  Script.keys.pop_front();
  return key;
}

void BackendDelay(int ms) {
  if (Script.onDelay != nullptr) Script.onDelay(ms);
  Script.delays.push_back(ms);
  Script.clock += static_cast<uint64_t>(ms < 0 ? 0 : ms);
}

void BackendTone(int hz, int ms) {
  if (hz > 0) ++Script.tones;
  BackendDelay(ms);
}

void BackendBell() { ++Script.bells; }
