// bench_find_terminal: the find walk as qrkfind runs it in a terminal, with the terminal
// backend on a pseudo-terminal of 80 x 25: the keys are typed into the terminal, the walk
// runs over generated data sets of 10,000 and 100,000 records (memos of about 600 bytes,
// no hit), and the time runs from the start of the find to the moment
// "finished, press a key to continue..." arrives on the terminal side, which then types
// the closing key. The same walks on the scripted console are taken from bench_find, run
// beside it in the same run: the ratio terminal/scripted of the medians is the terminal's
// share (the key tests and the pushes of the record number), to be at most 1.5. The model
// walks of 100,000 and 1,000,000 records are set beside sqlite3 running the same search,
// instr(model), over the same records as a whole process (start, query, exit), which they
// are to beat. Figures go to stderr.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/data_files.h"
#include "app/start_up.h"
#include "bench/bench_support.h"
#include "console/screen.h"
#include "console/terminal_backend.h"
#include "functions/user_functions.h"
#include "storage/posix_file_system.h"
#include "ui/edition.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view Closing = "press a key to continue";
constexpr double TargetRatio = 1.5;
constexpr const char* NoModel = "no such model";

int Master = -1;
std::atomic<bool> Draining{true};
std::atomic<bool> Armed{false};
std::atomic<long long> SeenAt{0};  // Clock ticks when the closing line arrived

long long Now() { return Clock::now().time_since_epoch().count(); }

