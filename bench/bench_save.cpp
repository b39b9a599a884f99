// The cost of a save on the disk: one append of a record with its memo, and one edit
// save (a new memo, then the record that names it), through the engines' locked steps as
// the programs make them, on a generated data set of 10,000 records with memos of about
// 600 bytes. Each with the journal that makes its writes over bytes in use whole after a
// power cut (storage/journal.h); beside it the same save as it was made before the
// journal (the same locks, reads, writes and syncs, through the file layer: an edit synced
// the memo file once and the table once, an append the memo file once and the table
// twice), the ratio of the two, and that save without its syncs (what a save costs
// without waiting for the disk). Figures: the median of the rounds, in milliseconds.
#include <algorithm>
#include <array>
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
#include "storage/byte_order.h"
#include "storage/data_set_files.h"
#include "storage/lock_mode.h"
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
constexpr double Target = 2.0;  // the journaled save against the one before it, at most

void Fail(const char* what) {
  std::fprintf(stderr, "bench_save: %s\n", what);
  std::exit(1);
}

void Check(storage::Status status, const char* what) {
  if (!IsOk(status)) Fail(what);
}

struct DataSet {
  storage::PosixFileSystem files;
  std::optional<storage::Table> table;
  std::optional<storage::MemoFile> memo;
};

// The edit save of record n as the edit function makes it: the record read as it is
// shown, then saved under one record lock (compared, the memo stored anew under the memo
// lock, the record written with the new block, the two as one journal entry).
void EditSave(DataSet& set, storage::RecordNo n, const std::string& text) {
  const storage::Result<record::Record> shown = record::ReadRecord(*set.table, n);
  if (!shown) Fail("cannot read a record");
  std::vector<uint8_t> buffer(storage::MemoBufferSize, 0);
  std::copy(text.begin(), text.end(), buffer.begin());
  const record::SaveResult saved =
      record::SaveEditedRecord(*set.table, *set.memo, *shown, shown->Model(), buffer);
  if (saved.outcome != record::SaveOutcome::Saved) Fail("cannot save the edit");
}

// The saves as they were made before the journal, call for call through the file layer,
// on files of their own (so that nothing of the engines' journal takes part).
class BeforeTheJournal {
 public:
  explicit BeforeTheJournal(const std::string& dir) {
    storage::Result<storage::File> table =
        files_.Open(DataSetPath(dir, storage::DataTableName), storage::Access::ReadWrite);
    storage::Result<storage::File> memo =
        files_.Open(DataSetPath(dir, storage::DataMemoName), storage::Access::ReadWrite);
    if (!table || !memo) Fail("cannot open the data set a second time");
    table_ = std::move(*table);
    memo_ = std::move(*memo);
  }

  // The memo-file lock, block 0 and the size read, the text at fresh blocks, block 0
  // moved past it, the memo file synced, the lock released. The memo's block.
  int64_t AppendMemo(const std::string& text) {
    Check(memo_.Lock(0, storage::MemoLockLength, storage::Blocking::Wait), "memo lock");
    std::array<uint8_t, storage::MemoBlockSize> block{};
    Check(memo_.Read(0, block), "block 0");
    const storage::Result<uint64_t> size = memo_.Size();
    if (!size) Fail("memo size");
    const int64_t held =
        static_cast<int64_t>((*size + storage::MemoBlockSize - 1) / storage::MemoBlockSize);
    const int64_t first = std::max<int64_t>(storage::GetLe32(block.data()), held);
    std::string stored = text + '\x1a';
    Check(memo_.Write(storage::MemoBlockOffset(first),
                      std::span(reinterpret_cast<const uint8_t*>(stored.data()), stored.size())),
          "memo text");
    block.fill(0);
    storage::PutLe32(block.data(),
                     static_cast<uint32_t>(first + storage::AppendedBlocks(stored.size())));
    Check(memo_.Write(0, block), "block 0 write");
    Check(Sync(memo_), "memo sync");
    Check(memo_.Unlock(0, storage::MemoLockLength), "memo unlock");
    return first;
  }

  // The edit save of record n: its lock, its read, the memo stored anew, the record
  // written naming it and synced, the lock released.
  void EditSave(storage::RecordNo n, const std::string& text) {
    const uint64_t at = storage::QrkHeaderLength + uint64_t{n - 1} * storage::QrkRecordLength;
    Check(table_.Lock(at, storage::QrkRecordLength, storage::Blocking::Wait), "record lock");
    std::array<uint8_t, storage::QrkRecordLength> image{};
    Check(table_.Read(at, image), "record read");
    PutBlock(image, AppendMemo(text));
    Check(table_.Write(at, image), "record write");
    Check(Sync(table_), "table sync");
    Check(table_.Unlock(at, storage::QrkRecordLength), "record unlock");
  }

