// bench_editor: what the memo editor costs, on a pseudo-terminal of 80 x 25 with the
// terminal backend, in the window and settings of the enter and edit functions.
//   type:    one character typed in the middle of a full 4 KB text and the window
//            refreshed (the line is edited in its line buffer)
//   store:   the same, then the cursor moved down and up: the line is stored, moving the
//            2 KB after it, and loaded again
//   reformat: Alt-R over a full 4 KB text of 40-character lines, the text put back
//            before each round
//   bytes:   what the terminal receives for one keystroke pushed to it, each beside its
//            target: a character typed at a line's end (at most 16) and in the middle of
//            a line with 30 characters after it (at most 48), the Backspace that takes each
//            back, and a line break or join (the window below the line redrawn)
// The terminal side is drained by a thread that counts the bytes. Figures go to stderr.
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "console/screen.h"
#include "console/terminal_backend.h"
#include "editor/memo_editor.h"
#include "editor/memo_internal.h"

namespace {

std::atomic<long long> BytesOut{0};
std::atomic<bool> Draining{true};

constexpr int BufferSize = 4096;
std::array<uint8_t, BufferSize> Buffer;

// lines of width characters (words of 4 letters and blanks), CR LF between them, then
// filler to textBytes, then the end mark.
std::string MakeText(int width, int textBytes) {
  std::string text;
  for (int n = 0; static_cast<int>(text.size()) < textBytes; ++n) {
    if (n > 0) text += "\r\n";
    std::string line;
    while (static_cast<int>(line.size()) < width) {
      line += line.size() % 5 == 4 ? ' ' : static_cast<char>('a' + n % 26);
    }
    if (line.back() == ' ') line.back() = 'z';
    text += line;
  }
  text.resize(static_cast<size_t>(textBytes));
  if (text.back() == '\r') text.back() = 'y';
  return text;
}

void Load(console::Screen& screen, editor::MemoEditor& ed, const std::string& text) {
  std::memcpy(Buffer.data(), text.data(), text.size());
  Buffer[text.size()] = 26;
  ed = editor::OpenMemoEditor(screen,
                              {.window = {.left = 1, .top = 9, .right = 78, .bottom = 22},
                               .textAttribute = 0x17,
                               .controlAttribute = 0x71,
                               .tabSize = 8,
                               .margin = 76,
                               .maxLines = 100},
                              Buffer);
}

void Run(editor::MemoWork& w, editor::Cmd command, uint8_t ch = 0) {
  w.stepOk = true;
  w.ch = ch;
  editor::RunCommand(w, command);
  editor::RefreshWindow(w);
}

// Puts the cursor at line, col of the current text.
void Place(editor::MemoWork& w, int line, int col) {
  editor::GotoLine(w, line, true);
  editor::SetCurCol(*w.ed, col);
  editor::RefreshWindow(w);
}

struct KeyBytes {
  double typed;  // bytes per typed character
  double back;   // bytes per Backspace taking one back
};

// Rounds of 20 characters typed at column col of line 5 of a text of 40-character lines,
// each pushed, then 20 Backspaces; the bytes the terminal received for each kind.
KeyBytes TypeAndTakeBack(console::Screen& screen, editor::MemoWork& w, editor::MemoEditor& ed,
                         int col) {
  constexpr int rounds = 10, keys = 20;
  long long typed = 0, back = 0;
  for (int r = 0; r < rounds; ++r) {
    Load(screen, ed, MakeText(40, 3000));
    editor::StartMemoWork(w, ed, editor::MemoAccess::ReadWrite);
    Place(w, 5, col);
    editor::DrawWindow(w);
    screen.Push();
    long long before = SettledBytes(BytesOut);
    for (int i = 0; i < keys; ++i) {
      Run(w, editor::Cmd::Char, static_cast<uint8_t>('k' + i % 10));
      screen.Push();
    }
    long long middle = SettledBytes(BytesOut);
    for (int i = 0; i < keys; ++i) {
      Run(w, editor::Cmd::Backspace);
      screen.Push();
    }
    typed += middle - before;
    back += SettledBytes(BytesOut) - middle;
  }
  return {static_cast<double>(typed) / (rounds * keys),
          static_cast<double>(back) / (rounds * keys)};
}

}  // namespace

