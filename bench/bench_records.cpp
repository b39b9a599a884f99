// Reading every record and its memo as the record functions do, through locked steps
// (record lock, ReadRecord, unlock; memo-file lock, ReadText, unlock), beside the same
// loop with bare pread and no locks. Generated data sets of 10,000 and 100,000
// records with memos of about 600 bytes; figures in records per second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/bench_support.h"
#include "storage/data_set_files.h"
#include "storage/locks.h"
#include "storage/memo_file.h"
#include "storage/posix_file_system.h"
#include "storage/table.h"
#include "tools/data_set.h"

using tools::DataSetPath;

namespace {

// A memo of this size fits in the single 4096-byte read that BarePread makes for it; one longer
// than that would be cut short there.
constexpr int32_t MemoBytes = 600;

// The data set of count generated records, made once per run.
const std::string& DataSet(int count) { return BenchDataSet(count, MemoBytes); }

// One iteration is a pass over the whole table. Both files are opened before the timed loop and
// closed after it, so neither cost enters the figure.
void LockedSteps(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& dir = DataSet(count);
  storage::PosixFileSystem files;
  storage::Result<storage::Table> table = storage::Table::Open(
      files, DataSetPath(dir, storage::DataTableName), storage::Sharing::Shared);
  storage::Result<storage::MemoFile> memo = storage::MemoFile::Open(
      files, DataSetPath(dir, storage::DataMemoName), storage::Sharing::Shared);
  if (!table || !memo) std::abort();
  static std::array<uint8_t, storage::MemoBufferSize> buffer;
  std::array<uint8_t, 83> record{};
  for (auto _ : state) {
    for (storage::RecordNo n = 1; n <= static_cast<storage::RecordNo>(count); ++n) {
      {
        // The inner block ends this lock's scope before the memo lock is taken, so the two are not
        // held together.
        storage::RecordLock lock(*table, n);
        if (!lock) std::abort();
        if (!IsOk(lock.Finish(table->ReadRecord(n, record)))) std::abort();
      }
      // Works on the bytes already copied into record, so the record lock is no longer needed
      // here.
      const storage::Result<storage::FieldText> block = table->GetField("MEMOFLD", record);
      if (!block) std::abort();
      storage::MemoLock lock(*memo);
      if (!lock) std::abort();
      if (!IsOk(lock.Finish(memo->ReadText(block->text, buffer)))) std::abort();
      benchmark::DoNotOptimize(buffer[0]);
    }
  }
  // The rate multiplies count by the iterations and divides by the time: passes of 10,000 records
  // at 5 ms each give 2,000,000 records/s.
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
  if (!IsOk(memo->Close()) || !IsOk(table->Close())) std::abort();
}

// The file layout is written out as plain numbers here, so a change to the record format must be
// repeated in this loop.
void BarePread(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const std::string& dir = DataSet(count);
  const int dbf = open(DataSetPath(dir, storage::DataTableName).c_str(), O_RDONLY);
  const int dbt = open(DataSetPath(dir, storage::DataMemoName).c_str(), O_RDONLY);
  if (dbf < 0 || dbt < 0) std::abort();
  static uint8_t buffer[4096];
  uint8_t record[83];
  for (auto _ : state) {
    for (int n = 1; n <= count; ++n) {
      // Records count from 1 after a 97-byte header: record 1 starts at 97, record 2 at 180.
      if (pread(dbf, record, 83, 97 + static_cast<off_t>(n - 1) * 83) != 83) std::abort();
      // The block number is the record's last ten characters, 73 to 82. The string copy supplies
      // the terminating null strtol needs.
      long block =
          std::strtol(std::string(reinterpret_cast<char*>(record) + 73, 10).c_str(), nullptr, 10);
      // Block 5 starts at byte 2560. A short read is accepted, since the last memo may end less
      // than 4096 bytes before the end of the file.
      if (pread(dbt, buffer, sizeof buffer, static_cast<off_t>(block) * 512) <= 0) std::abort();
      benchmark::DoNotOptimize(buffer[0]);
    }
  }
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
  close(dbf);
  close(dbt);
}

}  // namespace

BENCHMARK(LockedSteps)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BarePread)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