  // The append: the memo, then under the header lock the count and the size read, under
  // the record lock of the place after the last the record and five end bytes written and
  // synced, then the header with the new count written and synced.
  void Append(const std::string& model, const std::string& text) {
    const int64_t block = AppendMemo(text);
    Check(
        table_.Lock(storage::HeaderLockOffset, storage::HeaderLockLength, storage::Blocking::Wait),
        "header lock");
    std::array<uint8_t, storage::TableHeaderSize> header{};
    Check(table_.Read(0, header), "header read");
    if (!table_.Size()) Fail("table size");
    const uint32_t count = storage::GetLe32(header.data() + storage::CountOffset);
    const uint64_t at = storage::QrkHeaderLength + uint64_t{count} * storage::QrkRecordLength;
    record::FieldTexts texts;
    texts[storage::QrkField::Model] = model;
    const record::RecordImage image = record::ComposeRecord(texts);
    std::array<uint8_t, storage::QrkRecordLength> stored{};
    std::copy(image.begin(), image.end(), stored.begin());
    PutBlock(stored, block);
    Check(table_.Lock(at, storage::QrkRecordLength, storage::Blocking::Wait), "record lock");
    Check(table_.Write(at, stored), "record write");
    constexpr std::array<uint8_t, 5> EndBytes = {0x1A, 0x1A, 0x1A, 0x1A, 0x1A};
    Check(table_.Write(at + storage::QrkRecordLength, EndBytes), "end bytes");
    Check(Sync(table_), "table sync");
    Check(table_.Unlock(at, storage::QrkRecordLength), "record unlock");
    storage::PutLe32(header.data() + storage::CountOffset, count + 1);
    Check(table_.Write(0, header), "header write");
    Check(Sync(table_), "table sync");
    Check(table_.Unlock(storage::HeaderLockOffset, storage::HeaderLockLength), "header unlock");
  }

  // Whether the saves wait for the disk (the figure without syncs: they do not).
  void SetSyncs(bool syncs) { syncs_ = syncs; }

 private:
  storage::Status Sync(storage::File& file) const {
    return syncs_ ? file.Sync() : storage::Status::Ok;
  }
  static void PutBlock(std::span<uint8_t> image, int64_t block) {
    const storage::BlockText text = storage::MakeBlockText(static_cast<int32_t>(block));
    std::copy(text.begin(), text.end(), image.begin() + storage::MemoFieldOffset);
  }

  storage::PosixFileSystem files_;
  storage::File table_;
  storage::File memo_;
  bool syncs_ = true;
};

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

void Report(const char* what, BeforeTheJournal& old, const std::function<void(int)>& save,
            const std::function<void(int)>& before) {
  // Taken in turns, so that the disk's mood weighs on both alike.
  double journaled = 0, unjournaled = 0;
  for (int turn = 0; turn < 2; ++turn) {
    journaled += Median([&](int i) { save(turn * Rounds + i); }) / 2;
    unjournaled += Median([&](int i) { before(turn * Rounds + i); }) / 2;
  }
  old.SetSyncs(false);
  const double unsynced = Median([&](int i) { before(2 * Rounds + i); });
  old.SetSyncs(true);
  const double ratio = unjournaled > 0 ? journaled / unjournaled : 0.0;
  std::printf("  %-30s %8.3f ms  %8.3f ms  %6.2f x (target <= %.0f: %s)  %8.3f ms\n", what,
              journaled, unjournaled, ratio, Target, ratio <= Target ? "met" : "NOT MET", unsynced);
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
  BeforeTheJournal before(dir);

  std::printf("one save on %d records, memos of %d bytes (median of %d saves)\n", Records,
              MemoBytes, Rounds);
  std::printf("  %-30s %11s  %11s  %-30s %11s\n", "", "journaled", "before it", "ratio",
              "no syncs");
  Report(
      "append (memo, record, count)", before,
      [&set](int i) {
        const std::string model = GeneratedModel(Records + 1 + i);
        if (!AppendRecordWithMemo(*set.table, *set.memo, model, GeneratedMemo(i, MemoBytes))) {
          Fail("cannot append");
        }
      },
      [&before](int i) {
        before.Append(GeneratedModel(Records + 1 + i), GeneratedMemo(i, MemoBytes));
      });
  Report(
      "edit save (new memo, record)", before,
      [&set](int i) {
        const auto n = static_cast<storage::RecordNo>(1 + (i * 37) % Records);
        EditSave(set, n, GeneratedMemo(i, MemoBytes + 100));
      },
      [&before](int i) {
        const auto n = static_cast<storage::RecordNo>(1 + (i * 41) % Records);
        before.EditSave(n, GeneratedMemo(i, MemoBytes + 100));
      });
  if (!IsOk(set.memo->Close()) || !IsOk(set.table->Close())) Fail("cannot close the data set");
  return 0;
}
