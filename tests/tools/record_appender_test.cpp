// qrkdb's appends of many records at once (tools/record_appender.h): all of them or none,
// with a failure at every write, sync and lock in turn, and beside another station that
// reads the count or wants to append.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "record/memo_text.h"
#include "record/record.h"
#include "record/record_store.h"
#include "storage/append_run.h"
#include "storage/byte_order.h"
#include "storage/dbase_format.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/data_set_names.h"
#include "tests/support/faulty_file_system.h"
#include "tools/data_set.h"
#include "tools/record_appender.h"

using tools::AppendOutcome;
using tools::AppendRecords;
using tools::AppendStop;
using tools::CheckDataSet;
using tools::DumpDataSet;
using tools::DumpEntry;
using tools::FillDataSet;
using tools::InitDataSet;
using tools::NewRecord;
using tools::ReadMemoOfRecord;
using tools::RowStep;

namespace {

using storage::FileOp;
using storage::RecordNo;
using storage::Status;

constexpr RecordNo Before = 3;  // records in the data set before the import
constexpr RecordNo Rows = 20;   // rows of the import

// Memos of one to three blocks, so that the import's memos are of different sizes.
std::string MemoOfRow(RecordNo i) {
  return "row " + std::to_string(i) + "\r\n" +
         std::string(static_cast<std::size_t>(i % 3) * 500, 'm');
}

// A data set with Before records, its files' bytes kept.
struct DataSet {
  TempDir dir;
  std::string table;
  std::string memo;

  DataSet() {
    storage::FaultyFileSystem files;
    std::string message;
    EXPECT_EQ(InitDataSet(files, dir.path, message), Status::Ok) << message;
    EXPECT_EQ(FillDataSet(files, dir.path, 1, Before, 300), Status::Ok);
    table = ReadFileBytes(dir / Dbf);
    memo = ReadFileBytes(dir / Dbt);
  }
  void Restore() const {
    WriteFileBytes(dir / Dbf, table);
    WriteFileBytes(dir / Dbt, memo);
  }
  RecordNo CountOnDisk() const {
    const std::string bytes = ReadFileBytes(dir / Dbf);
    return static_cast<RecordNo>(
        storage::GetLe32(reinterpret_cast<const uint8_t*>(bytes.data()) + 4));
  }
};

// A station's table and memo file on the data set, both shared, through a file system of
// its own (as each program has).
struct Station {
  storage::FaultyFileSystem files;
  std::optional<storage::Table> table;
  std::optional<storage::MemoFile> memo;

  explicit Station(const DataSet& data) {
    storage::Result<storage::Table> t =
        storage::Table::Open(files, data.dir / Dbf, storage::Sharing::Shared);
    storage::Result<storage::MemoFile> m =
        storage::MemoFile::Open(files, data.dir / Dbt, storage::Sharing::Shared);
    EXPECT_TRUE(t.ok() && m.ok());
    if (t) table.emplace(std::move(*t));
    if (m) memo.emplace(std::move(*m));
  }
  void Close() {
    EXPECT_EQ(table->Close(), Status::Ok);
    EXPECT_EQ(memo->Close(), Status::Ok);
  }
};

// The import of Rows rows into the data set through files; stop as given.
AppendOutcome Import(
    storage::FileSystem& files, const TempDir& dir,
    const std::function<int()>& stop = [] { return 0; }) {
  storage::Result<storage::Table> table =
      storage::Table::Open(files, dir / Dbf, storage::Sharing::Shared);
  storage::Result<storage::MemoFile> memo =
      storage::MemoFile::Open(files, dir / Dbt, storage::Sharing::Shared);
  if (!table || !memo) {
    ADD_FAILURE() << "the files do not open";
    return {.stop = AppendStop::Table};
  }
  RecordNo row = 0;
  const AppendOutcome outcome = AppendRecords(
      files, *table, *memo,
      [&](NewRecord& record, RecordNo) {
        if (row == Rows) return RowStep::End;
        ++row;
        record = NewRecord::Of("IMPORTED " + std::to_string(row), MemoOfRow(row));
        return RowStep::Row;
      },
      stop);
  static_cast<void>(table->Close());
  static_cast<void>(memo->Close());
  return outcome;
}

// The data set holds its Before records and the Rows imported ones, each with its memo.
void ExpectAllImported(storage::FileSystem& files, const TempDir& dir) {
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckDataSet(files, dir / Dbf, dir / Dbt, problems)) << problems.front();
  for (RecordNo i = 1; i <= Rows; ++i) {
    std::string text;
    ASSERT_EQ(ReadMemoOfRecord(files, dir / Dbf, dir / Dbt, Before + i, text), Status::Ok);
    EXPECT_EQ(text, MemoOfRow(i));
  }
}