void Type(std::string_view keys) {
  if (write(Master, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::abort();
}

// Reads the terminal side; when armed and the closing line arrives, notes the time and
// types the key that ends the find.
void Drain() {
  std::string tail;
  std::array<char, 4096> buf{};
  while (Draining.load()) {
    const std::size_t n = ReadTerminalSide(Master, buf);
    if (n == 0) continue;
    tail.append(buf.data(), n);
    if (Armed.load() && tail.find(Closing) != std::string::npos) {
      SeenAt = Now();
      Armed = false;
      tail.clear();
      Type(" ");
    }
    if (tail.size() > Closing.size()) tail.erase(0, tail.size() - Closing.size());
  }
}

// The median of rounds finds, in milliseconds.
double TimeFind(functions::Session& session, char mode, const char* text, int rounds) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    Armed = true;
    Type(std::string(1, mode) + text + "\r");
    const long long start = Now();
    functions::FindFunction(session);
    if (!CursorRowShows(session.screen, "finished, press a key to continue...")) std::abort();
    // Only changed cells reach the terminal: a cleared screen makes the next round's
    // closing line arrive whole.
    session.screen.Clear();
    session.screen.Push();
    ms.push_back(
        std::chrono::duration<double, std::milli>(Clock::duration(SeenAt.load() - start)).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

// What a program writes to its standard output (its standard error discarded).
std::string OutputOf(const std::string& path, std::vector<std::string> args) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::abort();
  pid_t child = fork();
  if (child < 0) std::abort();
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    if (FILE* null = std::fopen("/dev/null", "w")) dup2(fileno(null), STDERR_FILENO);
    close(pipeFds[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return text;
}

// The scripted walks: bench_find from this program's directory, the median of five
// repetitions of each benchmark in milliseconds, by name ("ModelSearch/10000"); empty
// when it cannot be run.
std::map<std::string, double> ScriptedWalks() {
  std::map<std::string, double> ms;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return ms;
  std::string dir(self, static_cast<size_t>(n));
  dir.erase(dir.rfind('/'));
  const std::string json =
      OutputOf(dir + "/bench_find", {"--benchmark_format=json", "--benchmark_repetitions=5",
                                     "--benchmark_report_aggregates_only=true"});
  // Each entry: "name": "ModelSearch/10000_median", ... "real_time": 1.03, ... "time_unit": "ms"
  for (size_t at = 0; (at = json.find("\"name\": \"", at)) != std::string::npos;) {
    at += 9;
    const size_t end = json.find('"', at);
    const std::string name = json.substr(at, end - at);
    const std::string suffix = "_median";
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const size_t time = json.find("\"real_time\": ", end);
    const size_t unit = json.find("\"time_unit\": \"", end);
    if (time == std::string::npos || unit == std::string::npos) break;
    const double value = std::strtod(json.c_str() + time + 13, nullptr);
    const std::string u = json.substr(unit + 14, 2);
    ms[name.substr(0, name.size() - suffix.size())] = u == "ms"   ? value
                                                      : u == "us" ? value / 1000
                                                                  : value * 1000;
  }
  return ms;
}

// Rounds of a walk, or of sqlite3's query, at count records.
int RoundsAt(int count) { return count <= 10000 ? 21 : count <= 100000 ? 11 : 5; }

// sqlite3's whole-process run of the model search, by record count: the median in
// milliseconds after one run that warms the cache; none where sqlite3 cannot be run.
std::map<int, double> SqliteModelSearches(const std::vector<int>& counts) {
  std::map<int, double> ms;
  const std::string query =
      std::string("SELECT number FROM records WHERE instr(model, '") + NoModel + "') > 0;";
  for (int count : counts) {
    const std::string db = BenchSqliteDatabase(count, 600);
    if (db.empty()) continue;
    const std::vector<std::string> argv = {"sqlite3", db, query};
    WholeProcessMs(argv);
    std::vector<double> runs;
    for (int i = 0; i < RoundsAt(count); ++i) runs.push_back(WholeProcessMs(argv));
    std::sort(runs.begin(), runs.end());
    ms[count] = runs[runs.size() / 2];
  }
  return ms;
}

}  // namespace

int main() {
  std::vector<int> counts = {10000, 100000, 1000000};
  const std::map<std::string, double> scripted = ScriptedWalks();
  std::vector<std::string> dirs;
  for (int count : counts) dirs.push_back(BenchDataSet(count, 600));
  const std::map<int, double> sqlite = SqliteModelSearches({100000, 1000000});

  FILE* out = nullptr;
  if (!OpenBenchTerminal("bench_find_terminal", Master, out)) return 1;
  std::thread drain(Drain);

  std::vector<std::string> lines;
  storage::PosixFileSystem files;
  console::TerminalBackend terminal;
  console::Screen screen(terminal);
  functions::Session session(files, screen);
  for (size_t i = 0; i < counts.size(); ++i) {
    if (chdir(dirs[i].c_str()) != 0) std::abort();
    if (i == 0) {
      if (!app::StartUp(session, ui::QrkFindEdition)) std::abort();
    } else if (!app::OpenDataFiles(session)) {
      std::abort();
    }
    for (auto [mode, name, text, benchmark] :
         {std::tuple{'M', "model search", NoModel, "ModelSearch"},
          std::tuple{'D', "description search", "no such words", "DescriptionSearch"}}) {
      const double ms = TimeFind(session, mode, text, RoundsAt(counts[i]));
      char line[200];
      int n = std::snprintf(line, sizeof line, "%-19s %7d records: %7.2f ms, %6.0fk records/s",
                            name, counts[i], ms, counts[i] / ms);
      auto ref = scripted.find(std::string(benchmark) + "/" + std::to_string(counts[i]));
      if (ref != scripted.end()) {
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n),
                      "; scripted %7.2f ms; terminal/scripted %.2f (target at most %.1f)\n",
                      ref->second, ms / ref->second, TargetRatio);
      } else {
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n), "%s\n",
                      scripted.empty() ? "; scripted: bench_find did not run" : "");
      }
      lines.push_back(line);
      auto beside = mode == 'M' ? sqlite.find(counts[i]) : sqlite.end();
      if (beside != sqlite.end()) {
        std::snprintf(line, sizeof line,
                      "%-19s %7d records: %7.2f ms sqlite3 whole process, instr(model); "
                      "qrk/sqlite3 %.2f (target below 1)\n",
                      "", counts[i], beside->second, ms / beside->second);
        lines.push_back(line);
      }
    }
    app::CloseDataFiles(session);
  }
  screen.Stop();
  Draining = false;
  drain.join();
  for (const std::string& l : lines) std::fputs(l.c_str(), out);
  std::fclose(out);
  return 0;
}
