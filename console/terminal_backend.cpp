// The terminal backend: a screen's 80 x 25 cells on a real terminal through ncursesw.
//
// Output. Push hands the screen's cells and cursor to the painter (terminal_output.h),
// which keeps a model of what the terminal shows and produces only the bytes that change
// it; they go out in one write. Curses is used for the set-up, the input and the end: after
// its first refresh at the start it writes nothing until endwin, since nothing is drawn on
// its windows (after a resize its refresh runs once more, and the painter redraws). The
// pushes of key tests come at most every PushIntervalMs, so a loop that tests for a key
// after every record stays cheap; so do those before a read when a keystroke is already
// waiting (typed ahead, the read will not wait). A push before a read that waits, before a
// delay or a tone always draws. PushDue tells such a loop, from the time of its last
// key test, whether a figure it writes now would be drawn, so that it need not write one
// on every step.
//
// Input. The terminal runs raw: no echo, no signals from keys (Ctrl-C, Ctrl-Z and
// Ctrl-Backslash are keys), no flow control (Ctrl-S and Ctrl-Q are keys), no CR to LF
// translation (Enter is 13, Ctrl-J is 10), no Ctrl-V / Ctrl-O handling by the terminal
// driver. Curses turns the terminfo sequences into key codes; the rest is decoded by
// DecodeInput. One decoded keystroke is held until the screen reads it; everything not yet
// decoded stays in the terminal's input queue, so keys typed during a delay are read
// after it. A key test that found nothing asks the terminal again only once the cheap
// clock has moved on (KeyTestIntervalMs): a loop that tests after every record costs a
// clock read per test, and a key is still seen within a few milliseconds. A test after a
// key was read always asks, so typed-ahead keys come one after the other.
//
// Tones. A tone rings the bell and waits its length (cut short by the next key); while keys
// are waiting it does not wait, and a key typed ahead during the last tone adds no bell: a
// burst of refused keys (a paste into a full field) gets one bell and no waits.
//
// Size. A terminal of at least 80 x 25 shows the screen at its top left. A smaller one
// shows a request to enlarge it. Keys typed meanwhile are kept, in order, for the screen
// that comes back once it is large enough (the user cannot see what they would do now,
// and nothing typed is lost); only while no screen has been shown yet (a terminal too
// small from the start) ESC is taken at once, so that the user can leave, and every other
// key is refused with the bell. Curses notices SIGWINCH itself and reports KEY_RESIZE in
// the input path, where the screen is redrawn; nothing is drawn from a signal handler.
// A terminal that cannot place its cursor (no cup, such as TERM=dumb) is refused at start.
//
// Exit. Stop ends curses and then prints the last screen's text, since the
// alternate screen the program drew on vanishes. Every signal whose default ends the
// process restores the terminal with async-signal-safe steps only (tcsetattr of the saved
// modes and one write of precomputed reset sequences) and then ends it by the signal
// (console/ending_signals.h, which keeps what they need); an exit without Stop gives the
// terminal back the same way.

// The project's headers come first: term.h defines names such as lines and columns as
// macros.
#include "console/terminal_backend.h"
#include "console/colour_map.h"
#include "console/ending_signals.h"
#include "console/key_decode.h"
#include "console/keys.h"
#include "console/screen.h"
#include "console/terminal_output.h"
#include "text/cp437.h"

#include <curses.h>
#include <term.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace console {

static_assert(TermBlack == COLOR_BLACK && TermRed == COLOR_RED && TermGreen == COLOR_GREEN &&
              TermYellow == COLOR_YELLOW && TermBlue == COLOR_BLUE &&
              TermMagenta == COLOR_MAGENTA && TermCyan == COLOR_CYAN && TermWhite == COLOR_WHITE);

namespace {

constexpr int PushIntervalMs = 30;
constexpr int KeyTestIntervalMs = 1;
constexpr int EscapeDelayMs = 25;
constexpr int MaxUnits = 64;
constexpr int MaxHeldKeys = 256;  // keystrokes kept while the terminal is too small
// The coarse clock costs a few nanoseconds where the fine one costs tens; it serves when it
// ticks at least this often.
constexpr long CoarseClockMaxTickNs = 4000000;

}  // namespace

