// The handlers of the ending signals and the hold (console/ending_signals.h).
#include "console/ending_signals.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace console {

namespace {

// Ended by their default action, held by EndingSignalsHeld.
constexpr std::array<int, 13> AsynchronousSignals = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGUSR1,   SIGUSR2, SIGALRM,
    SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT, SIGXCPU,
};
// Faults of the program: never held, taken only where their action is still the default.
constexpr std::array<int, 7> FaultSignals = {SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                             SIGSYS,  SIGTRAP, SIGABRT};
// Ignored: the failed write is reported instead.
constexpr std::array<int, 2> IgnoredSignals = {SIGPIPE, SIGXFSZ};

// Changed only while the signals are held; read by the handlers.
std::atomic<TerminalRestore> Restore = nullptr;
static_assert(std::atomic<TerminalRestore>::is_always_lock_free);
bool Installed = false;

// The terminal's restore, complete before it is armed.
struct termios SavedModes;
std::array<char, MaxTerminalResetBytes> ResetBytes;
size_t ResetLength = 0;
volatile sig_atomic_t TerminalArmed = 0;
bool ExitHookInstalled = false;

void RestoreAtExit() { RestoreTerminal(); }

// The set held: the asynchronous signals and every real-time one.
sigset_t HeldSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : AsynchronousSignals) sigaddset(&set, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

}  // namespace

// The handler: C linkage, as the system calls it; internal, as nothing else does.
extern "C" {
static void EndBySignal(int sig) {
  const TerminalRestore restore = Restore.load();
  if (restore != nullptr) restore();
  // The default action takes the signal as soon as this handler returns and the mask no
  // longer holds it.
  signal(sig, SIG_DFL);
  raise(sig);
}
}

namespace {

void Take(int sig, const sigset_t& during) {
  struct sigaction sa {};
  sa.sa_handler = EndBySignal;
  sa.sa_mask = during;
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void InstallEndingSignals(TerminalRestore restore) {
  const EndingSignalsHeld hold;
  Restore.store(restore);
  if (Installed) return;
  Installed = true;
  // One handler at a time: every ending signal waits while one is handled.
  sigset_t during = HeldSet();
  for (int sig : FaultSignals) sigaddset(&during, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Take(sig, during);
  for (int sig : AsynchronousSignals) Take(sig, during);
  for (int sig : FaultSignals) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_DFL &&
        (now.sa_flags & SA_SIGINFO) == 0) {
      Take(sig, during);
    }
  }
  for (int sig : IgnoredSignals) signal(sig, SIG_IGN);
}

void SetTerminalRestore(const termios& modes, std::string_view reset) {
  const EndingSignalsHeld hold;
  SavedModes = modes;
  ResetLength = std::min(reset.size(), ResetBytes.size());
  std::copy_n(reset.begin(), ResetLength, ResetBytes.begin());
  if (!ExitHookInstalled) {
    ExitHookInstalled = true;
    std::atexit(RestoreAtExit);
  }
}

void ArmTerminalRestore(bool armed) { TerminalArmed = armed ? 1 : 0; }

void RestoreTerminal() {
  if (!TerminalArmed) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &SavedModes);
  const char* data = ResetBytes.data();
  size_t length = ResetLength;
  while (length > 0) {
    const ssize_t n = write(STDOUT_FILENO, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

EndingSignalsHeld::EndingSignalsHeld() {
  const sigset_t held = HeldSet();
  sigprocmask(SIG_BLOCK, &held, &saved_);
}

EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace console
