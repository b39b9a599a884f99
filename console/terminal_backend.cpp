// The terminal backend: the kit's 80 x 25 cells on a real terminal through ncursesw.
//
// Output. BackendPush compares the kit's cells with the copy of what the terminal shows
// and hands only the changed cells to curses, then refreshes once. The cursor is hidden
// while the cells are drawn and shown again in its shape afterwards. Both sequences are
// written directly, around curses' one write of the cells: curses' own putp goes through
// stdio and would come out of order. Pushes that are not forced come at most every
// PushIntervalMs, so a loop that tests for a key after every record stays cheap; a forced
// push (before a blocking read or a delay) always draws.
//
// Input. The terminal runs raw: no echo, no signals from keys (Ctrl-C, Ctrl-Z and
// Ctrl-Backslash are keys), no flow control (Ctrl-S and Ctrl-Q are keys), no CR to LF
// translation (Enter is 13, Ctrl-J is 10), no Ctrl-V / Ctrl-O handling by the terminal
// driver. Curses turns the terminfo sequences into key codes; the rest is decoded by
// DecodeInput. One decoded keystroke is held until the kit reads it; everything not yet
// decoded stays in the terminal's input queue, so keys typed during a delay are read
// after it.
//
// Size. A terminal of at least 80 x 25 shows the screen at its top left. A smaller one
// shows a request to enlarge it; keys typed meanwhile are refused with the bell (the user
// cannot see what they would do). Curses notices SIGWINCH itself and reports KEY_RESIZE
// in the input path, where the screen is redrawn; nothing is drawn from a signal handler.
//
// Exit. BackendStop ends curses and then prints the last screen's text, since the
// alternate screen the program drew on vanishes. SIGTERM, SIGHUP and SIGINT restore the
// terminal with async-signal-safe steps only (tcsetattr of the saved modes and one write
// of precomputed reset sequences) and end the process with exit code 0; SIGQUIT and
// SIGABRT restore it and then take their default action. An exit without KitStop is
// caught by atexit.

// The project's headers come first: term.h defines names such as lines and columns as
// macros.
#include "console/backend.h"
#include "console/colour_map.h"
#include "console/cp437.h"
#include "console/key_decode.h"
#include "console/keys.h"
#include "console/screen_kit.h"

#include <curses.h>
#include <term.h>

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cassert>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

static_assert(TermBlack == COLOR_BLACK && TermRed == COLOR_RED && TermGreen == COLOR_GREEN &&
              TermYellow == COLOR_YELLOW && TermBlue == COLOR_BLUE &&
              TermMagenta == COLOR_MAGENTA && TermCyan == COLOR_CYAN && TermWhite == COLOR_WHITE);

