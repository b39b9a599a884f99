// The terminal backend: a screen's 80 x 25 cells on the real terminal of the process,
// through ncursesw (console/terminal_backend.cpp tells how). A program makes one, in its
// main, and the screen it draws through; there is one terminal, so one such backend per
// process.
#pragma once
#include <memory>

#include "console/backend.h"

namespace console {

class TerminalBackend final : public Backend {
 public:
  TerminalBackend();
  ~TerminalBackend() override;
  TerminalBackend(const TerminalBackend&) = delete;
  TerminalBackend& operator=(const TerminalBackend&) = delete;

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

  struct State;  // console/terminal_backend.cpp

 private:
  std::unique_ptr<State> state_;
};

}  // namespace console
