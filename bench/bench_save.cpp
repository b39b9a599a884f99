// The cost of a save on the disk: one append of a record with its memo, and one edit
// save (a new memo, then the record that names it), through the engines' locked steps as
// the programs make them, on a generated data set of 10,000 records with memos of about
// 600 bytes. Each with the syncs that put the save on the disk before it is reported, and
// beside it the same with the syncs deferred (what a save cost before they were made).
// Figures: the median of the rounds, in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "record/record.h"
#include "record/record_store.h"
#include "storage/data_set_files.h"
#include "storage/memo_file.h"
#include "storage/posix_file_system.h"
#include "storage/table.h"
#include "tools/data_set.h"

using tools::AppendRecordWithMemo;
using tools::DataSetPath;
using tools::GeneratedMemo;
using tools::GeneratedModel;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Records = 10000;
constexpr int32_t MemoBytes = 600;
constexpr int Rounds = 201;

void Fail(const char* what) {
  std::fprintf(stderr, "bench_save: %s\n", what);
  std::exit(1);
}

struct DataSet {
  storage::PosixFileSystem files;
  std::optional<storage::Table> table;
  std::optional<storage::MemoFile> memo;
};

// The edit save of record n as the edit function makes it: the record read as it is
// shown, then saved under one record lock (compared, the memo stored anew under the memo
// lock, the record written with the new block).
void EditSave(DataSet& set, storage::RecordNo n, const std::string& text) {
  const storage::Result<record::Record> shown = record::ReadRecord(*set.table, n);
  if (!shown) Fail("cannot read a record");
  std::vector<uint8_t> buffer(storage::MemoBufferSize, 0);
  std::copy(text.begin(), text.end(), buffer.begin());
  const record::SaveResult saved =
      record::SaveEditedRecord(*set.table, *set.memo, *shown, shown->Model(), buffer);
  if (saved.outcome != record::SaveOutcome::Saved) Fail("cannot save the edit");
}

// The median time of one save, in milliseconds.
double Median(const std::function<void(int)>& save) {
  std::vector<double> ms;
  for (int i = 0; i < Rounds; ++i) {
    const Clock::time_point start = Clock::now();
    save(i);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::nth_element(ms.begin(), ms.begin() + Rounds / 2, ms.end());
  return ms[Rounds / 2];
}

void Report(const char* what, DataSet& set, const std::function<void(int)>& save) {
  const double synced = Median(save);
  double deferred = 0;
  {
    const storage::DeferredSaveSyncs noSyncs(set.files);
    deferred = Median(save);
  }
  std::printf("  %-34s with syncs %8.3f ms   without %8.3f ms   ratio %7.1f x\n", what, synced,
              deferred, deferred > 0 ? synced / deferred : 0.0);
}

}  // namespace

int main() {
  const std::string& dir = BenchDataSet(Records, MemoBytes);
  DataSet set;
  storage::Result<storage::Table> table = storage::Table::Open(
      set.files, DataSetPath(dir, storage::DataTableName), storage::Sharing::Shared);
  storage::Result<storage::MemoFile> memo = storage::MemoFile::Open(
      set.files, DataSetPath(dir, storage::DataMemoName), storage::Sharing::Shared);
  if (!table || !memo) Fail("cannot open the data set");
  set.table.emplace(std::move(*table));
  set.memo.emplace(std::move(*memo));

  std::printf("one save on %d records, memos of %d bytes (median of %d saves)\n", Records,
              MemoBytes, Rounds);
  Report("append (memo, record, count)", set, [&set](int i) {
    const std::string model = GeneratedModel(Records + 1 + i);
    if (!AppendRecordWithMemo(*set.table, *set.memo, model, GeneratedMemo(i, MemoBytes))) {
      Fail("cannot append");
    }
  });
  Report("edit save (new memo, record)", set, [&set](int i) {
    const auto n = static_cast<storage::RecordNo>(1 + (i * 37) % Records);
    EditSave(set, n, GeneratedMemo(i, MemoBytes + 100));
  });
  if (!IsOk(set.memo->Close()) || !IsOk(set.table->Close())) Fail("cannot close the data set");
  return 0;
}