TEST(AppendRecords, AllOrNoneWithAFailureAtEveryWriteSyncAndLock) {
  const DataSet data;
  for (const FileOp op : {FileOp::Write, FileOp::Sync, FileOp::Lock}) {
    for (const storage::FaultAction action :
         {storage::FaultAction::Fail, storage::FaultAction::FailFromThenOn}) {
      int calls = 0;
      for (int nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << "op " << static_cast<int>(op) << " action "
                                        << static_cast<int>(action) << " call " << nth);
        data.Restore();
        storage::FaultyFileSystem files;
        files.ArmFault(op, nth, action, Status::ShortWrite);
        const AppendOutcome outcome = Import(files, data.dir);
        calls = files.Calls(op);
        files.ClearFaults();
        if (outcome.stop == AppendStop::Done) {
          EXPECT_EQ(data.CountOnDisk(), Before + Rows);
          ExpectAllImported(files, data.dir);
          break;
        }
        // Nothing appended: the count is the old one. A single failure leaves both files as
        // they were, byte for byte; failures from then on may leave what a cut leaves (the
        // records an uncounted tail, the memos unnamed), which the next append cuts.
        EXPECT_EQ(data.CountOnDisk(), Before);
        if (action == storage::FaultAction::Fail) {
          EXPECT_EQ(ReadFileBytes(data.dir / Dbf), data.table);
          EXPECT_EQ(ReadFileBytes(data.dir / Dbt), data.memo);
        }
        storage::Result<storage::Table> table =
            storage::Table::Open(files, data.dir / Dbf, storage::Sharing::Shared);
        ASSERT_TRUE(table.ok());
        EXPECT_EQ(table->CutUncountedTail(), Status::Ok);
        EXPECT_EQ(table->Close(), Status::Ok);
        std::vector<std::string> problems;
        EXPECT_TRUE(CheckDataSet(files, data.dir / Dbf, data.dir / Dbt, problems))
            << problems.front();
        ASSERT_LT(nth, 1000);
      }
      EXPECT_GT(calls, 0);
    }
  }
}

TEST(AppendRecords, AStopBeforeTheCountAppendsNothing) {
  const DataSet data;
  for (int at = 1; at <= static_cast<int>(Rows) + 1; ++at) {
    SCOPED_TRACE(at);
    data.Restore();
    storage::FaultyFileSystem files;
    int asked = 0;
    const AppendOutcome outcome = Import(files, data.dir, [&] { return ++asked == at ? 15 : 0; });
    EXPECT_EQ(outcome.stop, AppendStop::Stopped);
    EXPECT_EQ(outcome.signal, 15);
    EXPECT_EQ(ReadFileBytes(data.dir / Dbf), data.table);
    EXPECT_EQ(ReadFileBytes(data.dir / Dbt), data.memo);
  }
}

