// bench_find_terminal: the find walk as qrkfind runs it in a terminal, with the terminal
// backend on a pseudo-terminal of 80 x 25: the keys are typed into the terminal, the walk
// runs over generated data sets of 10,000 and 100,000 records (memos of about 600 bytes,
// no hit), and the time runs from the start of the find to the moment
// "finished, press a key to continue..." arrives on the terminal side, which then types
// the closing key. Beside bench_find (the same walk on the scripted console), the
// difference is the terminal's share: one key test per record and the pushes of the
// record number. Figures go to stderr.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "console/screen_kit.h"
#include "record/current_record.h"
#include "functions/user_functions.h"
#include "app/data_files.h"
#include "ui/edition.h"
#include "app/start_up.h"
#include "bench/bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view Closing = "press a key to continue";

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
  char buf[4096];
  while (Draining.load()) {
    ssize_t n = read(Master, buf, sizeof buf);
    if (n <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    tail.append(buf, static_cast<size_t>(n));
    if (Armed.load() && tail.find(Closing) != std::string::npos) {
      SeenAt = Now();
      Armed = false;
      tail.clear();
      Type(" ");
    }
    if (tail.size() > Closing.size()) tail.erase(0, tail.size() - Closing.size());
  }
}

// The fastest of rounds finds, in milliseconds.
double TimeFind(char mode, const char* text, int count, int rounds) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    Armed = true;
    Type(std::string(1, mode) + text + "\r");
    const long long start = Now();
    FindFunction();
    if (CurrentRecord.Number != static_cast<storage::RecordNo>(count) + 1) std::abort();
    // Only changed cells reach the terminal: a cleared screen makes the next round's
    // closing line arrive whole.
    KitClearScreen();
    KitPush();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::duration(SeenAt.load() - start)).count());
  }
  return *std::min_element(ms.begin(), ms.end());
}

}  // namespace

int main() {
  std::vector<int> counts = {10000, 100000};
  std::vector<std::string> dirs;
  for (int count : counts) dirs.push_back(BenchDataSet(count, 600));

  FILE* out = nullptr;
  if (!OpenBenchTerminal("bench_find_terminal", Master, out)) return 1;
  std::thread drain(Drain);

  std::vector<std::string> lines;
  storage::FileSystem files;
  for (size_t i = 0; i < counts.size(); ++i) {
    if (chdir(dirs[i].c_str()) != 0) std::abort();
    if (i == 0) {
      CurrentRecord = CurrentRecordState{1};
      if (!StartUp(QrkFindEdition, files)) std::abort();
      SetUpCurrentRecord();
    } else if (!OpenDataFiles(files)) {
      std::abort();
    }
    for (auto [mode, name, text] : {std::tuple{'M', "model search", "no such model"},
                                    std::tuple{'D', "description search", "no such words"}}) {
      double ms = TimeFind(mode, text, counts[i], counts[i] <= 10000 ? 20 : 10);
      char line[160];
      std::snprintf(line, sizeof line, "%-19s %7d records: %8.1f ms, %6.0fk records/s\n", name,
                    counts[i], ms, counts[i] / ms);
      lines.push_back(line);
    }
    CloseDataFiles();
  }
  KitStop();
  Draining = false;
  if (write(STDOUT_FILENO, "\n", 1) != 1) std::abort();  // wakes the drain's read
  drain.join();
  for (const std::string& l : lines) std::fputs(l.c_str(), out);
  std::fclose(out);
  return 0;
}