namespace {

constexpr int PushIntervalMs = 30;
constexpr int EscapeDelayMs = 25;
constexpr int MaxUnits = 64;
constexpr int ResetCapacity = 256;

// The cursor styles of DECSCUSR for the kit's shapes: the PC's thin cursor as an underline,
// the fat one (insert mode) as a blinking block, the block (a literal key) as a steady one.
constexpr int StyleOfShape(CursorShape shape) {
  switch (shape) {
    case CursorShape::Normal: return 3;
    case CursorShape::Fat: return 1;
    case CursorShape::Block: return 2;
    case CursorShape::Hidden: return 0;
  }
  return 0;
}

struct Terminal {
  bool started;                     // newterm succeeded (once per process)
  bool active;                      // curses owns the terminal
  const ScreenKit* kit;             // the kit shown; redrawn after a resize, printed at exit
  std::array<ScreenCell, ScreenWidth * ScreenHeight> shown;  // cells the terminal shows
  bool fullRedraw;                  // shown no longer tells what the terminal has
  uint32_t drawnChanges;            // kit.changes at the last draw
  long long lastDrawMs;             // monotonic time of the last draw
  bool colour;                      // colour mode (video mode 3)
  ColourCaps caps;                  // what terminfo offers
  bool tooSmall;                    // smaller than 80 x 25
  bool requestShown;                // the enlarge request is on the terminal
  CursorShape shownShape;           // shape the terminal cursor has
  bool shapeKnown;                  // shownShape has been set since the start
  bool cursorHidden;                // the terminal cursor is invisible
  const char* hideCursor;           // civis, or null
  const char* showCursor;           // cnorm, or null
  const char* veryVisible;          // cvvis, or null (shape fallback without styles)
  const char* styleFormat;          // Ss or the DECSCUSR form, or null
  bool altScreen;                   // smcup exists: the drawn screen vanishes at exit
  KeyDecoder decoder;               // the key codes curses reports
  std::array<TermInput, MaxUnits> units;  // input read but not yet decoded
  int unitCount;                    // units in use
  bool keyReady;                    // a decoded keystroke waits for the kit
  uint16_t readyKey;                // that keystroke
};

Terminal Term;

// Shared with the signal handlers, which read them only while HandlersRestore is 1; they are
// complete before it is set.
struct termios SavedModes;
volatile sig_atomic_t HandlersRestore = 0;  // 1 while curses owns the terminal
char ResetSequence[ResetCapacity];  // cursor style and visibility, attributes, keypad, screen
int ResetLength = 0;
int CursorResetLength = 0;  // the part of ResetSequence for the cursor alone

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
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

extern "C" void RestoreOnSignal(int sig) {
  if (HandlersRestore) {
    tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
    WriteAll(STDOUT_FILENO, ResetSequence, static_cast<size_t>(ResetLength));
  }
  if (sig == SIGTERM || sig == SIGHUP || sig == SIGINT) _exit(0);
  // SIGQUIT, SIGABRT: the handler was reset on entry; the signal ends the process with its
  // default action as soon as the handler returns.
  raise(sig);
}

void InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = RestoreOnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) sigaction(sig, &sa, nullptr);
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGQUIT, SIGABRT}) sigaction(sig, &sa, nullptr);
}

// A terminfo string, or null where the terminal lacks it.
const char* Capability(const char* name) {
  char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == '\0') return nullptr;
  return s;
}

// Appends a terminfo string to the reset sequence, without its padding ($<5>).
void AddReset(const char* s) {
  if (s == nullptr) return;
  for (; *s != '\0'; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      const char* end = std::strchr(s, '>');
      if (end != nullptr) {
        s = end;
        continue;
      }
    }
    if (ResetLength < ResetCapacity - 1) ResetSequence[ResetLength++] = *s;
  }
}

// Output of our own, written around curses' refresh: collected with tputs, written in one
// call.
std::array<char, 256> After;
int AfterLength = 0;

int PutAfter(int c) {
  if (AfterLength < static_cast<int>(After.size())) After[static_cast<size_t>(AfterLength++)] = static_cast<char>(c);
  return c;
}

void EmitAfter(const char* s) {
  if (s != nullptr) tputs(s, 1, PutAfter);
}

void FlushAfter() {
  WriteAll(STDOUT_FILENO, After.data(), static_cast<size_t>(AfterLength));
  AfterLength = 0;
}

// Shows the cursor in shape (into the After buffer).
void EmitShape(CursorShape shape) {
  if (shape == CursorShape::Hidden) {
    EmitAfter(Term.hideCursor);
    Term.cursorHidden = true;
  } else {
    EmitAfter(Term.showCursor);
    if (Term.styleFormat != nullptr) {
      EmitAfter(tiparm(Term.styleFormat, StyleOfShape(shape)));
    } else if (shape != CursorShape::Normal) {
      EmitAfter(Term.veryVisible);
    }
    Term.cursorHidden = false;
  }
  Term.shownShape = shape;
  Term.shapeKnown = true;
}

[[noreturn]] void StartFailed(const char* why) {
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why);
  std::exit(1);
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
  Term.colour = false;
  Term.caps = {0, 0};
  if (!has_colors() || start_color() == ERR) return;
  Term.caps = {COLORS, COLOR_PAIRS};
  if (!ColourModeFits(Term.caps)) return;
  Term.colour = true;
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int p = 1; p < PairCount(Term.caps); ++p) {
    int16_t fg = 0, bg = 0;
    PairColours(p, Term.caps, fg, bg);
    init_pair(static_cast<short>(p), fg, bg);
  }
}

