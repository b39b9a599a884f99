// keyecho: shows the name of every key read through the terminal backend (console/keys.h),
// for the end-to-end tests that type through tmux.
//
// Screen: row 1 a title, row 2 a sample of CP437 glyphs in several attributes, row 3 the
// last key ("LAST #n KEY Ctrl-Left"), rows 4..25 a log of the keys, newest at the bottom.
//
// Options:
//   --until NAME    the key that ends the program (default F10; "never": none)
//   --delay MS      pause MS milliseconds after each key (keys typed then stay queued)
//   --poll          wait for keys by polling the key test instead of a blocking read
//   --keep          end without clearing the screen, so its text is printed after exit
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal_backend.h"

using console::Key;

namespace {

struct Options {
  std::optional<Key> until = Key::F10;
  int delayMs = 0;
  bool poll = false;
  bool keep = false;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--until" && i + 1 < argc) {
      const std::string_view name = argv[++i];
      Key key = Key::F10;
      if (name == "never") {
        o.until.reset();
      } else if (console::KeyOfName(name, key)) {
        o.until = key;
      } else {
        std::fprintf(stderr, "keyecho: no key is named %s\n", argv[i]);
        return false;
      }
    } else if (a == "--delay" && i + 1 < argc) {
      o.delayMs = std::atoi(argv[++i]);
    } else if (a == "--poll") {
      o.poll = true;
    } else if (a == "--keep") {
      o.keep = true;
    } else {
      std::fprintf(stderr, "keyecho: unknown option %s\n", argv[i]);
      return false;
    }
  }
  return true;
}

void DrawSample(console::Screen& screen) {
  screen.FastWrite("KEYECHO ready", 1, 1, 0x07);
  for (int c = 1; c <= 10; ++c) screen.PutCell(2, c, 205, 0x17);
  for (int c = 11; c <= 20; ++c) screen.PutCell(2, c, 205, 0x71);
  const uint8_t glyphs[] = {1, 200, 219, 127, 130, 176, 177, 178, 196, 179, 188, 225, 255, 0};
  int col = 22;
  for (uint8_t g : glyphs) screen.PutCell(2, col++, g, 0x07);
  screen.FastWrite("BRIGHT", 2, 40, 0x1F);
  screen.FastWrite("MONO", 2, 50, 0x70);
}

void ShowKey(console::Screen& screen, int count, Key key) {
  char line[40];
  std::snprintf(line, sizeof line, "#%d KEY %s", count, console::KeyName(key).c_str());
  screen.ScrollRect(1, 4, console::ScreenWidth, console::ScreenHeight, 1);
  screen.FastWrite(line, console::ScreenHeight, 1, 0x07);
  char last[48];
  std::snprintf(last, sizeof last, "LAST %-30s", line);
  screen.FastWrite(last, 3, 1, 0x07);
}

void PauseBriefly() {
  timespec ts{0, 2000000};
  nanosleep(&ts, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) return 2;
  console::TerminalBackend terminal;
  console::Screen screen(terminal);
  screen.Start();
  screen.SetAttr(0x07);
  screen.Clear();
  DrawSample(screen);
  screen.GotoXY(1, 3);
  for (int count = 1;; ++count) {
    if (o.poll) {
      while (!screen.KeyPressed()) PauseBriefly();
    }
    const Key key = screen.ReadKey();
    ShowKey(screen, count, key);
    if (key == o.until) break;
    if (o.delayMs > 0) screen.Delay(o.delayMs);
  }
  if (!o.keep) {
    screen.SetAttr(0x07);
    screen.Clear();
  } else {
    screen.FastWrite("BYE", 3, 40, 0x07);
  }
  screen.Stop();
  return 0;
}
