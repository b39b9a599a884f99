// The terminal side of a screen. Two implementations exist: the terminal backend
// (console/terminal_backend.h, ncursesw, in the programs) and the script backend
// (console/script.h, in the tests and the benchmarks of the walk's own work). A screen is
// made with one of them.
#pragma once
#include <cstdint>

#include "console/keys.h"
#include "console/screen.h"

namespace console {

// When a push must reach the terminal.
enum class PushWhen : uint8_t {
  Due,         // a key test: the backend may hold it back to limit the rate of writes
  BeforeRead,  // before a key is waited for or read: now, unless a keystroke is waiting
  Now,         // before a delay or a tone, or asked for
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Sets up the terminal (or the script) for image; the video mode it offers.
  virtual uint8_t Start(const ScreenImage& image) = 0;
  // Restores the terminal; image is the last screen, shown again where the backend can.
  virtual void Stop(const ScreenImage& image) = 0;
  // Shows the cells and cursor that changed since the last push.
  virtual void Push(const ScreenImage& image, PushWhen when) = 0;
  // A key test: pushes as PushWhen::Due does, then tells whether a whole keystroke is
  // waiting. Never blocks.
  virtual bool KeyTest(const ScreenImage& image) = 0;
  // Would a change made now reach the terminal at the next key test? Decided at the time of
  // the last key test, without a clock read of its own. The script backend says no: what it
  // shows is only looked at when the program waits.
  virtual bool PushDue() = 0;
  // Blocks until a keystroke is waiting.
  virtual void WaitKey() = 0;
  // Takes one keystroke. Blocks.
  virtual Key ReadKey() = 0;
  // Waits ms milliseconds.
  virtual void Delay(int ms) = 0;
  // A tone of hz for ms milliseconds (no sound when hz is 0); returns when it is over. The
  // terminal rings its bell once for a run of tones and does not wait while keys are waiting.
  virtual void Tone(int hz, int ms) = 0;
  // The bell character was written.
  virtual void Bell() = 0;
};

}  // namespace console
