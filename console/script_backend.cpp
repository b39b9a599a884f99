// The test side of the screen: scripted keys and a virtual clock.
#include <cstdio>
#include <cstdlib>

#include "console/script.h"

namespace console {

ScriptBackend::ScriptBackend() { Reset(); }

void ScriptBackend::Reset(uint8_t videoMode) {
  keys_.clear();
  pendingGate_ = 0;
  videoMode_ = videoMode;
  tones_ = 0;
  bells_ = 0;
  clock_ = 0;
  delays_.clear();
  escapesAfterEnd_ = 0;
  stops_ = 0;
  onDelay_ = nullptr;
  // Taken now, so that the pauses of a run allocate nothing: a test that makes allocations
  // fail sees only the program's own (the terminal's pause allocates nothing either).
  delays_.reserve(1024);
}

void ScriptBackend::AddKey(TestKey key) {
  keys_.push_back({key.key, pendingGate_});
  pendingGate_ = 0;
}

void ScriptBackend::AddText(std::string_view chars) {
  for (char c : chars) AddKey(CharKey(static_cast<uint8_t>(c)));
}

Key ScriptBackend::EscapeAfterEnd() {
  if (++escapesAfterEnd_ > ScriptEscapeLimit) {
    std::fprintf(stderr, "script: the program kept waiting for keys after the script ended\n");
    std::abort();
  }
  return Key::Esc;
}

uint8_t ScriptBackend::Start(const ScreenImage&) { return videoMode_; }
void ScriptBackend::Stop(const ScreenImage&) { ++stops_; }
void ScriptBackend::Push(const ScreenImage&, PushWhen) {}

bool ScriptBackend::KeyTest(const ScreenImage&) {
  if (keys_.empty()) return false;
  if (keys_.front().gate > 0) {
    --keys_.front().gate;
    return false;
  }
  return true;
}

bool ScriptBackend::PushDue() { return false; }

void ScriptBackend::WaitKey() {
  if (!keys_.empty()) keys_.front().gate = 0;
}

Key ScriptBackend::ReadKey() {
  if (keys_.empty()) return EscapeAfterEnd();
  const Key key = keys_.front().key;
  keys_.pop_front();
  return key;
}

void ScriptBackend::Delay(int ms) {
  if (onDelay_ != nullptr) onDelay_(ms);
  delays_.push_back(ms);
  clock_ += static_cast<uint64_t>(ms < 0 ? 0 : ms);
}

void ScriptBackend::Tone(int hz, int ms) {
  if (hz > 0) ++tones_;
  Delay(ms);
}

void ScriptBackend::Bell() { ++bells_; }

}  // namespace console