int main() {
  int master = -1;
  FILE* out = nullptr;
  if (!OpenBenchTerminal("bench_editor", master, out)) return 1;
  std::thread drain(CountTerminalBytes, master, std::ref(BytesOut), std::cref(Draining));

  console::TerminalBackend terminal;
  console::Screen screen(terminal);
  screen.Start();
  screen.Clear();

  // A full text: 4090 bytes, the buffer's capacity less the byte typed.
  const std::string full = MakeText(75, 4090);
  editor::MemoEditor ed{};
  editor::MemoWork w{};
  Load(screen, ed, full);
  editor::StartMemoWork(w, ed, editor::MemoAccess::ReadWrite);
  int middle = ed.lineCount / 2;
  Place(w, middle, 38);

  constexpr int typeRounds = 200000;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < typeRounds; ++i) {
    Run(w, editor::Cmd::Char, 'x');
    Run(w, editor::Cmd::Backspace);
  }
  double type = SecondsSince(t0) / (2.0 * typeRounds);

  constexpr int storeRounds = 50000;
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < storeRounds; ++i) {
    Run(w, editor::Cmd::Char, 'x');
    Run(w, editor::Cmd::Down);
    Run(w, editor::Cmd::Up);
    Run(w, editor::Cmd::Backspace);
    Run(w, editor::Cmd::Down);
    Run(w, editor::Cmd::Up);
  }
  double store = SecondsSince(t0) / (2.0 * storeRounds);

  const std::string shortLines = MakeText(40, 4090);
  constexpr int reformatRounds = 2000;
  int linesBefore = 0, linesAfter = 0;
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < reformatRounds; ++i) {
    Load(screen, ed, shortLines);
    editor::StartMemoWork(w, ed, editor::MemoAccess::ReadWrite);
    linesBefore = ed.lineCount;
    Run(w, editor::Cmd::ReformatAll);
    linesAfter = ed.lineCount;
  }
  double reformat = SecondsSince(t0) / reformatRounds;

  // Bytes to the terminal: the window drawn, then keystrokes pushed one by one, the typed
  // characters and the Backspaces that take them back counted apart. Lines of 40
  // characters; at their end, or at column 11 with 30 characters after the cursor.
  const KeyBytes end = TypeAndTakeBack(screen, w, ed, 41);
  const KeyBytes mid = TypeAndTakeBack(screen, w, ed, 11);

  Load(screen, ed, MakeText(40, 3000));
  editor::StartMemoWork(w, ed, editor::MemoAccess::ReadWrite);
  constexpr int breakRounds = 100;
  Place(w, 5, 22);
  editor::DrawWindow(w);
  screen.Push();
  long long before = SettledBytes(BytesOut);
  for (int i = 0; i < breakRounds; ++i) {
    Run(w, i % 2 ? editor::Cmd::Backspace : editor::Cmd::NewLine);
    screen.Push();
  }
  double breakBytes = static_cast<double>(SettledBytes(BytesOut) - before) / breakRounds;

  screen.Stop();
  Draining = false;
  drain.join();

  std::fprintf(out,
               "type:     %.3f us per character typed mid-text (4090-byte text) and refreshed\n",
               type * 1e6);
  std::fprintf(out,
               "store:    %.3f us per character typed, then Down and Up (line stored and loaded)\n",
               store * 1e6);
  std::fprintf(out, "reformat: %.1f us per Alt-R over 4090 bytes (%d lines of 40 become %d)\n",
               reformat * 1e6, linesBefore, linesAfter);
  std::fprintf(
      out,
      "bytes:    %.1f per character typed at a line's end (target at most 16), %.1f per Backspace"
      " there\n",
      end.typed, end.back);
  std::fprintf(
      out,
      "bytes:    %.1f per character typed mid-line, 30 characters after it (target at most 48),"
      " %.1f per Backspace there\n",
      mid.typed, mid.back);
  std::fprintf(out, "bytes:    %.1f per Enter or Backspace joining lines (window redrawn)\n",
               breakBytes);
  std::fclose(out);
  return 0;
}
