// The print function's output device. The spooler is started with posix_spawnp: no
// command interpreter sees the listing or any name, the spooler's standard input is the
// read end of a pipe and its output goes to /dev/null; the data files' descriptors are
// close-on-exec and never reach it.
#include "functions/print_output.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "console/screen_kit.h"
#include "console/short_text.h"
#include "storage/file_system.h"

using storage::Status;

namespace {

constexpr const char* NullDevice = "/dev/null";

// The status of a failed open of the listing's file: with O_CREAT a missing name is made,
// so ENOENT means a directory on the way is missing.
Status OpenFailure(int err) {
  return err == ENOENT ? Status::PathNotFound : storage::StatusFromErrno(err);
}

}  // namespace

storage::Result<PrintOutput> PrintOutput::Open(std::string_view name, const storage::Table& table,
                                               const storage::MemoFile& memo) {
  if (name == ConsoleName) return PrintOutput(OutputDevice::Console);
  PrintOutput out(name == PrinterName ? OutputDevice::Printer : OutputDevice::File);
  const Status opened =
      out.device_ == OutputDevice::Printer ? out.StartSpooler() : out.OpenFile(name, table, memo);
  if (!IsOk(opened)) {
    out.open_ = false;
    return opened;
  }
  return out;
}

PrintOutput::PrintOutput(PrintOutput&& other) noexcept
    : device_(other.device_),
      fd_(std::exchange(other.fd_, -1)),
      spooler_(std::exchange(other.spooler_, 0)),
      savedPipeAction_(other.savedPipeAction_),
      error_(other.error_),
      open_(std::exchange(other.open_, false)) {}

PrintOutput::~PrintOutput() {
  // Only a listing given up half-way gets here open; its status goes with it.
  if (open_) static_cast<void>(Close());
}

// The listing's file is the user's, a path as typed: it is no file of the data set, and
// may be a pipe or a terminal, so it is opened here, write-only and without blocking.
Status PrintOutput::OpenFile(std::string_view name, const storage::Table& table,
                             const storage::MemoFile& memo) {
  if (name.empty() || name.size() > storage::MaxUserPath ||
      name.find('\0') != std::string_view::npos) {
    return Status::PathNotFound;
  }
  const std::string path(name);
  // Not emptied yet: first it must be known not to be a data file. O_NONBLOCK: a pipe
  // without a reader is refused at once instead of waiting for one.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OpenFailure(errno);
  struct stat st;
  Status status = fstat(fd, &st) == 0 ? Status::Ok : storage::StatusFromErrno(errno);
  if (IsOk(status) && (table.SameFileAs(fd) || memo.SameFileAs(fd))) status = Status::AccessDenied;
  if (IsOk(status) && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    status = storage::StatusFromErrno(errno);
  }
  if (IsOk(status) && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
    status = storage::StatusFromErrno(errno);
  }
  if (!IsOk(status)) {
    ::close(fd);
    return status;
  }
  fd_ = fd;
  return Status::Ok;
}

Status PrintOutput::StartSpooler() {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return storage::StatusFromErrno(errno);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, NullDevice, O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, NullDevice, O_WRONLY, 0);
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
  sigaction(SIGPIPE, &ignore, &savedPipeAction_);

  std::array<char, SpoolerProgram.size() + 1> program{};
  std::copy(SpoolerProgram.begin(), SpoolerProgram.end(), program.begin());
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.data(), &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipeEnds[0]);
  if (rc != 0) {
    ::close(pipeEnds[1]);
    sigaction(SIGPIPE, &savedPipeAction_, nullptr);
    return storage::StatusFromErrno(rc);
  }
  fd_ = pipeEnds[1];
  spooler_ = pid;
  return Status::Ok;
}

void PrintOutput::WriteBytes(const char* bytes, std::size_t n) {
  std::size_t done = 0;
  while (IsOk(error_) && done < n) {
    const ssize_t r = ::write(fd_, bytes + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      error_ = errno == EPIPE ? Status::GeneralFailure : storage::StatusFromErrno(errno);
    } else if (r == 0) {
      error_ = Status::ShortWrite;
    } else {
      done += static_cast<std::size_t>(r);
    }
  }
}

void PrintOutput::Text(std::string_view text) {
  if (!open_) return;
  if (IsConsole()) {
    KitWrite(text);
    return;
  }
  WriteBytes(text.data(), text.size());
}

void PrintOutput::Line(std::string_view text) {
  if (!open_) return;
  if (IsConsole()) {
    // Nothing of an earlier screen stays behind a line of the listing.
    KitWrite(text);
    KitClearToRowEnd();
    KitWriteLn();
    return;
  }
  // One write per line: the longest is the 80-byte separator.
  char line[ShortTextCapacity + 2];
  const std::size_t n = std::min<std::size_t>(text.size(), ShortTextCapacity);
  std::memcpy(line, text.data(), n);
  line[n] = '\r';
  line[n + 1] = '\n';
  WriteBytes(line, n + 2);
}

Status PrintOutput::Close() {
  Status rc = error_;
  if (fd_ >= 0) {
    if (::close(fd_) != 0 && errno != EINTR && IsOk(rc)) rc = storage::StatusFromErrno(errno);
    fd_ = -1;
  }
  if (spooler_ > 0) {
    int st = 0;
    pid_t r;
    do {
      r = waitpid(spooler_, &st, 0);
    } while (r < 0 && errno == EINTR);
    if ((r != spooler_ || !WIFEXITED(st) || WEXITSTATUS(st) != 0) && IsOk(rc)) {
      rc = Status::GeneralFailure;
    }
    spooler_ = 0;
    sigaction(SIGPIPE, &savedPipeAction_, nullptr);
  }
  open_ = false;
  return rc;
}