void SetUpKeys() {
  KeyDecoderInit(Term.decoder);
  for (const NamedKey& k : ExtendedKeyNames) {
    const char* s = Capability(k.name);
    if (s == nullptr) continue;
    int code = key_defined(s);
    if (code > 0) KeyDecoderBind(Term.decoder, code, k.word);
  }
}

void SetUpCursorAndReset() {
  Term.hideCursor = Capability("civis");
  Term.showCursor = Capability("cnorm");
  Term.veryVisible = Capability("cvvis");
  Term.styleFormat = Capability("Ss");
  const char* styleReset = Capability("Se");
  if (Term.styleFormat == nullptr && XtermLike()) {
    Term.styleFormat = "\033[%p1%d q";
    styleReset = "\033[0 q";
  }
  Term.altScreen = Capability("smcup") != nullptr;
  ResetLength = 0;
  if (Term.styleFormat != nullptr) AddReset(styleReset != nullptr ? styleReset : "\033[0 q");
  AddReset(Term.showCursor);
  CursorResetLength = ResetLength;
  AddReset(Capability("sgr0"));
  AddReset(Capability("rmkx"));
  AddReset(Capability("rmcup"));
}

void CheckSize() {
  Term.tooSmall = LINES < ScreenHeight || COLS < ScreenWidth;
  Term.requestShown = false;
  Term.fullRedraw = true;
}

void ShowRequest() {
  if (Term.requestShown) return;
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  char line[64];
  std::snprintf(line, sizeof line, "Please enlarge the terminal to %d x %d.", ScreenWidth, ScreenHeight);
  mvwaddnstr(stdscr, 0, 0, line, COLS);
  if (LINES > 1) {
    std::snprintf(line, sizeof line, "It is %d x %d now.", COLS, LINES);
    mvwaddnstr(stdscr, 1, 0, line, COLS);
  }
  wnoutrefresh(stdscr);
  doupdate();
  Term.requestShown = true;
  Term.fullRedraw = true;
}

void DrawCell(int index, ScreenCell cell) {
  TermStyle st = StyleOfAttr(cell.attr, Term.colour, Term.caps);
  attr_t a = A_NORMAL;
  if (st.bold) a |= A_BOLD;
  if (st.reverse) a |= A_REVERSE;
  if (st.underline) a |= A_UNDERLINE;
  wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(cell.ch)), L'\0'};
  cchar_t cc{};
  setcchar(&cc, glyph, a, st.pair, nullptr);
  // The bottom right cell reports an error (the cursor cannot advance), but is drawn.
  mvwadd_wch(stdscr, index / ScreenWidth, index % ScreenWidth, &cc);
}

void Draw(const ScreenKit& kit) {
  Term.lastDrawMs = NowMs();
  Term.drawnChanges = kit.changes;
  if (Term.tooSmall) {
    ShowRequest();
    return;
  }
  bool cellsChanged = false;
  if (Term.fullRedraw) {
    wattrset(stdscr, A_NORMAL);
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  for (int i = 0; i < ScreenWidth * ScreenHeight; ++i) {
    ScreenCell cell = kit.cells[static_cast<size_t>(i)];
    ScreenCell& old = Term.shown[static_cast<size_t>(i)];
    if (!Term.fullRedraw && cell.ch == old.ch && cell.attr == old.attr) continue;
    DrawCell(i, cell);
    old = cell;
    cellsChanged = true;
  }
  Term.fullRedraw = false;
  wmove(stdscr, kit.row - 1, kit.col - 1);
  bool hideWhileDrawing = cellsChanged && !Term.cursorHidden && Term.hideCursor != nullptr;
  if (hideWhileDrawing) {
    EmitAfter(Term.hideCursor);
    FlushAfter();
  }
  wnoutrefresh(stdscr);
  doupdate();
  if (hideWhileDrawing || !Term.shapeKnown || kit.shape != Term.shownShape) EmitShape(kit.shape);
  FlushAfter();
}

void OnResize() {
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
      if (timeoutMs < 0) continue;  // a signal broke the wait
      return false;
    }
    if (rc == KEY_CODE_YES && ch == KEY_RESIZE) {
      OnResize();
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
    if (Term.unitCount == 0 && !ReadUnit(blocking ? -1 : 0)) return false;
    std::span<const TermInput> in(Term.units.data(), static_cast<size_t>(Term.unitCount));
    DecodeResult r = DecodeInput(Term.decoder, in, false);
    while (r.status == DecodeStatus::NeedMore) {
      bool more = Term.unitCount < MaxUnits && ReadUnit(EscapeDelayMs);
      in = std::span<const TermInput>(Term.units.data(), static_cast<size_t>(Term.unitCount));
      r = DecodeInput(Term.decoder, in, !more);
    }
    DropUnits(r.used);
    if (r.status == DecodeStatus::Refused) {
      beep();
      continue;
    }
    if (r.status == DecodeStatus::Ignored) continue;
    if (Term.tooSmall) {
      beep();
      continue;
    }
    Term.keyReady = true;
    Term.readyKey = r.word;
    return true;
  }
}