struct TerminalBackend::State {
  bool started;              // newterm succeeded (once per process)
  bool active;               // curses owns the terminal
  const ScreenImage* image;  // the screen shown; redrawn after a resize
  TermPainter painter;       // what the terminal shows, and the bytes to change it
  PainterScratchPtr scratch = MakePainterScratch();  // the painter's working space
  uint32_t drawnChanges;                             // image.changes at the last draw
  long long lastDrawMs;                              // cheap clock at the last draw
  clockid_t cheapClock;                   // CLOCK_MONOTONIC_COARSE where it ticks often enough
  bool colour;                            // colour mode (video mode 3)
  ColourCaps caps;                        // what terminfo offers
  OutputCaps output;                      // the terminfo strings of the painter
  bool tooSmall;                          // smaller than 80 x 25
  bool requestShown;                      // the enlarge request is on the terminal
  bool screenShown;                       // the screen has been drawn at least once
  std::array<Key, MaxHeldKeys> held;      // keystrokes typed while too small, in order
  int heldCount;                          // of them not yet taken
  bool altScreen;                         // smcup exists: the drawn screen vanishes at exit
  KeyDecoder decoder;                     // the key codes curses reports
  std::array<TermInput, MaxUnits> units;  // input read but not yet decoded
  int unitCount;                          // units in use
  bool keyReady;                          // a decoded keystroke waits for the screen
  Key readyKey;                           // that keystroke
  bool lastTestEmpty;                     // the last key test asked the terminal and found nothing
  long long lastTestMs;                   // cheap clock at that test
  long long testedMs;                     // cheap clock at the last key test
  long long toneEndsMs;                   // cheap clock when the last tone ends
  bool toneFoundKeys;                     // keys were waiting when the last tone came
  struct termios savedModes;              // the terminal's before the program
  std::string reset;                      // cursor style and visibility, attributes, keypad, screen
  size_t cursorReset;                     // the part of reset for the cursor alone
  std::string clear;  // clears the screen, the cursor to its first row (the leave of a
                      // terminal without an alternate screen)
};

namespace {

using State = TerminalBackend::State;

long long NowMs(const State& t) {
  timespec ts{};
  clock_gettime(t.cheapClock, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void ChooseClock(State& t) {
  timespec res{};
  t.cheapClock = clock_getres(CLOCK_MONOTONIC_COARSE, &res) == 0 && res.tv_sec == 0 &&
                         res.tv_nsec <= CoarseClockMaxTickNs
                     ? CLOCK_MONOTONIC_COARSE
                     : CLOCK_MONOTONIC;
}

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

// Writes what the painter collected.
void FlushOutput(State& t) {
  std::string& out = t.painter.out;
  WriteAll(STDOUT_FILENO, out.data(), out.size());
  out.clear();
}

[[noreturn]] void StartFailed(const State& t, const char* why) {
  tcsetattr(STDIN_FILENO, TCSANOW, &t.savedModes);
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why);
  std::exit(1);
}

constexpr const char* UnknownTerminal =
    "this terminal type (TERM) is not known, or the terminal cannot be used";

// Refuses a terminal type that cannot place the cursor (TERM=dumb): the screen cannot be
// shown on it; and an unset TERM, which names no type at all. An unknown type is left to
// newterm, which refuses it.
void CheckTerminalType(const State& t) {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    StartFailed(t, "TERM is not set: set it to the terminal's type (xterm-256color, say)");
  }
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return;
  const bool addressable = TerminfoString("cup") != nullptr;
  del_curterm(cur_term);
  if (!addressable) StartFailed(t, "this terminal type (TERM) cannot place the cursor");
}

// Box and block characters need a UTF-8 locale; only the character type is taken from the
// environment, so that numbers keep the C form everywhere in the program.
void SetLocale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

bool XtermLike() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  return std::strncmp(term, "xterm", 5) == 0 || std::strncmp(term, "tmux", 4) == 0 ||
         std::getenv("TMUX") != nullptr;
}

void SetRawModes() {
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  set_escdelay(EscapeDelayMs);
  struct termios t {};
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | IEXTEN);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    def_prog_mode();
  }
}

void SetUpColours(State& t) {
  t.caps = TerminalColours();
  t.colour = ColourModeFits(t.output, t.caps);
  if (!t.colour) t.caps = {0, 0};
}

void SetUpKeys(State& t) {
  KeyDecoderInit(t.decoder);
  for (const NamedKey& k : ExtendedKeyNames) {
    const char* s = TerminfoString(k.name);
    if (s == nullptr) continue;
    int code = key_defined(s);
    if (code > 0) KeyDecoderBind(t.decoder, code, k.key);
  }
}

void SetUpOutput(State& t) { t.output = OutputCapsOfTerminal(); }

