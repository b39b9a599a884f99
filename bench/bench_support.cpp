/*
 * Gives the benchmarks their fixtures: data sets in temporary directories, SQLite copies of them,
 * a pseudo-terminal with byte counting, and timing of whole processes. BenchDataSet makes a set on
 * first request and remembers its directory in DataSets, which the exit handler later walks to
 * delete the files. BenchSqliteDatabase builds on it, streaming the records as SQL through a pipe
 * into a child started by Spawn and reaped by Succeeded. For terminal output, OpenBenchTerminal
 * comes first, then CountTerminalBytes on its own thread, whose shared counter SettledBytes polls.
 */
#include "bench/bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <thread>

#include "storage/data_set_files.h"
#include "storage/file_system.h"
#include "storage/posix_file_system.h"
#include "tools/data_set.h"

using tools::DataSetPath;
using tools::FillDataSet;
using tools::InitDataSet;
using tools::RecordWithMemo;
using tools::WalkRecords;

namespace {

// Map nodes do not move on insertion, so the references BenchDataSet returns stay valid as further
// sets are added.
std::map<std::pair<int, int>, std::string> DataSets;  // (count, memo bytes) -> directory

constexpr std::string_view SqliteName = "records.db";

// The files go first because rmdir takes only an empty directory. A set without an SQLite copy
// just makes that remove fail, which is ignored.
void RemoveDataSets() {
  for (const auto& [key, dir] : DataSets) {
    std::remove(DataSetPath(dir, storage::DataTableName).c_str());
    std::remove(DataSetPath(dir, storage::DataMemoName).c_str());
    std::remove(DataSetPath(dir, storage::DataJournalName).c_str());
    std::remove(DataSetPath(dir, SqliteName).c_str());
    rmdir(dir.c_str());
  }
}

// bytes as an SQL string literal.
void AppendQuoted(std::string& sql, std::string_view bytes) {
  // A quote inside the bytes is doubled: it's becomes 'it''s'.
  sql += '\'';
  for (char c : bytes) {
    if (c == '\'') sql += '\'';
    sql += c;
  }
  sql += '\'';
}

// Runs argv with its standard input from inFd (-1: /dev/null) and its output to /dev/null;
// the child's process id.
pid_t Spawn(const std::vector<std::string>& argv, int inFd) {
  const pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    // The copy made by dup2 does not inherit close-on-exec, so standard input survives the exec
    // while the original pipe ends close.
    dup2(inFd >= 0 ? inFd : null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // _exit skips the exit handlers inherited through fork; a plain exit would run RemoveDataSets
    // in the child and delete the parent's data. The nonzero status makes Succeeded return false.
    _exit(127);
  }
  return child;
}

bool Succeeded(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

const std::string& BenchDataSet(int count, int memoBytes) {
  auto key = std::make_pair(count, memoBytes);
  auto found = DataSets.find(key);
  if (found != DataSets.end()) return found->second;
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the X's in place, so dir holds the real name afterwards.
  std::string dir = std::string(base && *base ? base : "/tmp") + "/qrk-bench-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  // Tested before the insertion below, so the handler is registered for the first set only.
  if (DataSets.empty()) std::atexit(RemoveDataSets);
  DataSets[key] = dir;
  storage::PosixFileSystem files;
  std::string message;
  if (!IsOk(InitDataSet(files, dir, message))) std::abort();
  if (!IsOk(FillDataSet(files, dir, 1, static_cast<storage::RecordNo>(count), memoBytes))) {
    std::abort();
  }
  return DataSets[key];
}

bool OpenBenchTerminal(const char* program, int& master, FILE*& report) {
  master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::fprintf(stderr, "%s: no pseudo-terminal\n", program);
    return false;
  }
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (slave < 0) {
    std::fprintf(stderr, "%s: no pseudo-terminal\n", program);
    return false;
  }
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  ioctl(slave, TIOCSWINSZ, &ws);
  // A duplicate, so that closing report leaves standard error itself open.
  report = fdopen(dup(STDERR_FILENO), "w");
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  setenv("TERM", "xterm-256color", 1);
  return report != nullptr;
}

std::size_t ReadTerminalSide(int master, std::span<char> buf) {
  constexpr int WaitMs = 5;
  pollfd side{master, POLLIN, 0};
  if (poll(&side, 1, WaitMs) <= 0) return 0;
  const ssize_t n = read(master, buf.data(), buf.size());
  if (n > 0) return static_cast<std::size_t>(n);
  // Nothing to read although poll said so: the slave side is closed (EIO); do not spin.
  std::this_thread::sleep_for(std::chrono::milliseconds(WaitMs));
  return 0;
}

// The flag is looked at between reads, each waiting only briefly for input. Output still unread
// when it turns false is not counted, so take SettledBytes before stopping.
void CountTerminalBytes(int master, std::atomic<long long>& bytes,
                        const std::atomic<bool>& running) {
  std::array<char, 4096> buf{};
  while (running.load()) bytes += static_cast<long long>(ReadTerminalSide(master, buf));
}

long long SettledBytes(const std::atomic<long long>& bytes) {
  // No count equals -1, so at least one 30 ms wait happens. With counts 0, then 500, then 500
  // again, the loop waits twice and returns 500.
  long long last = -1;
  while (bytes.load() != last) {
    last = bytes.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return last;
}

double SecondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

std::string BenchSqliteDatabase(int count, int memoBytes) {
  const std::string& dir = BenchDataSet(count, memoBytes);
  const std::string path = DataSetPath(dir, SqliteName);
  // A failed build removes its file below, so one found here is complete.
  if (access(path.c_str(), F_OK) == 0) return path;
  // Close-on-exec: sqlite3 sees the end of its input only when no copy of the write end
  // is left open, its own included.
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) std::abort();
  const pid_t child = Spawn({"sqlite3", path}, pipeFds[0]);
  // With the parent's read end closed, writing after sqlite3 has died fails instead of filling the
  // pipe and blocking.
  close(pipeFds[0]);
  std::signal(SIGPIPE, SIG_IGN);  // a failed sqlite3 shows in its exit status
  std::string sql =
      "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;\n"
      "CREATE TABLE records(number INTEGER PRIMARY KEY, model TEXT, memo TEXT);\n";
  bool written = true;
  auto flush = [&] {
    // A short write counts as failure, and after one failure nothing more is written.
    written =
        written && write(pipeFds[1], sql.data(), sql.size()) == static_cast<ssize_t>(sql.size());
    sql.clear();
  };
  storage::PosixFileSystem files;
  const storage::Status walked =
      WalkRecords(files, DataSetPath(dir, storage::DataTableName),
                  DataSetPath(dir, storage::DataMemoName), [&](const RecordWithMemo& r) {
                    sql += "INSERT INTO records VALUES(" + std::to_string(r.record.Number()) + ",";
                    AppendQuoted(sql, r.record.Model());
                    sql += ",";
                    AppendQuoted(sql, r.memo);
                    sql += ");\n";
                    // Sent in batches of about 1 MiB, which bounds the memory held.
                    if (sql.size() >= (1u << 20)) flush();
                    return written;
                  });
  sql += "COMMIT;\n";
  flush();
  // Must precede the wait: sqlite3 reads until end of input, so both processes would otherwise
  // wait forever.
  close(pipeFds[1]);
  // Succeeded stands first so the child is reaped even when writing failed.
  if (!Succeeded(child) || !written || !IsOk(walked)) {
    std::fprintf(stderr, "sqlite3 could not make %s\n", path.c_str());
    std::remove(path.c_str());
    return {};
  }
  return path;
}

double WholeProcessMs(const std::vector<std::string>& argv) {
  const auto start = std::chrono::steady_clock::now();
  if (!Succeeded(Spawn(argv, -1))) std::abort();
  return SecondsSince(start) * 1000;
}
