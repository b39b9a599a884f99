// The print function's output device. The spooler is started with posix_spawnp: no
// command interpreter sees the listing or any name, the spooler's standard input is the
// read end of a pipe, its output goes to /dev/null and its standard error to an unnamed
// file read back when it failed; the data files' descriptors are close-on-exec and never
// reach it.
#include "functions/print_output.h"

#include <fcntl.h>
#include <langinfo.h>
#include <spawn.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "console/screen.h"
#include "storage/data_set_files.h"
#include "text/cp437.h"
#include "text/utf8.h"

namespace functions {

using storage::Status;

namespace {

constexpr const char* NullDevice = "/dev/null";
using storage::DataSetNames;
// How much of the spooler's standard error is read for its first line.
constexpr std::size_t SpoolerSaidRead = 512;

// Closes a descriptor at the end of a scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int OpenRetried(int dir, const char* path, int flags) {
  int fd;
  do {
    fd = ::openat(dir, path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A name of the data set, in any letter case: on a file system that does not tell case
// apart, temp.dbf is Temp.DBF.
bool IsDataSetName(std::string_view name) {
  return std::any_of(DataSetNames.begin(), DataSetNames.end(), [&](std::string_view own) {
    return own.size() == name.size() &&
           std::equal(own.begin(), own.end(), name.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) ==
                    std::tolower(static_cast<unsigned char>(b));
           });
  });
}

bool NamesUtf8(const char* value) {
  if (value == nullptr) return false;
  const std::string_view v(value);
  const auto has = [&](std::string_view part) {
    return std::search(v.begin(), v.end(), part.begin(), part.end(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           }) != v.end();
  };
  return has("utf-8") || has("utf8");
}

// The locale variable that decides the character type, as the C library takes it.
const char* CharacterTypeVariable() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

bool ValidUtf8(std::string_view text) {
  while (!text.empty()) {
    const text::Utf8Char c = text::DecodeUtf8Char(text);
    if (!c.valid) return false;
    text.remove_prefix(c.length);
  }
  return true;
}

// The first line of what the spooler said, as the screen shows it, at most a row: UTF-8
// in code page 437 where it has the character, '?' elsewhere; a text not UTF-8 byte for
// byte. A tab is a blank, other control bytes are '?'.
void TakeFirstLine(std::string_view said, console::ShortText& line) {
  said = said.substr(0, said.find_first_of("\r\n"));
  const bool utf8 = ValidUtf8(said);
  line.len = 0;
  while (!said.empty() && line.len < console::ScreenWidth) {
    auto byte = static_cast<uint8_t>(said[0]);
    std::size_t used = 1;
    if (utf8 && byte >= 0x80) {
      const text::Utf8Char c = text::DecodeUtf8Char(said);
      used = c.length;
      if (!text::UnicodeToCp437(c.code, byte)) byte = '?';
    } else if (byte < 0x20 || byte == 0x7F) {
      byte = byte == '\t' ? ' ' : '?';
    }
    static_cast<void>(console::TextAppend(line, static_cast<char>(byte)));
    said.remove_prefix(used);
  }
}

}  // namespace

ListingForm ListingFormOf() {
  const char* asked = std::getenv(std::string(ListingVariable).c_str());
  if (asked != nullptr && strcasecmp(asked, std::string(ListingStoredValue).c_str()) == 0) {
    return ListingForm::Stored;
  }
  // Asked of the environment, not of the program's own locale: the terminal backend sets
  // that to UTF-8 for its glyphs whatever the user has.
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) {
    // A locale that is not installed: its name still says what the user's terminal shows.
    return NamesUtf8(CharacterTypeVariable()) ? ListingForm::Utf8 : ListingForm::Stored;
  }
  const char* codeset = nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  freelocale(locale);
  return utf8 ? ListingForm::Utf8 : ListingForm::Stored;
}

PrintOutput::Opened PrintOutput::Open(std::string_view name, const storage::FileSystem& files,
                                      const storage::Table& table, const storage::MemoFile& memo,
                                      ListingForm form) {
  if (name == ConsoleName) return {PrintOutput(OutputDevice::Console, form)};
  PrintOutput out(name == PrinterName ? OutputDevice::Printer : OutputDevice::File, form);
  Refusal refusal = Refusal::None;
  const Status opened = out.device_ == OutputDevice::Printer
                            ? out.StartSpooler()
                            : out.OpenFile(name, files, table, memo, refusal);
  if (!IsOk(opened)) {
    out.open_ = false;
    return {opened, refusal};
  }
  return {std::move(out)};
}

PrintOutput::PrintOutput(PrintOutput&& other) noexcept
    : device_(other.device_),
      form_(other.form_),
      fd_(std::exchange(other.fd_, -1)),
      spoolerErrors_(std::exchange(other.spoolerErrors_, -1)),
      spooler_(std::exchange(other.spooler_, 0)),
      savedPipeAction_(other.savedPipeAction_),
      error_(other.error_),
      open_(std::exchange(other.open_, false)),
      spoolerSaid_(other.spoolerSaid_),
      spoolerExit_(other.spoolerExit_),
      spoolerSignal_(other.spoolerSignal_) {}

PrintOutput::~PrintOutput() {
  // Only a listing given up half-way gets here open; its status goes with it.
  if (open_) static_cast<void>(Close());
}