void SetUpReset(State& t) {
  const char* styleReset = TerminfoString("Se");
  if (t.output.style == nullptr && XtermLike()) {
    t.output.style = "\033[%p1%d q";
    styleReset = "\033[0 q";
  }
  t.altScreen = TerminfoString("smcup") != nullptr;
  t.reset.clear();
  if (t.output.style != nullptr)
    PutCapability(t.reset, styleReset != nullptr ? styleReset : "\033[0 q");
  PutCapability(t.reset, t.output.cnorm);
  t.cursorReset = t.reset.size();
  PutCapability(t.reset, t.output.sgr0);
  PutCapability(t.reset, TerminfoString("rmkx"));
  PutCapability(t.reset, TerminfoString("rmcup"));
  t.clear.clear();
  PutCapability(t.clear, TerminfoString("clear"));
  // A signal on a terminal without an alternate screen leaves it clean as a leave does.
  if (!t.altScreen) PutCapability(t.reset, TerminfoString("clear"));
  SetTerminalRestore(t.savedModes, t.reset);
}

void CheckSize(State& t) {
  t.tooSmall = LINES < ScreenHeight || COLS < ScreenWidth;
  t.requestShown = false;
  PainterInvalidate(t.painter, COLS, LINES);
}

void ShowRequest(State& t) {
  if (t.requestShown) return;
  char size[64], now[64];
  std::snprintf(size, sizeof size, "Please enlarge the terminal to %d x %d.", ScreenWidth,
                ScreenHeight);
  std::snprintf(now, sizeof now, "It is %d x %d now.", COLS, LINES);
  const std::string_view request[] = {size, now};
  PaintLines(t.painter, request);
  FlushOutput(t);
  t.requestShown = true;
}

void Draw(State& t, const ScreenImage& image) {
  t.lastDrawMs = NowMs(t);
  t.drawnChanges = image.changes;
  if (t.tooSmall) {
    ShowRequest(t);
    return;
  }
  PaintScreen(t.painter, *t.scratch, image);
  FlushOutput(t);
  t.screenShown = true;
}

// Keys held while the terminal was too small are taken first once it is large enough.
bool HeldKeysDue(const State& t) { return !t.tooSmall && t.heldCount > 0; }

bool TakeHeldKey(State& t) {
  if (!HeldKeysDue(t)) return false;
  t.keyReady = true;
  t.readyKey = t.held[0];
  std::copy(t.held.begin() + 1, t.held.begin() + t.heldCount, t.held.begin());
  --t.heldCount;
  return true;
}

// A keystroke typed while the terminal is too small: false when it is not kept.
bool HoldKey(State& t, Key key) {
  if (t.heldCount >= MaxHeldKeys) return false;
  t.held[static_cast<size_t>(t.heldCount++)] = key;
  return true;
}

// Lets curses write what it holds (its first clear, or its view of a resized screen), so that
// it has nothing left to refresh when it reads input.
void CursesRefresh() {
  wnoutrefresh(stdscr);
  doupdate();
}

void OnResize(State& t) {
  CursesRefresh();
  CheckSize(t);
  if (t.image != nullptr) Draw(t, *t.image);
}

// Reads one input unit, waiting up to timeoutMs (-1: until one comes). False on timeout.
bool ReadUnit(State& t, int timeoutMs) {
  for (;;) {
    wtimeout(stdscr, timeoutMs);
    wint_t ch = 0;
    int rc = wget_wch(stdscr, &ch);
    if (rc == ERR) {
      if (timeoutMs >= 0) return false;
      if (errno == EINTR) continue;  // a signal broke the wait
      // A terminal that can no longer be read (gone without a hangup signal: EIO) would
      // answer every read at once: it is a hangup.
      raise(SIGHUP);
      return false;
    }
    if (rc == KEY_CODE_YES && ch == KEY_RESIZE) {
      OnResize(t);
      // Enlarged again: the keys typed meanwhile come before any new one.
      if (HeldKeysDue(t)) return false;
      continue;
    }
    assert(t.unitCount < MaxUnits);
    t.units[static_cast<size_t>(t.unitCount++)] = {
        rc == KEY_CODE_YES ? InputKind::Code : InputKind::Char, static_cast<uint32_t>(ch)};
    return true;
  }
}

void DropUnits(State& t, int used) {
  assert(used >= 1 && used <= t.unitCount);
  for (int i = used; i < t.unitCount; ++i) {
    t.units[static_cast<size_t>(i - used)] = t.units[static_cast<size_t>(i)];
  }
  t.unitCount -= used;
}