// The last screen's text on the normal screen: rows up to the last one with text, each
// without its trailing blanks.
void PrintLastScreen(const ScreenKit& kit) {
  auto blank = [](uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; };
  int lastRow = 0;
  for (int r = 0; r < ScreenHeight; ++r) {
    for (int c = 0; c < ScreenWidth; ++c) {
      if (!blank(kit.cells[static_cast<size_t>(r * ScreenWidth + c)].ch)) lastRow = r + 1;
    }
  }
  std::array<char, ScreenWidth * 3 + 1> line{};
  for (int r = 0; r < lastRow; ++r) {
    int end = ScreenWidth;
    while (end > 0 && blank(kit.cells[static_cast<size_t>(r * ScreenWidth + end - 1)].ch)) --end;
    size_t n = 0;
    for (int c = 0; c < end; ++c) {
      n += static_cast<size_t>(Cp437ToUtf8(kit.cells[static_cast<size_t>(r * ScreenWidth + c)].ch, &line[n]));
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
      std::fprintf(stderr, "%s: needs a terminal for its input and output\n", program_invocation_short_name);
      std::exit(1);
    }
    SetLocale();
    InstallSignalHandlers();
    if (newterm(nullptr, stdout, stdin) == nullptr) {
      StartFailed("this terminal type (TERM) is not known, or the terminal cannot be used");
    }
    Term.started = true;
    std::atexit(AtExit);
    SetRawModes();
    SetUpColours();
    SetUpKeys();
    SetUpCursorAndReset();
  } else if (!Term.active) {
    reset_prog_mode();
  }
  Term.active = true;
  HandlersRestore = 1;
  Term.unitCount = 0;
  Term.keyReady = false;
  Term.cursorHidden = false;
  Term.shapeKnown = false;  // the first draw sets the shape
  Term.drawnChanges = kit.changes - 1;
  Term.lastDrawMs = 0;
  CheckSize();
  kit.videoMode = Term.colour ? VideoModeColour : VideoModeMono;
}

void BackendStop(const ScreenKit& kit) {
  if (!Term.active) return;
  Term.active = false;
  endwin();
  HandlersRestore = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
  // endwin leaves the cursor style and visibility as the program set them.
  WriteAll(STDOUT_FILENO, ResetSequence, static_cast<size_t>(CursorResetLength));
  if (Term.altScreen) PrintLastScreen(kit);
}

void BackendPush(const ScreenKit& kit, bool force) {
  if (!Term.active) return;
  Term.kit = &kit;
  if (!Term.fullRedraw && kit.changes == Term.drawnChanges) return;
  if (!force && NowMs() - Term.lastDrawMs < PushIntervalMs) return;
  Draw(kit);
}

bool BackendKeyWaiting() {
  if (!Term.active) return false;
  return Term.keyReady || DecodeKey(false);
}

void BackendWaitKey() {
  if (!Term.active || Term.keyReady) return;
  DecodeKey(true);
}

uint16_t BackendReadKey() {
  if (!Term.active) return KeyEsc;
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

void BackendSound(int hz) {
  if (hz > 0) BackendBell();
}

void BackendBell() {
  if (Term.active) {
    beep();
  } else {
    WriteAll(STDOUT_FILENO, "\a", 1);
  }
}
