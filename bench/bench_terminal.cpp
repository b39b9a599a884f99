// bench_terminal: what the terminal backend costs, on a pseudo-terminal of 80 x 25.
//   walk:  a loop that changes one cell and tests for a key each round, as a search over
//          records does (the pushes of key tests are held back to one per 30 ms, and after
//          a test that found nothing the terminal is asked again only once the clock has
//          moved on)
//   typed: one character written and pushed (one cell and the cursor), bytes per push
//   full:  every cell changed and pushed
// The terminal side is drained by a thread that counts the bytes. Figures go to stderr.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "bench/bench_support.h"
#include "console/screen.h"
#include "console/terminal_backend.h"

namespace {

std::atomic<long long> BytesOut{0};
std::atomic<bool> Draining{true};

}  // namespace

int main() {
  int master = -1;
  FILE* out = nullptr;
  if (!OpenBenchTerminal("bench_terminal", master, out)) return 1;
  std::thread drain(CountTerminalBytes, master, std::ref(BytesOut), std::cref(Draining));

  console::TerminalBackend terminal;
  console::Screen screen(terminal);
  screen.Start();
  screen.Clear();
  screen.Push();
  long long before = SettledBytes(BytesOut);

  constexpr int walkRounds = 200000;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < walkRounds; ++i) {
    screen.PutCell(10, 1 + i % 80, static_cast<uint8_t>('a' + i % 26), 0x17);
    screen.KeyPressed();
  }
  double walk = SecondsSince(t0);
  long long walkBytes = SettledBytes(BytesOut) - before;

  constexpr int typedRounds = 2000;
  before = SettledBytes(BytesOut);
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < typedRounds; ++i) {
    if (i % 60 == 0) screen.GotoXY(1, 12);
    screen.WriteChar(static_cast<uint8_t>('A' + i % 26));
    screen.Push();
  }
  double typed = SecondsSince(t0);
  long long typedBytes = SettledBytes(BytesOut) - before;

  constexpr int fullRounds = 300;
  before = SettledBytes(BytesOut);
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < fullRounds; ++i) {
    for (int r = 1; r <= console::ScreenHeight; ++r) {
      for (int c = 1; c <= console::ScreenWidth; ++c) {
        screen.PutCell(r, c, static_cast<uint8_t>(i % 2 ? 205 : 'x'), i % 2 ? 0x17 : 0x71);
      }
    }
    screen.Push();
  }
  double full = SecondsSince(t0);
  long long fullBytes = SettledBytes(BytesOut) - before;

  screen.Stop();
  Draining = false;
  drain.join();

  std::fprintf(
      out, "walk:  %.3f us per key test with a changed cell, %lld bytes in %d rounds (%.1f s)\n",
      walk * 1e6 / walkRounds, walkBytes, walkRounds, walk);
  std::fprintf(out, "typed: %.1f us and %.1f bytes per pushed character\n",
               typed * 1e6 / typedRounds, static_cast<double>(typedBytes) / typedRounds);
  std::fprintf(out, "full:  %.1f us and %.0f bytes per full-screen push\n", full * 1e6 / fullRounds,
               static_cast<double>(fullBytes) / fullRounds);
  std::fclose(out);
  return 0;
}