void RingBell(State& t) {
  if (t.active) {
    PaintBell(t.painter);
    FlushOutput(t);
  } else {
    WriteAll(STDOUT_FILENO, "\a", 1);
  }
}

// Decodes one keystroke into readyKey, reading input as needed; blocking: wait for the
// first unit. False when no keystroke came (only without blocking).
bool DecodeKey(State& t, bool blocking) {
  for (;;) {
    if (TakeHeldKey(t)) return true;
    if (t.unitCount == 0 && !ReadUnit(t, blocking ? -1 : 0)) {
      if (TakeHeldKey(t)) return true;
      if (!blocking) return false;
      continue;
    }
    std::span<const TermInput> in(t.units.data(), static_cast<size_t>(t.unitCount));
    DecodeResult r = DecodeInput(t.decoder, in, false);
    while (r.status == DecodeStatus::NeedMore) {
      bool more = t.unitCount < MaxUnits && ReadUnit(t, EscapeDelayMs);
      in = std::span<const TermInput>(t.units.data(), static_cast<size_t>(t.unitCount));
      r = DecodeInput(t.decoder, in, !more);
    }
    DropUnits(t, r.used);
    if (r.status == DecodeStatus::Refused) {
      RingBell(t);
      continue;
    }
    if (r.status == DecodeStatus::Ignored) continue;
    if (t.tooSmall && !(r.key == Key::Esc && !t.screenShown)) {
      // Kept for the screen that comes back; before any screen was shown, refused.
      if (!t.screenShown || !HoldKey(t, r.key)) RingBell(t);
      continue;
    }
    t.keyReady = true;
    t.readyKey = r.key;
    return true;
  }
}

bool BlankCell(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

// The last row of the screen that shows anything, 0 for a blank screen.
int LastRowWithText(const ScreenImage& image) {
  int lastRow = 0;
  for (int r = 0; r < ScreenHeight; ++r) {
    for (int c = 0; c < ScreenWidth; ++c) {
      if (!BlankCell(image.cells[CellIndex(c + 1, r + 1)].ch)) lastRow = r + 1;
    }
  }
  return lastRow;
}

// The last screen's text on the normal screen: rows up to the last one with text, each
// without its trailing blanks.
void PrintLastScreen(const ScreenImage& image) {
  auto blank = BlankCell;
  const int lastRow = LastRowWithText(image);
  std::array<char, ScreenWidth * 3 + 1> line{};
  for (int r = 0; r < lastRow; ++r) {
    int end = ScreenWidth;
    while (end > 0 && blank(image.cells[CellIndex(end, r + 1)].ch)) --end;
    size_t n = 0;
    for (int c = 0; c < end; ++c) {
      n +=
          static_cast<size_t>(text::Cp437ToUtf8(image.cells[CellIndex(c + 1, r + 1)].ch, &line[n]));
    }
    line[n++] = '\n';
    WriteAll(STDOUT_FILENO, line.data(), n);
  }
}

}  // namespace

TerminalBackend::TerminalBackend() : state_(std::make_unique<State>()) {}

TerminalBackend::~TerminalBackend() = default;

uint8_t TerminalBackend::Start(const ScreenImage& image) {
  State& t = *state_;
  t.image = &image;
  if (!t.started) {
    if (tcgetattr(STDIN_FILENO, &t.savedModes) != 0 || !isatty(STDOUT_FILENO)) {
      std::fprintf(stderr, "%s: needs a terminal for its input and output\n",
                   program_invocation_short_name);
      std::exit(1);
    }
    SetLocale();
    // Before curses starts: it leaves the handlers it finds in place.
    InstallEndingSignals(RestoreTerminal);
    CheckTerminalType(t);
    if (newterm(nullptr, stdout, stdin) == nullptr) StartFailed(t, UnknownTerminal);
    t.started = true;
    ChooseClock(t);
    SetRawModes();
    SetUpOutput(t);
    SetUpColours(t);
    SetUpKeys(t);
    SetUpReset(t);
    PainterStart(t.painter, t.output, t.colour, t.caps, COLS, LINES);
  } else if (!t.active) {
    reset_prog_mode();
  }
  // Curses' first refresh (or, after an earlier stop, its return to the program's screen).
  CursesRefresh();
  t.active = true;
  ArmTerminalRestore(true);
  t.unitCount = 0;
  t.heldCount = 0;
  t.screenShown = false;
  t.keyReady = false;
  t.lastTestEmpty = false;
  t.toneEndsMs = 0;
  t.toneFoundKeys = false;
  t.painter.shapeKnown = false;  // the first draw sets the shape
  t.drawnChanges = image.changes - 1;
  t.lastDrawMs = 0;
  CheckSize(t);
  return t.colour ? VideoModeColour : VideoModeMono;
}