// Another station beside an import: its append waits for the count, and comes after the
// imported records; its edit, its reads and its count go on meanwhile.
TEST(AppendRecords, AnotherStationsAppendWaitsItsEditGoesOn) {
  const DataSet data;
  // Each station its own file system, as each program has.
  storage::FaultyFileSystem files, other, editing;
  storage::Result<storage::Table> table =
      storage::Table::Open(files, data.dir / Dbf, storage::Sharing::Shared);
  storage::Result<storage::MemoFile> memo =
      storage::MemoFile::Open(files, data.dir / Dbt, storage::Sharing::Shared);
  storage::Result<storage::Table> otherTable =
      storage::Table::Open(other, data.dir / Dbf, storage::Sharing::Shared);
  storage::Result<storage::MemoFile> otherMemo =
      storage::MemoFile::Open(other, data.dir / Dbt, storage::Sharing::Shared);
  storage::Result<storage::Table> editTable =
      storage::Table::Open(editing, data.dir / Dbf, storage::Sharing::Shared);
  storage::Result<storage::MemoFile> editMemo =
      storage::MemoFile::Open(editing, data.dir / Dbt, storage::Sharing::Shared);
  ASSERT_TRUE(table.ok() && memo.ok() && otherTable.ok() && otherMemo.ok() && editTable.ok() &&
              editMemo.ok());
  std::atomic<bool> appended{false};
  std::future<record::AppendResult> append;
  RecordNo row = 0;
  const AppendOutcome outcome = AppendRecords(
      files, *table, *memo,
      [&](NewRecord& record, RecordNo) {
        if (row == Rows) return RowStep::End;
        ++row;
        if (row == 5) {
          append = std::async(std::launch::async, [&] {
            record::MemoBuffer text{};
            text[0] = storage::EndByte;
            record::AppendResult result =
                record::AppendNewRecord(*otherTable, *otherMemo, "OTHER STATION", text);
            appended = true;
            return result;
          });
        }
        if (row == 10) {
          // The edit and the reads of a record do not wait for the import.
          std::future<record::SaveResult> edit = std::async(std::launch::async, [&] {
            const storage::Result<record::Record> shown = record::ReadRecord(*editTable, 1);
            record::MemoBuffer text{};
            text[0] = storage::EndByte;
            const record::SaveResult saved =
                record::SaveEditedRecord(*editTable, *editMemo, *shown, "EDITED", text);
            EXPECT_EQ(editTable->RefreshRecordCount(), Status::Ok);  // as each screen does
            EXPECT_EQ(editTable->Count(), Before);
            return saved;
          });
          EXPECT_EQ(edit.wait_for(std::chrono::seconds(10)), std::future_status::ready);
          EXPECT_EQ(edit.get().outcome, record::SaveOutcome::Saved);
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          EXPECT_FALSE(appended);  // it waits for the count
        }
        record = NewRecord::Of("IMPORTED " + std::to_string(row), MemoOfRow(row));
        return RowStep::Row;
      },
      [] { return 0; });
  ASSERT_EQ(outcome.stop, AppendStop::Done);
  const record::AppendResult theirs = append.get();
  ASSERT_TRUE(theirs.number.ok());
  EXPECT_EQ(*theirs.number, Before + Rows + 1);
  EXPECT_EQ(table->Close(), Status::Ok);
  EXPECT_EQ(memo->Close(), Status::Ok);
  EXPECT_EQ(otherTable->Close(), Status::Ok);
  EXPECT_EQ(otherMemo->Close(), Status::Ok);
  EXPECT_EQ(editTable->Close(), Status::Ok);
  EXPECT_EQ(editMemo->Close(), Status::Ok);
  ExpectAllImported(files, data.dir);
  std::vector<DumpEntry> entries;
  ASSERT_EQ(DumpDataSet(files, data.dir / Dbf, data.dir / Dbt, entries), Status::Ok);
  ASSERT_EQ(entries.size(), Before + Rows + 1);
  EXPECT_EQ(entries.front().model, "EDITED");
  EXPECT_EQ(entries.back().model, "OTHER STATION");
}

