// The signals whose default action ends the process, as the screen programs take them.
//
// Each of them gives the terminal back first (the restore the terminal backend installs)
// and then ends the process by that same signal, with its default action: a shell reports
// 128 + the signal's number, a parent sees the signal, a core is dumped where the default
// dumps one. SIGPIPE and SIGXFSZ are ignored instead: a write into a pipe nobody reads, or
// past the file size limit, then fails with a status the program reports (a listing that
// stops, a save refused as for a full disk) instead of ending it in the middle of a write.
//
// The asynchronous ones (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, the
// timer, I/O and power signals, the real-time ones) can be held for a step that must not
// be cut (EndingSignalsHeld): one that comes meanwhile ends the process as soon as the step
// is done, so a save in progress finishes. The faults of the program itself (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT) are never held; they are taken only
// where nobody else (a sanitizer) took them first.
//
// Nothing is drawn from a handler: it runs the restore (async-signal-safe steps only:
// tcsetattr and one write of bytes made in advance) and re-raises.
//
// This file holds the only writable data of the console layer outside its objects: what a
// handler must reach cannot be passed to it (tests/layers allows it here and nowhere else).
#pragma once
#include <termios.h>

#include <csignal>
#include <string_view>

namespace console {

// What gives the terminal back from a signal handler; async-signal-safe.
using TerminalRestore = void (*)();

// Installs the handlers (once per process; later calls only change the restore). restore
// may be nullptr: nothing to give back.
void InstallEndingSignals(TerminalRestore restore);

// The terminal's own restore, which the terminal backend installs as the restore: the modes
// the terminal had before the program and the bytes that reset what the program set
// (cursor, attributes, keypad, screen), copied here in advance (at most
// MaxTerminalResetBytes) so that a handler finds them ready. Armed while the program owns
// the terminal; an exit in that time (without the backend's stop) gives the terminal back
// the same way.
constexpr int MaxTerminalResetBytes = 256;
void SetTerminalRestore(const termios& modes, std::string_view reset);
void ArmTerminalRestore(bool armed);
// tcsetattr of the saved modes and one write of the reset bytes, when armed;
// async-signal-safe.
void RestoreTerminal();

// While it lives, the asynchronous ending signals wait (the signal mask blocks them); at
// its end one that came meanwhile ends the process. Holds nest.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t saved_;  // the signal mask before the hold, put back at its end
};

}  // namespace console
