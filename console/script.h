// The script backend for tests and for the benchmarks of the program's own work: keys come
// from a script, delays advance a virtual clock and are recorded, tones and bells are
// counted. When the script is used up while the program waits for a key, it receives Esc
// (which leaves every screen); after ScriptEscapeLimit such keys the run is aborted, since
// the program is stuck. Each screen of a test has one of its own.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "console/backend.h"
#include "console/keys.h"

namespace console {

constexpr int ScriptEscapeLimit = 64;

// A key as a test writes it in its tables: a Key, or a character key by its code ('a',
// 200, 27).
struct TestKey {
  constexpr TestKey(Key k) : key(k) {}  // NOLINT(google-explicit-constructor)
  constexpr TestKey(int ch)             // NOLINT(google-explicit-constructor)
      : key(CharKey(static_cast<uint8_t>(ch))) {}
  Key key;
};

class ScriptBackend final : public Backend {
 public:
  // Called at the start of every delay with its length: lets a test look at what a pause
  // shows before the program goes on.
  using DelayHook = void (*)(int ms);

  ScriptBackend();

  // Empties the script and all counters; the next start reports videoMode.
  void Reset(uint8_t videoMode = VideoModeColour);
  // One keystroke.
  void AddKey(TestKey key);
  // Each byte as the key of its character (13 is Enter, 27 Esc).
  void AddText(std::string_view chars);
  // The next key is hidden from the next `polls` key tests that find it; a blocking wait or
  // read takes it at once. Lets a test press a key in the middle of long work.
  void Gate(int polls) { pendingGate_ = polls; }
  // Until the next Reset.
  void OnDelay(DelayHook hook) { onDelay_ = hook; }

  std::size_t KeysLeft() const { return keys_.size(); }
  int Tones() const { return tones_; }                        // tones started (a Beep is one)
  int Bells() const { return bells_; }                        // bell characters written
  uint64_t Clock() const { return clock_; }                   // virtual ms passed in delays
  const std::vector<int>& Delays() const { return delays_; }  // every delay, in order
  int EscapesAfterEnd() const { return escapesAfterEnd_; }    // Esc keys after the script ran out
  int Stops() const { return stops_; }                        // how often the backend was stopped

  uint8_t Start(const ScreenImage& image) override;
  void Stop(const ScreenImage& image) override;
  void Push(const ScreenImage& image, PushWhen when) override;
  bool KeyTest(const ScreenImage& image) override;
  bool PushDue() override;
  void WaitKey() override;
  Key ReadKey() override;
  void Delay(int ms) override;
  void Tone(int hz, int ms) override;
  void Bell() override;

 private:
  struct ScriptedKey {
    Key key;   // the keystroke
    int gate;  // key tests that must still find nothing before it shows
  };

  Key EscapeAfterEnd();

  std::deque<ScriptedKey> keys_;
  int pendingGate_ = 0;
  uint8_t videoMode_ = VideoModeColour;
  int tones_ = 0;
  int bells_ = 0;
  uint64_t clock_ = 0;
  std::vector<int> delays_;
  int escapesAfterEnd_ = 0;
  int stops_ = 0;
  DelayHook onDelay_ = nullptr;
};

}  // namespace console
