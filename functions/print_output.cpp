// The print function's output device. The spooler is started with posix_spawnp: no
// command interpreter sees the listing or any name, the spooler's standard input is the
// read end of a pipe and its output goes to /dev/null; the data files' descriptors are
// close-on-exec and never reach it.
#include "functions/print_output.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "console/screen_kit.h"
#include "storage/file_system.h"
#include "ui/app_state.h"

using storage::Status;

extern char** environ;

namespace {

constexpr std::string_view ConsoleName = "CON";
constexpr std::string_view PrinterName = "PRN";
constexpr char SpoolerProgram[] = "lp";

struct sigaction SavedPipeAction;  // SIGPIPE as it was before the spooler started

// The listing's file is the user's, a path as typed: it is no file of the data set, and
// may be a pipe or a terminal, so it is opened here, write-only and without blocking.
bool OpenFile(std::string_view name, PrintOutput& out) {
  if (name.empty() || name.size() > storage::MaxFileName ||
      name.find('\0') != std::string_view::npos) {
    return false;
  }
  const std::string path(name);
  // Not emptied yet: first it must be known not to be a data file. O_NONBLOCK: a pipe
  // without a reader is refused at once instead of waiting for one.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  ok = ok && !(Table && Table->SameFileAs(fd)) && !(Memo && Memo->SameFileAs(fd));
  ok = ok && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
  if (ok && S_ISREG(st.st_mode)) ok = ftruncate(fd, 0) == 0;
  if (!ok) {
    ::close(fd);
    return false;
  }
  out.fd = fd;
  return true;
}

bool StartSpooler(PrintOutput& out) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // This process ignores SIGPIPE while it writes into the pipe; the spooler gets the
  // usual dispositions and an empty signal mask.
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&mask);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &mask);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &SavedPipeAction);

  char program[sizeof SpoolerProgram];
  std::memcpy(program, SpoolerProgram, sizeof SpoolerProgram);
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program, &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipeEnds[0]);
  if (rc != 0) {
    ::close(pipeEnds[1]);
    sigaction(SIGPIPE, &SavedPipeAction, nullptr);
    return false;
  }
  out.fd = pipeEnds[1];
  out.spooler = pid;
  return true;
}

void WriteBytes(PrintOutput& out, const char* bytes, size_t n) {
  size_t done = 0;
  while (IsOk(out.error) && done < n) {
    ssize_t r = ::write(out.fd, bytes + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      out.error = errno == EPIPE ? Status::GeneralFailure : storage::StatusFromErrno(errno);
    } else if (r == 0) {
      out.error = Status::ShortWrite;
    } else {
      done += static_cast<size_t>(r);
    }
  }
}

}  // namespace

bool OpenPrintOutput(std::string_view name, PrintOutput& out) {
  out = PrintOutput{OutputDevice::File, -1, 0, Status::Ok, false};
  if (name == ConsoleName) {
    out.device = OutputDevice::Console;
    out.open = true;
    return true;
  }
  if (name == PrinterName) {
    out.device = OutputDevice::Printer;
    out.open = StartSpooler(out);
    return out.open;
  }
  out.open = OpenFile(name, out);
  return out.open;
}

void PrintText(PrintOutput& out, std::string_view text) {
  if (!out.open) return;
  if (out.device == OutputDevice::Console) {
    KitWrite(text);
    return;
  }
  WriteBytes(out, text.data(), text.size());
}

void PrintLine(PrintOutput& out, std::string_view text) {
  if (!out.open) return;
  if (out.device == OutputDevice::Console) {
    KitWrite(text);
    KitWriteLn();
    return;
  }
  // One write per line: the longest is the 80-byte separator.
  char line[ShortTextCapacity + 2];
  const size_t n = text.size() < ShortTextCapacity ? text.size() : ShortTextCapacity;
  std::memcpy(line, text.data(), n);
  line[n] = '\r';
  line[n + 1] = '\n';
  WriteBytes(out, line, n + 2);
}

Status ClosePrintOutput(PrintOutput& out) {
  Status rc = out.error;
  if (out.fd >= 0) {
    if (::close(out.fd) != 0 && errno != EINTR && IsOk(rc)) rc = storage::StatusFromErrno(errno);
    out.fd = -1;
  }
  if (out.spooler > 0) {
    int st = 0;
    pid_t r;
    do {
      r = waitpid(out.spooler, &st, 0);
    } while (r < 0 && errno == EINTR);
    if ((r != out.spooler || !WIFEXITED(st) || WEXITSTATUS(st) != 0) && IsOk(rc)) {
      rc = Status::GeneralFailure;
    }
    out.spooler = 0;
    sigaction(SIGPIPE, &SavedPipeAction, nullptr);
  }
  out.open = false;
  return rc;
}
