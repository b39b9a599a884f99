#include "bench/bench_support.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <map>
#include <thread>

#include "storage/data_set_files.h"
#include "storage/file_system.h"
#include "tools/data_set.h"

namespace {

std::map<std::pair<int, int>, std::string> DataSets;  // (count, memo bytes) -> directory

void RemoveDataSets() {
  for (const auto& [key, dir] : DataSets) {
    std::remove(DataSetPath(dir, storage::DataTableName).c_str());
    std::remove(DataSetPath(dir, storage::DataMemoName).c_str());
    rmdir(dir.c_str());
  }
}

}  // namespace

const std::string& BenchDataSet(int count, int memoBytes) {
  auto key = std::make_pair(count, memoBytes);
  auto found = DataSets.find(key);
  if (found != DataSets.end()) return found->second;
  const char* base = std::getenv("TMPDIR");
  std::string dir = std::string(base && *base ? base : "/tmp") + "/qrk-bench-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  if (DataSets.empty()) std::atexit(RemoveDataSets);
  DataSets[key] = dir;
  storage::FileSystem files;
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

void CountTerminalBytes(int master, std::atomic<long long>& bytes,
                        const std::atomic<bool>& running) {
  std::array<char, 4096> buf{};
  while (running.load()) bytes += static_cast<long long>(ReadTerminalSide(master, buf));
}

long long SettledBytes(const std::atomic<long long>& bytes) {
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
