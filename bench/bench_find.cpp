// The find walk as qrkfind runs it, on the scripted console: FindFunction from the search
// text to "finished, press a key to continue...", over generated data sets of 10,000 and
// 100,000 records with memos of about 600 bytes, none of which matches. A model search
// and a description search; figures in records per second, to be read beside
// bench_records (the per-record locked steps over the same kind of data). The terminal's
// share of a walk (one key test per record) is measured by bench_find_terminal.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/data_files.h"
#include "app/start_up.h"
#include "bench/bench_support.h"
#include "console/screen.h"
#include "console/script.h"
#include "functions/user_functions.h"
#include "storage/posix_file_system.h"
#include "tools/data_set.h"
#include "ui/edition.h"

namespace {

constexpr int32_t MemoBytes = 600;

// The data set of count generated records, made once per run.
const std::string& DataSet(int count) { return BenchDataSet(count, MemoBytes); }

// One find per iteration: mode key, search text, Enter, and the key that ends it.
void Walk(benchmark::State& state, char mode, const char* text) {
  const int count = static_cast<int>(state.range(0));
  const std::string& dir = DataSet(count);
  if (chdir(dir.c_str()) != 0) std::abort();
  console::ScriptBackend script;
  console::Screen screen(script);
  storage::PosixFileSystem files;
  functions::Session session(files, screen);
  if (!app::StartUp(session, ui::QrkFindEdition)) std::abort();
  const std::string keys = std::string(1, mode) + text + "\r";
  for (auto _ : state) {
    state.PauseTiming();
    script.Reset();
    script.AddText(keys);
    script.Gate(1 << 30);  // only the closing wait takes it, no key test of the walk
    script.AddKey(' ');
    state.ResumeTiming();
    functions::FindFunction(session);
    // The walk ran to its end and took only the closing key.
    if (script.KeysLeft() != 0 || script.EscapesAfterEnd() != 0) std::abort();
    if (!CursorRowShows(screen, "finished, press a key to continue...")) std::abort();
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
  app::ShutDown(session);
}

void ModelSearch(benchmark::State& state) { Walk(state, 'M', "no such model"); }
void DescriptionSearch(benchmark::State& state) { Walk(state, 'D', "no such words"); }

}  // namespace

BENCHMARK(ModelSearch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(DescriptionSearch)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