// The listing's file is the user's, a path as typed: it may be a pipe or a terminal, so it
// is opened here, write-only and without blocking. It is emptied only once it is known to
// be no file of the data set.
Status PrintOutput::OpenFile(std::string_view name, const storage::FileSystem& files,
                             const storage::Table& table, const storage::MemoFile& memo,
                             Refusal& refusal) {
  if (name.empty() || name.size() > storage::MaxUserPath ||
      name.find('\0') != std::string_view::npos) {
    return Status::PathNotFound;
  }
  // The directory first: a data-set name in the data directory is refused before anything
  // is made there, however the path reaches it.
  const std::string path(name);
  const std::size_t slash = path.rfind('/');
  const std::string dirPath =
      slash == std::string::npos ? "." : path.substr(0, std::max<std::size_t>(slash, 1));
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) base = ".";  // "dir/" names the directory itself
  const Descriptor dir(OpenRetried(AT_FDCWD, dirPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    return errno == ENOENT || errno == ENOTDIR ? Status::PathNotFound
                                               : storage::StatusFromErrno(errno);
  }
  if (files.IsDataDirectory(dir.get()) && IsDataSetName(base)) {
    refusal = Refusal::DataSetFile;
    return Status::AccessDenied;
  }
  // An existing file is opened as it is; a new one is made, never through a link: a link
  // to nowhere is refused, as where it leads is unknown. O_NONBLOCK: a pipe without a
  // reader is refused at once instead of waiting for one.
  constexpr int Writing = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < 2; ++tries) {
    fd = OpenRetried(dir.get(), base.c_str(), Writing);
    if (fd < 0 && errno == ENOENT)
      fd = OpenRetried(dir.get(), base.c_str(), Writing | O_CREAT | O_EXCL);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return errno == ENOENT ? Status::PathNotFound : storage::StatusFromErrno(errno);
  struct stat st;
  Status status = fstat(fd, &st) == 0 ? Status::Ok : storage::StatusFromErrno(errno);
  const bool dataSetFile =
      table.SameFileAs(fd) || memo.SameFileAs(fd) ||
      std::any_of(DataSetNames.begin(), DataSetNames.end(),
                  [&](std::string_view own) { return files.NamesFile(own, fd); });
  if (IsOk(status) && dataSetFile) {
    refusal = Refusal::DataSetFile;
    status = Status::AccessDenied;
  }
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
  const int errors = memfd_create("lp-errors", MFD_CLOEXEC);
  if (errors < 0) return storage::StatusFromErrno(errno);
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(errors);
    return storage::StatusFromErrno(err);
  }
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, NullDevice, O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors, STDERR_FILENO);
  // This process ignores SIGPIPE while it writes into the pipe, and SIGXFSZ always; the
  // spooler gets the usual dispositions and an empty signal mask.
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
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
    ::close(errors);
    sigaction(SIGPIPE, &savedPipeAction_, nullptr);
    return storage::StatusFromErrno(rc);
  }
  fd_ = pipeEnds[1];
  spoolerErrors_ = errors;
  spooler_ = pid;
  return Status::Ok;
}

void PrintOutput::KeepSpoolerSaid() {
  std::array<char, SpoolerSaidRead> said{};
  ssize_t n;
  do {
    n = pread(spoolerErrors_, said.data(), said.size(), 0);
  } while (n < 0 && errno == EINTR);
  TakeFirstLine(std::string_view(said.data(), n > 0 ? static_cast<std::size_t>(n) : 0),
                spoolerSaid_);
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

// One write per text: the longest is the 80 characters of the separator.
void PrintOutput::WriteListing(std::string_view text, bool lineEnd) {
  std::array<char, console::ShortTextCapacity * text::MaxUtf8Length + 2> bytes{};
  text = text.substr(0, console::ShortTextCapacity);
  std::size_t n = 0;
  if (form_ == ListingForm::Stored) {
    std::copy(text.begin(), text.end(), bytes.begin());
    n = text.size();
    if (lineEnd) bytes[n++] = '\r';
  } else {
    for (const char c : text) {
      n += static_cast<std::size_t>(text::Cp437ToUtf8(static_cast<uint8_t>(c), bytes.data() + n));
    }
  }
  if (lineEnd) bytes[n++] = '\n';
  WriteBytes(bytes.data(), n);
}

void PrintOutput::Text(console::Screen& screen, std::string_view text) {
  if (!open_) return;
  if (IsConsole()) {
    screen.Write(text);
    return;
  }
  WriteListing(text, false);
}

void PrintOutput::Line(console::Screen& screen, std::string_view text) {
  if (!open_) return;
  if (IsConsole()) {
    // Nothing of an earlier screen stays behind a line of the listing.
    screen.Write(text);
    screen.ClearToRowEnd();
    screen.WriteLn();
    return;
  }
  WriteListing(text, true);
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
    const bool ended = r == spooler_;
    spoolerExit_ = ended && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    spoolerSignal_ = ended && WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    const bool failed = !ended || !WIFEXITED(st) || WEXITSTATUS(st) != 0;
    if (failed && IsOk(rc)) rc = Status::GeneralFailure;
    if (!IsOk(rc)) KeepSpoolerSaid();
    spooler_ = 0;
    sigaction(SIGPIPE, &savedPipeAction_, nullptr);
  }
  if (spoolerErrors_ >= 0) {
    ::close(spoolerErrors_);
    spoolerErrors_ = -1;
  }
  open_ = false;
  return rc;
}

}  // namespace functions