// In a run block 0 stays as it was until the count (one journal entry moves it past the
// run's memos with the count): another station's memo appended between two rows goes
// after the run's memos all the same, as every append goes after the last block the file
// holds, and the run's next memo after it. Memos of 511 bytes fill their block to its last
// byte (the dBASE rule gives them two blocks): the run's next still goes where block 0
// would have named. At the end every memo is whole and block 0 past the last one; an
// abandoned run gives its memos back only while nobody's came after them.
TEST(AppendRecords, AnotherStationsMemoBetweenTheRowsGoesAfterTheRuns) {
  for (const bool abandoned : {false, true}) {
    SCOPED_TRACE(abandoned ? "abandoned" : "counted");
    const DataSet data;
    Station importing(data), other(data);
    const std::string full(511, 'f');  // with its end byte, one block to the last byte
    std::vector<std::string> theirs;   // the other station's memos, by block
    std::vector<int64_t> theirBlocks;
    RecordNo row = 0;
    const AppendOutcome outcome = AppendRecords(
        importing.files, *importing.table, *importing.memo,
        [&](NewRecord& record, RecordNo) {
          if (row == Rows) return abandoned ? RowStep::Refused : RowStep::End;
          ++row;
          if (row % 4 == 0) {
            // The other station's edit of record 1: its memo at fresh blocks.
            const std::string text = "theirs " + std::to_string(row) + "\r\n";
            const storage::Result<record::Record> shown = record::ReadRecord(*other.table, 1);
            record::MemoBuffer buffer{};
            std::copy(text.begin(), text.end(), buffer.begin());
            EXPECT_EQ(record::SaveEditedRecord(*other.table, *other.memo, *shown, "EDITED", buffer)
                          .outcome,
                      record::SaveOutcome::Saved);
            const storage::Result<record::Record> saved = record::ReadRecord(*other.table, 1);
            int64_t block = 0;
            EXPECT_TRUE(storage::ParseBlockText(saved->MemoBlock(), block));
            theirs.push_back(text);
            theirBlocks.push_back(block);
          }
          record = NewRecord::Of("IMPORTED " + std::to_string(row),
                                 row % 2 == 0 ? full : MemoOfRow(row));
          return RowStep::Row;
        },
        [] { return 0; });
    ASSERT_EQ(outcome.stop, abandoned ? AppendStop::Refused : AppendStop::Done);
    importing.Close();
    other.Close();
    storage::FileSystem& files = importing.files;
    // The other station's memos are whole wherever they went (the last one is record 1's).
    const std::string bytes = ReadFileBytes(data.dir / Dbt);
    for (std::size_t i = 0; i < theirs.size(); ++i) {
      SCOPED_TRACE(theirs[i]);
      const std::size_t at = static_cast<std::size_t>(theirBlocks[i]) * storage::MemoBlockSize;
      ASSERT_LE(at + theirs[i].size() + 1, bytes.size());
      EXPECT_EQ(bytes.substr(at, theirs[i].size() + 1), theirs[i] + "\x1a");
    }
    std::vector<std::string> problems;
    EXPECT_TRUE(CheckDataSet(files, data.dir / Dbf, data.dir / Dbt, problems))
        << (problems.empty() ? "" : problems.front());
    std::vector<DumpEntry> entries;
    ASSERT_EQ(DumpDataSet(files, data.dir / Dbf, data.dir / Dbt, entries), Status::Ok);
    ASSERT_EQ(entries.size(), abandoned ? Before : Before + Rows);
    int64_t last = 0;  // the block after the last memo
    for (const DumpEntry& e : entries) {
      int64_t block = 0;
      ASSERT_TRUE(storage::ParseBlockText(e.block, block));
      last = std::max(last,
                      block + storage::AppendedBlocks(static_cast<std::size_t>(e.memoLength) + 1));
    }
    const uint32_t nextFree = storage::GetLe32(reinterpret_cast<const uint8_t*>(bytes.data()));
    EXPECT_GE(static_cast<int64_t>(nextFree), last);
    if (!abandoned) {
      for (RecordNo i = 1; i <= Rows; ++i) {
        std::string text;
        ASSERT_EQ(ReadMemoOfRecord(files, data.dir / Dbf, data.dir / Dbt, Before + i, text),
                  Status::Ok);
        EXPECT_EQ(text, i % 2 == 0 ? full : MemoOfRow(i));
      }
    }
  }
}

