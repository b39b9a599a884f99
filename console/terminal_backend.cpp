// The terminal backend: the kit's 80 x 25 cells on a real terminal through ncursesw.
//
// Output. BackendPush hands the kit's cells and cursor to the painter (terminal_output.h),
// which keeps a model of what the terminal shows and produces only the bytes that change
// it; they go out in one write. Curses is used for the set-up, the input and the end: after
// its first refresh at the start it writes nothing until endwin, since nothing is drawn on
// its windows (after a resize its refresh runs once more, and the painter redraws). The
// pushes of key tests come at most every PushIntervalMs, so a loop that tests for a key
// after every record stays cheap; so do those before a read when a keystroke is already
// waiting (typed ahead, the read will not wait). A push before a read that waits, before a
// delay or a tone always draws. BackendPushDue tells such a loop, from the time of its last
// key test, whether a figure it writes now would be drawn, so that it need not write one
// on every step.
//
// Input. The terminal runs raw: no echo, no signals from keys (Ctrl-C, Ctrl-Z and
// Ctrl-Backslash are keys), no flow control (Ctrl-S and Ctrl-Q are keys), no CR to LF
// translation (Enter is 13, Ctrl-J is 10), no Ctrl-V / Ctrl-O handling by the terminal
// driver. Curses turns the terminfo sequences into key codes; the rest is decoded by
// DecodeInput. One decoded keystroke is held until the kit reads it; everything not yet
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
// Exit. BackendStop ends curses and then prints the last screen's text, since the
// alternate screen the program drew on vanishes. Every signal whose default ends the
// process restores the terminal with async-signal-safe steps only (tcsetattr of the saved
// modes and one write of precomputed reset sequences) and then ends it by the signal
// (console/ending_signals.h). An exit without KitStop is caught by atexit.

// The project's headers come first: term.h defines names such as lines and columns as
// macros.
#include "console/backend.h"
#include "console/colour_map.h"
#include "console/ending_signals.h"
#include "console/key_decode.h"
#include "console/keys.h"
#include "console/screen_kit.h"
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

static_assert(TermBlack == COLOR_BLACK && TermRed == COLOR_RED && TermGreen == COLOR_GREEN &&
              TermYellow == COLOR_YELLOW && TermBlue == COLOR_BLUE &&
              TermMagenta == COLOR_MAGENTA && TermCyan == COLOR_CYAN && TermWhite == COLOR_WHITE);