void TerminalBackend::Stop(const ScreenImage& image) {
  State& t = *state_;
  if (!t.active) return;
  // Without an alternate screen the drawn screen is what stays: a last screen with text
  // (the panel of a start that failed) is drawn as it is, one the program left blank (the
  // user left) is cleared with the cursor on its first row.
  const bool blank = LastRowWithText(image) == 0;
  if (!t.altScreen && !blank) Draw(t, image);
  t.active = false;
  PaintAttributesOff(t.painter);
  FlushOutput(t);
  endwin();
  ArmTerminalRestore(false);
  tcsetattr(STDIN_FILENO, TCSANOW, &t.savedModes);
  // endwin leaves the cursor style and visibility as the program set them.
  WriteAll(STDOUT_FILENO, t.reset.data(), t.cursorReset);
  if (t.altScreen) {
    PrintLastScreen(image);
  } else if (blank) {
    WriteAll(STDOUT_FILENO, t.clear.data(), t.clear.size());
  } else if (const char* cup = TerminfoString("cup"); cup != nullptr) {
    // The shell goes on in the line below the text, which stays where it was drawn (a
    // text down to the last row scrolls up by one).
    std::string move;
    PutCapability(move, tiparm(cup, LastRowWithText(image) - 1, 0));
    move += "\r\n";
    WriteAll(STDOUT_FILENO, move.data(), move.size());
  }
  t.image = nullptr;
}

void TerminalBackend::Push(const ScreenImage& image, PushWhen when) {
  State& t = *state_;
  if (!t.active) return;
  t.image = &image;
  if (!t.painter.fullRedraw && image.changes == t.drawnChanges) return;
  if (when == PushWhen::BeforeRead && (t.keyReady || DecodeKey(t, false))) when = PushWhen::Due;
  if (when == PushWhen::Due && NowMs(t) - t.lastDrawMs < PushIntervalMs) return;
  Draw(t, image);
}

bool TerminalBackend::KeyTest(const ScreenImage& image) {
  State& t = *state_;
  if (!t.active) return false;
  // One clock read serves the push and the test: a walk makes one test per record.
  const long long now = NowMs(t);
  t.image = &image;
  t.testedMs = now;
  if ((t.painter.fullRedraw || image.changes != t.drawnChanges) &&
      now - t.lastDrawMs >= PushIntervalMs) {
    Draw(t, image);
  }
  if (t.keyReady) return true;
  if (t.lastTestEmpty && now - t.lastTestMs < KeyTestIntervalMs) return false;
  const bool found = DecodeKey(t, false);
  t.lastTestEmpty = !found;
  t.lastTestMs = now;
  return found;
}

bool TerminalBackend::PushDue() {
  const State& t = *state_;
  return !t.active || t.testedMs - t.lastDrawMs >= PushIntervalMs;
}

void TerminalBackend::WaitKey() {
  State& t = *state_;
  t.lastTestEmpty = false;
  if (!t.active || t.keyReady) return;
  DecodeKey(t, true);
}

Key TerminalBackend::ReadKey() {
  State& t = *state_;
  t.lastTestEmpty = false;
  if (!t.active) return Key::Esc;
  if (!t.keyReady) DecodeKey(t, true);
  t.keyReady = false;
  return t.readyKey;
}

void TerminalBackend::Delay(int ms) {
  if (ms <= 0) return;
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += ms / 1000;
  until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

void TerminalBackend::Tone(int hz, int ms) {
  State& t = *state_;
  if (!t.active) {
    if (hz > 0) Bell();
    return;
  }
  const long long now = NowMs(t);
  const bool keyWaiting = t.keyReady || DecodeKey(t, false);
  // A key that was already waiting when the last tone came belongs to the same burst: while
  // that tone still sounds, it adds no bell of its own.
  const bool sameBurst = t.toneFoundKeys && now < t.toneEndsMs;
  if (hz > 0 && !sameBurst) Bell();
  t.toneFoundKeys = keyWaiting;
  t.toneEndsMs = now + ms;
  if (keyWaiting || ms <= 0) return;
  // The tone's length, cut short by the next key.
  pollfd in{STDIN_FILENO, POLLIN, 0};
  while (poll(&in, 1, ms) < 0 && errno == EINTR) {
  }
}

void TerminalBackend::Bell() { RingBell(*state_); }

}  // namespace console