// A row that cannot be had for want of memory is a failure like any other.
TEST(AppendRecords, NotEnoughMemoryForARowAppendsNothing) {
  const DataSet data;
  storage::FaultyFileSystem files;
  storage::Result<storage::Table> table =
      storage::Table::Open(files, data.dir / Dbf, storage::Sharing::Shared);
  storage::Result<storage::MemoFile> memo =
      storage::MemoFile::Open(files, data.dir / Dbt, storage::Sharing::Shared);
  ASSERT_TRUE(table.ok() && memo.ok());
  RecordNo row = 0;
  const AppendOutcome outcome = AppendRecords(
      files, *table, *memo,
      [&](NewRecord& record, RecordNo) {
        if (++row == Rows) throw std::bad_alloc();
        record = NewRecord::Of("ROW", MemoOfRow(row));
        return RowStep::Row;
      },
      [] { return 0; });
  EXPECT_EQ(outcome.stop, AppendStop::Table);
  EXPECT_EQ(outcome.status, Status::InsufficientMemory);
  EXPECT_FALSE(table->HoldsHeaderLock());
  EXPECT_EQ(table->Close(), Status::Ok);
  EXPECT_EQ(memo->Close(), Status::Ok);
  EXPECT_EQ(ReadFileBytes(data.dir / Dbf), data.table);
  EXPECT_EQ(ReadFileBytes(data.dir / Dbt), data.memo);
}

// While a run stands past the count, another station reads the count beside it but cannot
// take the header lock to append; once the run is counted it can.
TEST(AppendRun, OtherStationsReadTheCountButDoNotAppendMeanwhile) {
  const DataSet data;
  storage::FaultyFileSystem files, other;
  storage::Result<storage::Table> table =
      storage::Table::Open(files, data.dir / Dbf, storage::Sharing::Shared);
  storage::Result<storage::Table> second =
      storage::Table::Open(other, data.dir / Dbf, storage::Sharing::Shared);
  ASSERT_TRUE(table.ok() && second.ok());
  {
    storage::AppendRun run(*table);
    ASSERT_TRUE(run);
    EXPECT_EQ(run.First(), Before + 1);
    const Bytes record(83, ' ');
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(run.Add(record), Status::Ok);  // past a batch
    EXPECT_EQ(second->RefreshRecordCount(), Status::Ok);
    EXPECT_EQ(second->Count(), Before);
    EXPECT_EQ(second->LockHeader(storage::LockMode::NoWait), Status::LockRefused);
    EXPECT_EQ(second->LockHeader(storage::LockMode::NoWait, storage::LockKind::Shared), Status::Ok);
    EXPECT_EQ(second->LockHeader(storage::LockMode::Release), Status::Ok);
    ASSERT_EQ(run.Commit(), Status::Ok);
  }
  EXPECT_FALSE(table->HoldsHeaderLock());
  EXPECT_EQ(second->RefreshRecordCount(), Status::Ok);
  EXPECT_EQ(second->Count(), Before + 1000);
  EXPECT_EQ(second->LockHeader(storage::LockMode::NoWait), Status::Ok);
  EXPECT_EQ(second->LockHeader(storage::LockMode::Release), Status::Ok);
  EXPECT_EQ(ReadFileBytes(data.dir / Dbf).size(), 97u + (Before + 1000) * 83 + 1);
}

// A run that ends without its count leaves the table as it was, the tail an append left
// included.
TEST(AppendRun, AnAbandonedRunPutsTheTailBack) {
  const DataSet data;
  storage::FaultyFileSystem files;
  std::string withTail = data.table + std::string(4, '\x1a');
  WriteFileBytes(data.dir / Dbf, withTail);
  storage::Result<storage::Table> table =
      storage::Table::Open(files, data.dir / Dbf, storage::Sharing::Shared);
  ASSERT_TRUE(table.ok());
  {
    storage::AppendRun run(*table);
    const Bytes record(83, ' ');
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(run.Add(record), Status::Ok);
  }
  EXPECT_EQ(table->Count(), Before);
  EXPECT_FALSE(table->HoldsHeaderLock());
  EXPECT_EQ(ReadFileBytes(data.dir / Dbf), withTail);
}

}  // namespace