namespace {

constexpr int PushIntervalMs = 30;
constexpr int KeyTestIntervalMs = 1;
constexpr int EscapeDelayMs = 25;
constexpr int MaxUnits = 64;
constexpr int MaxHeldKeys = 256;  // keystrokes kept while the terminal is too small
constexpr int ResetCapacity = 256;
// The coarse clock costs a few nanoseconds where the fine one costs tens; it serves when it
// ticks at least this often.
constexpr long CoarseClockMaxTickNs = 4000000;

struct Terminal {
  bool started;                           // newterm succeeded (once per process)
  bool active;                            // curses owns the terminal
  const ScreenKit* kit;                   // the kit shown; redrawn after a resize, printed at exit
  TermPainter painter;                    // what the terminal shows, and the bytes to change it
  uint32_t drawnChanges;                  // kit.changes at the last draw
  long long lastDrawMs;                   // cheap clock at the last draw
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
  bool keyReady;                          // a decoded keystroke waits for the kit
  Key readyKey;                           // that keystroke
  bool lastTestEmpty;                     // the last key test asked the terminal and found nothing
  long long lastTestMs;                   // cheap clock at that test
  long long testedMs;                     // cheap clock at the last key test
  long long toneEndsMs;                   // cheap clock when the last tone ends
  bool toneFoundKeys;                     // keys were waiting when the last tone came
};

Terminal Term;

// Shared with the signal handlers, which read them only while HandlersRestore is 1; they are
// complete before it is set.
struct termios SavedModes;
volatile sig_atomic_t HandlersRestore = 0;  // 1 while curses owns the terminal
char ResetSequence[ResetCapacity];  // cursor style and visibility, attributes, keypad, screen
int ResetLength = 0;
int CursorResetLength = 0;  // the part of ResetSequence for the cursor alone
// Clears the screen, the cursor to its first row (the leave of a terminal without an
// alternate screen).
char ClearSequence[ResetCapacity];
int ClearLength = 0;

long long NowMs() {
  timespec ts{};
  clock_gettime(Term.cheapClock, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void ChooseClock() {
  timespec res{};
  Term.cheapClock = clock_getres(CLOCK_MONOTONIC_COARSE, &res) == 0 && res.tv_sec == 0 &&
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

// Gives the terminal back from a signal handler.
void RestoreFromSignal() {
  if (!HandlersRestore) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
  WriteAll(STDOUT_FILENO, ResetSequence, static_cast<size_t>(ResetLength));
}

// Appends a terminfo string to a sequence made in advance, without its padding.
void AddCapability(const char* s, char (&sequence)[ResetCapacity], int& length) {
  std::string text;
  PutCapability(text, s);
  for (char c : text) {
    if (length < ResetCapacity - 1) sequence[length++] = c;
  }
}

void AddReset(const char* s) { AddCapability(s, ResetSequence, ResetLength); }

// Writes what the painter collected.
void FlushOutput() {
  std::string& out = Term.painter.out;
  WriteAll(STDOUT_FILENO, out.data(), out.size());
  out.clear();
}

[[noreturn]] void StartFailed(const char* why) {
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why);
  std::exit(1);
}

constexpr const char* UnknownTerminal =
    "this terminal type (TERM) is not known, or the terminal cannot be used";

// Refuses a terminal type that cannot place the cursor (TERM=dumb): the screen cannot be
// shown on it; and an unset TERM, which names no type at all. An unknown type is left to
// newterm, which refuses it.
void CheckTerminalType() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    StartFailed("TERM is not set: set it to the terminal's type (xterm-256color, say)");
  }
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return;
  const bool addressable = TerminfoString("cup") != nullptr;
  del_curterm(cur_term);
  if (!addressable) StartFailed("this terminal type (TERM) cannot place the cursor");
}

// Box and block characters need a UTF-8 locale; only the character type is taken from the
// environment, so that numbers keep the C form everywhere in the program.
void SetLocale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset == nullptr || std::strcmp(codeset, "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

void AtExit() {
  if (Term.active && Term.kit != nullptr) BackendStop(*Term.kit);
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

void SetUpColours() {
  Term.caps = TerminalColours();
  Term.colour = ColourModeFits(Term.output, Term.caps);
  if (!Term.colour) Term.caps = {0, 0};
}

void SetUpKeys() {
  KeyDecoderInit(Term.decoder);
  for (const NamedKey& k : ExtendedKeyNames) {
    const char* s = TerminfoString(k.name);
    if (s == nullptr) continue;
    int code = key_defined(s);
    if (code > 0) KeyDecoderBind(Term.decoder, code, k.key);
  }
}

void SetUpOutput() { Term.output = OutputCapsOfTerminal(); }

void SetUpReset() {
  const char* styleReset = TerminfoString("Se");
  if (Term.output.style == nullptr && XtermLike()) {
    Term.output.style = "\033[%p1%d q";
    styleReset = "\033[0 q";
  }
  Term.altScreen = TerminfoString("smcup") != nullptr;
  ResetLength = 0;
  if (Term.output.style != nullptr) AddReset(styleReset != nullptr ? styleReset : "\033[0 q");
  AddReset(Term.output.cnorm);
  CursorResetLength = ResetLength;
  AddReset(Term.output.sgr0);
  AddReset(TerminfoString("rmkx"));
  AddReset(TerminfoString("rmcup"));
  ClearLength = 0;
  AddCapability(TerminfoString("clear"), ClearSequence, ClearLength);
  // A signal on a terminal without an alternate screen leaves it clean as a leave does.
  if (!Term.altScreen) AddReset(TerminfoString("clear"));
}

void CheckSize() {
  Term.tooSmall = LINES < ScreenHeight || COLS < ScreenWidth;
  Term.requestShown = false;
  PainterInvalidate(Term.painter, COLS, LINES);
}

void ShowRequest() {
  if (Term.requestShown) return;
  char size[64], now[64];
  std::snprintf(size, sizeof size, "Please enlarge the terminal to %d x %d.", ScreenWidth,
                ScreenHeight);
  std::snprintf(now, sizeof now, "It is %d x %d now.", COLS, LINES);
  const std::string_view request[] = {size, now};
  PaintLines(Term.painter, request);
  FlushOutput();
  Term.requestShown = true;
}

void Draw(const ScreenKit& kit) {
  Term.lastDrawMs = NowMs();
  Term.drawnChanges = kit.changes;
  if (Term.tooSmall) {
    ShowRequest();
    return;
  }
  PaintScreen(Term.painter, kit);
  FlushOutput();
  Term.screenShown = true;
}

// Keys held while the terminal was too small are taken first once it is large enough.
bool HeldKeysDue() { return !Term.tooSmall && Term.heldCount > 0; }

bool TakeHeldKey() {
  if (!HeldKeysDue()) return false;
  Term.keyReady = true;
  Term.readyKey = Term.held[0];
  std::copy(Term.held.begin() + 1, Term.held.begin() + Term.heldCount, Term.held.begin());
  --Term.heldCount;
  return true;
}

// A keystroke typed while the terminal is too small: false when it is not kept.
bool HoldKey(Key key) {
  if (Term.heldCount >= MaxHeldKeys) return false;
  Term.held[static_cast<size_t>(Term.heldCount++)] = key;
  return true;
}

// Lets curses write what it holds (its first clear, or its view of a resized screen), so that
// it has nothing left to refresh when it reads input.
void CursesRefresh() {
  wnoutrefresh(stdscr);
  doupdate();
}

void OnResize() {
  CursesRefresh();
  CheckSize();
  if (Term.kit != nullptr) Draw(*Term.kit);
}

// Reads one input unit, waiting up to timeoutMs (-1: until one comes). False on timeout.
bool ReadUnit(int timeoutMs) {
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
      OnResize();
      // Enlarged again: the keys typed meanwhile come before any new one.
      if (HeldKeysDue()) return false;
      continue;
    }
    assert(Term.unitCount < MaxUnits);
    Term.units[static_cast<size_t>(Term.unitCount++)] = {
        rc == KEY_CODE_YES ? InputKind::Code : InputKind::Char, static_cast<uint32_t>(ch)};
    return true;
  }
}

void DropUnits(int used) {
  assert(used >= 1 && used <= Term.unitCount);
  for (int i = used; i < Term.unitCount; ++i) {
    Term.units[static_cast<size_t>(i - used)] = Term.units[static_cast<size_t>(i)];
  }
  Term.unitCount -= used;
}

// Decodes one keystroke into readyKey, reading input as needed; blocking: wait for the
// first unit. False when no keystroke came (only without blocking).
bool DecodeKey(bool blocking) {
  for (;;) {
    if (TakeHeldKey()) return true;
    if (Term.unitCount == 0 && !ReadUnit(blocking ? -1 : 0)) {
      if (TakeHeldKey()) return true;
      if (!blocking) return false;
      continue;
    }
    std::span<const TermInput> in(Term.units.data(), static_cast<size_t>(Term.unitCount));
    DecodeResult r = DecodeInput(Term.decoder, in, false);
    while (r.status == DecodeStatus::NeedMore) {
      bool more = Term.unitCount < MaxUnits && ReadUnit(EscapeDelayMs);
      in = std::span<const TermInput>(Term.units.data(), static_cast<size_t>(Term.unitCount));
      r = DecodeInput(Term.decoder, in, !more);
    }
    DropUnits(r.used);
    if (r.status == DecodeStatus::Refused) {
      BackendBell();
      continue;
    }
    if (r.status == DecodeStatus::Ignored) continue;
    if (Term.tooSmall && !(r.key == Key::Esc && !Term.screenShown)) {
      // Kept for the screen that comes back; before any screen was shown, refused.
      if (!Term.screenShown || !HoldKey(r.key)) BackendBell();
      continue;
    }
    Term.keyReady = true;
    Term.readyKey = r.key;
    return true;
  }
}

bool BlankCell(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

// The last row of the screen that shows anything, 0 for a blank screen.
int LastRowWithText(const ScreenKit& kit) {
  int lastRow = 0;
  for (int r = 0; r < ScreenHeight; ++r) {
    for (int c = 0; c < ScreenWidth; ++c) {
      if (!BlankCell(kit.cells[CellIndex(c + 1, r + 1)].ch)) lastRow = r + 1;
    }
  }
  return lastRow;
}

// The last screen's text on the normal screen: rows up to the last one with text, each
// without its trailing blanks.
void PrintLastScreen(const ScreenKit& kit) {
  auto blank = BlankCell;
  const int lastRow = LastRowWithText(kit);
  std::array<char, ScreenWidth * 3 + 1> line{};
  for (int r = 0; r < lastRow; ++r) {
    int end = ScreenWidth;
    while (end > 0 && blank(kit.cells[CellIndex(end, r + 1)].ch)) --end;
    size_t n = 0;
    for (int c = 0; c < end; ++c) {
      n += static_cast<size_t>(Cp437ToUtf8(kit.cells[CellIndex(c + 1, r + 1)].ch, &line[n]));
    }
    line[n++] = '\n';
    WriteAll(STDOUT_FILENO, line.data(), n);
  }
}

}  // namespace

void BackendStart(ScreenKit& kit) {
  Term.kit = &kit;
  if (!Term.started) {
    if (tcgetattr(STDIN_FILENO, &SavedModes) != 0 || !isatty(STDOUT_FILENO)) {
      std::fprintf(stderr, "%s: needs a terminal for its input and output\n",
                   program_invocation_short_name);
      std::exit(1);
    }
    SetLocale();
    // Before curses starts: it leaves the handlers it finds in place.
    InstallEndingSignals(RestoreFromSignal);
    CheckTerminalType();
    if (newterm(nullptr, stdout, stdin) == nullptr) StartFailed(UnknownTerminal);
    Term.started = true;
    std::atexit(AtExit);
    ChooseClock();
    SetRawModes();
    SetUpOutput();
    SetUpColours();
    SetUpKeys();
    SetUpReset();
    PainterStart(Term.painter, Term.output, Term.colour, Term.caps, COLS, LINES);
  } else if (!Term.active) {
    reset_prog_mode();
  }
  // Curses' first refresh (or, after an earlier stop, its return to the program's screen).
  CursesRefresh();
  Term.active = true;
  HandlersRestore = 1;
  Term.unitCount = 0;
  Term.heldCount = 0;
  Term.screenShown = false;
  Term.keyReady = false;
  Term.lastTestEmpty = false;
  Term.toneEndsMs = 0;
  Term.toneFoundKeys = false;
  Term.painter.shapeKnown = false;  // the first draw sets the shape
  Term.drawnChanges = kit.changes - 1;
  Term.lastDrawMs = 0;
  CheckSize();
  kit.videoMode = Term.colour ? VideoModeColour : VideoModeMono;
}

void BackendStop(const ScreenKit& kit) {
  if (!Term.active) return;
  // Without an alternate screen the drawn screen is what stays: a last screen with text
  // (the panel of a start that failed) is drawn as it is, one the program left blank (the
  // user left) is cleared with the cursor on its first row.
  const bool blank = LastRowWithText(kit) == 0;
  if (!Term.altScreen && !blank) Draw(kit);
  Term.active = false;
  PaintAttributesOff(Term.painter);
  FlushOutput();
  endwin();
  HandlersRestore = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
  // endwin leaves the cursor style and visibility as the program set them.
  WriteAll(STDOUT_FILENO, ResetSequence, static_cast<size_t>(CursorResetLength));
  if (Term.altScreen) {
    PrintLastScreen(kit);
  } else if (blank) {
    WriteAll(STDOUT_FILENO, ClearSequence, static_cast<size_t>(ClearLength));
  } else if (const char* cup = TerminfoString("cup"); cup != nullptr) {
    // The shell goes on in the line below the text, which stays where it was drawn (a
    // text down to the last row scrolls up by one).
    std::string move;
    PutCapability(move, tiparm(cup, LastRowWithText(kit) - 1, 0));
    move += "\r\n";
    WriteAll(STDOUT_FILENO, move.data(), move.size());
  }
}

void BackendPush(const ScreenKit& kit, PushWhen when) {
  if (!Term.active) return;
  Term.kit = &kit;
  if (!Term.painter.fullRedraw && kit.changes == Term.drawnChanges) return;
  if (when == PushWhen::BeforeRead && (Term.keyReady || DecodeKey(false))) when = PushWhen::Due;
  if (when == PushWhen::Due && NowMs() - Term.lastDrawMs < PushIntervalMs) return;
  Draw(kit);
}

bool BackendKeyTest(const ScreenKit& kit) {
  if (!Term.active) return false;
  // One clock read serves the push and the test: a walk makes one test per record.
  const long long now = NowMs();
  Term.kit = &kit;
  Term.testedMs = now;
  if ((Term.painter.fullRedraw || kit.changes != Term.drawnChanges) &&
      now - Term.lastDrawMs >= PushIntervalMs) {
    Draw(kit);
  }
  if (Term.keyReady) return true;
  if (Term.lastTestEmpty && now - Term.lastTestMs < KeyTestIntervalMs) return false;
  const bool found = DecodeKey(false);
  Term.lastTestEmpty = !found;
  Term.lastTestMs = now;
  return found;
}

bool BackendPushDue() { return !Term.active || Term.testedMs - Term.lastDrawMs >= PushIntervalMs; }

void BackendWaitKey() {
  Term.lastTestEmpty = false;
  if (!Term.active || Term.keyReady) return;
  DecodeKey(true);
}

Key BackendReadKey() {
  Term.lastTestEmpty = false;
  if (!Term.active) return Key::Esc;
  if (!Term.keyReady) DecodeKey(true);
  Term.keyReady = false;
  return Term.readyKey;
}

void BackendDelay(int ms) {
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

void BackendTone(int hz, int ms) {
  if (!Term.active) {
    if (hz > 0) BackendBell();
    return;
  }
  const long long now = NowMs();
  const bool keyWaiting = Term.keyReady || DecodeKey(false);
  // A key that was already waiting when the last tone came belongs to the same burst: while
  // that tone still sounds, it adds no bell of its own.
  const bool sameBurst = Term.toneFoundKeys && now < Term.toneEndsMs;
  if (hz > 0 && !sameBurst) BackendBell();
  Term.toneFoundKeys = keyWaiting;
  Term.toneEndsMs = now + ms;
  if (keyWaiting || ms <= 0) return;
  // The tone's length, cut short by the next key.
  pollfd in{STDIN_FILENO, POLLIN, 0};
  while (poll(&in, 1, ms) < 0 && errno == EINTR) {
  }
}

void BackendBell() {
  if (Term.active) {
    PaintBell(Term.painter);
    FlushOutput();
  } else {
    WriteAll(STDOUT_FILENO, "\a", 1);
  }
}
