// Saves cut by a power loss at every moment (the model of tests/support/power_cut.h),
// made by the product's own routines: AppendNewRecord (the enter function's save),
// SaveEditedRecord (the edit's), and the bulk appends of qrkdb import and fill
// (AppendRecords, FillDataSet). After the start-up's recovery (the journal's entry
// finished, storage/journal.h; then the mend of the tail), every state the disk may hold
// is a data set that opens, passes the check (no counted record without its bytes or its
// memo), and holds the records as they were before the save or with the save done; once
// the save returned, only the latter.
//
// Each is made once on a record inside the table's first 512-byte sector and once on a
// record across a sector boundary (record 12 of the application's table lies at bytes
// 1010-1092, across 1024). A write across a boundary can be torn by the power loss, and
// the edits' replays keep sectors in part as well (a record inside one sector torn too),
// so that before the recovery the record may be part old, part new. The journal holds the new
// record until the write is on the disk: the recovery makes it whole, and no state after it holds a
// record that mixes two versions. The test counts the states whose cut tore a write, so that it
// shows the tear was reached, and requires that none of them survives the recovery. Everything runs
// on an in-memory disk: each data set in a directory /setN, each cut's state in /cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "record/record.h"
#include "record/record_store.h"
#include "storage/data_set_files.h"
#include "storage/journal.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/power_cut.h"
#include "tools/data_set.h"
#include "tools/record_appender.h"

using tools::AppendOutcome;
using tools::AppendRecords;
using tools::AppendRecordWithMemo;
using tools::AppendStop;
using tools::CheckDataSet;
using tools::DataSetPath;
using tools::DumpDataSet;
using tools::DumpEntry;
using tools::FillDataSet;
using tools::GeneratedMemo;
using tools::GeneratedModel;
using tools::InitDataSet;
using tools::NewRecord;
using tools::ReadMemoOfRecord;
using tools::RowStep;

namespace {

using storage::MemoFile;
using storage::RecordNo;
using storage::Sharing;
using storage::Status;
using storage::Table;

// The first record that lies across a sector boundary (bytes 1010-1092).
constexpr RecordNo AcrossASector = 12;

struct Rec {
  char flag;
  std::string model;
  std::string memo;
  friend bool operator==(const Rec&, const Rec&) = default;
};

std::string Text(size_t length, char fill) {
  std::string t;
  while (t.size() < length) t += std::string(60, fill) + "\r\n";
  t.resize(length);
  return t;
}

std::string InDir(const std::string& dir, std::string_view name) { return DataSetPath(dir, name); }

// Every record of the data set in dir with its memo; each counted record's memo must read.
std::vector<Rec> Records(storage::FileSystem& files, const std::string& dir) {
  const std::string dbf = InDir(dir, storage::DataTableName);
  const std::string dbt = InDir(dir, storage::DataMemoName);
  std::vector<DumpEntry> entries;
  EXPECT_EQ(DumpDataSet(files, dbf, dbt, entries), Status::Ok);
  std::vector<Rec> records;
  for (const DumpEntry& e : entries) {
    Rec r{e.flag, e.model, ""};
    EXPECT_EQ(ReadMemoOfRecord(files, dbf, dbt, e.number, r.memo), Status::Ok)
        << "record " << e.number << " is counted without its memo";
    records.push_back(r);
  }
  return records;
}

// The operation a state's cut tore ("; write N torn" in its description); none otherwise.
std::size_t TornWrite(const std::string& how) {
  const std::size_t at = how.find("; write ");
  if (at == std::string::npos || how.find(" torn", at) == std::string::npos) return SIZE_MAX;
  return std::stoul(how.substr(at + 8));
}

class PowerCutSaves : public testing::Test {
 protected:
  // A new data set with count records, written before the run, in a directory of its own.
  void Make(RecordNo count) {
    set = "/set" + std::to_string(++sets);
    ASSERT_EQ(disk.MakeDirectory(set), Status::Ok);
    std::string message;
    ASSERT_EQ(InitDataSet(files, set, message), Status::Ok) << message;
    Open();
    for (RecordNo i = 1; i <= count; ++i) {
      ASSERT_TRUE(AppendRecordWithMemo(*table, *memo, "MODEL " + std::to_string(i),
                                       Text(150 * static_cast<size_t>(i % 5 + 1), 'a'))
                      .ok());
    }
    Close();
    before = Records(files, set);
    ASSERT_EQ(before.size(), count);
  }
  void Open() {
    storage::Result<Table> t = Table::Open(files, Dbf(), Sharing::Shared);
    ASSERT_TRUE(t.ok());
    table.emplace(std::move(*t));
    storage::Result<MemoFile> m = MemoFile::Open(files, Dbt(), Sharing::Shared);
    ASSERT_TRUE(m.ok());
    memo.emplace(std::move(*m));
  }
  void Close() {
    EXPECT_EQ(memo->Close(), Status::Ok);
    EXPECT_EQ(table->Close(), Status::Ok);
    memo.reset();
    table.reset();
  }
  std::string Dbf() const { return InDir(set, storage::DataTableName); }
  std::string Dbt() const { return InDir(set, storage::DataMemoName); }

  // Records the save (and the close after it), then checks every state a power cut
  // during them may leave, after the start-up's recovery, against the records before and
  // after the save. The number of states whose cut tore the write of record n (0: none
  // is looked for).
  std::size_t CutEverywhere(const std::function<void()>& save, const std::vector<Rec>& after,
                            const CutModel& model = {}, RecordNo n = 0) {
    Open();
    const DirectorySnapshot snapshot = TakeSnapshot(disk, set);
    storage::FileRecorder recorder;
    files.Record(&recorder);
    save();
    std::vector<storage::RecordedOp> ops = recorder.Take();
    const std::size_t acknowledged = ops.size();
    Close();
    files.Record(nullptr);
    for (storage::RecordedOp& op : recorder.Take()) ops.push_back(std::move(op));
    EXPECT_EQ(Records(files, set), after);
    // The writes of record n's bytes: their tears are the ones counted.
    std::set<std::size_t> recordWrites;
    const uint64_t at =
        storage::QrkHeaderLength + uint64_t{n > 0 ? n - 1 : 0} * storage::QrkRecordLength;
    for (std::size_t i = 0; i < ops.size() && n > 0; ++i) {
      if (ops[i].kind == storage::RecordedKind::Write && ops[i].offset == at &&
          ops[i].bytes.size() == storage::QrkRecordLength) {
        recordWrites.insert(i);
      }
    }

    const std::string scratch = "/cut";
    if (disk.IdentityOf(scratch) == storage::FileId{}) {
      EXPECT_EQ(disk.MakeDirectory(scratch), Status::Ok);
    }
    storage::MemoryFileSystem checks(disk);
    const storage::DeferredSaveSyncs deferred(checks);
    std::size_t saved = 0, unsaved = 0, torn = 0;
    const ReplayResult replay = ForEachCutState(
        snapshot, ops,
        [&](const CutState& state) {
          SCOPED_TRACE(state.how);
          WriteCutState(state, disk, scratch);
          if (recordWrites.count(TornWrite(state.how)) > 0) ++torn;
          const std::string dbf = InDir(scratch, storage::DataTableName);
          {
            // What qrk's start-up does before it reads the files: the journal's entry
            // finished, then the tail of a cut-off append cut.
            const storage::Result<storage::JournalState> recovered =
                storage::RecoverJournal(checks, dbf);
            EXPECT_TRUE(recovered.ok()) << StatusCode(recovered.status());
            storage::Result<Table> t = Table::Open(checks, dbf, Sharing::Shared);
            EXPECT_TRUE(t.ok()) << StatusCode(t.status());
            if (!t) return false;
            EXPECT_EQ(t->CutUncountedTail(), Status::Ok);
            EXPECT_EQ(t->Close(), Status::Ok);
          }
          std::vector<std::string> problems;
          EXPECT_TRUE(CheckDataSet(checks, dbf, InDir(scratch, storage::DataMemoName), problems))
              << (problems.empty() ? "" : problems.front());
          const std::vector<Rec> records = Records(checks, scratch);
          const bool done = records == after;
          // No record mixes two versions: the data set is as before or as after.
          EXPECT_TRUE(done || (records == before && state.cut < acknowledged))
              << "cut " << state.cut << " of " << ops.size() << " (the save returned after "
              << acknowledged << ")";
          ++(done ? saved : unsaved);
          return !HasFailure();
        },
        model);
    EXPECT_EQ(replay.error, "");
    EXPECT_GT(saved, 0u);
    EXPECT_GT(unsaved, 0u);
    std::cout << "[ replay   ] " << ops.size() << " operations, " << replay.states
              << " states: " << saved << " saved, " << unsaved << " as before";
    if (n > 0) std::cout << "; " << torn << " with record " << n << " torn before the recovery";
    std::cout << "\n";
    return torn;
  }

  // The enter function's save: AppendNewRecord.
  void AppendNew(const std::string& model, const std::string& text) {
    std::vector<uint8_t> buffer(storage::MemoBufferSize, 0);
    std::copy(text.begin(), text.end(), buffer.begin());
    ASSERT_TRUE(record::AppendNewRecord(*table, *memo, model, buffer).number.ok());
  }

  // The edit's save of record n: SaveEditedRecord on the record as read and shown.
  void Edit(RecordNo n, const std::string& model, const std::string& text) {
    storage::Result<record::Record> shown = record::ReadRecord(*table, n);
    ASSERT_TRUE(shown.ok());
    std::vector<uint8_t> buffer(storage::MemoBufferSize, 0);
    std::copy(text.begin(), text.end(), buffer.begin());
    ASSERT_EQ(record::SaveEditedRecord(*table, *memo, *shown, model, buffer).outcome,
              record::SaveOutcome::Saved);
  }

  storage::MemoryDisk disk;
  storage::MemoryFileSystem memory{disk};
  std::string set;  // the data set's directory
  int sets = 0;
  storage::FaultyFileSystem files{memory};
  std::optional<Table> table;
  std::optional<MemoFile> memo;
  std::vector<Rec> before;
};

TEST_F(PowerCutSaves, AppendWithItsMemo) {
  // Record 4 inside the first sector; record 12 across 1024.
  for (const RecordNo count : {RecordNo{3}, AcrossASector - 1}) {
    SCOPED_TRACE(count + 1);
    Make(count);
    std::vector<Rec> after = before;
    after.push_back({' ', "NEW", Text(1000, 'n')});
    // The count and the next free block lie in one sector each: kept in part, their first
    // byte or first five bytes new.
    static_cast<void>(CutEverywhere([this] { AppendNew("NEW", Text(1000, 'n')); }, after,
                                    {.partialSectorBytes = {1, 5}}));
  }
}

// A memo that outgrows its blocks, and one that would fit them (the old text must stay
// whole until the record names the new one), on record 2 (inside the first sector) and on
// record 12 (across 1024); and an edit of the model alone (the record is all that is
// written). The record's write is torn in some states (inside its sector, and across the
// boundary), and the recovery makes every one of them whole.
TEST_F(PowerCutSaves, EditOfTheMemo) {
  for (const RecordNo n : {RecordNo{2}, AcrossASector}) {
    SCOPED_TRACE(n);
    Make(AcrossASector);
    std::size_t torn = 0;
    for (const size_t length : std::initializer_list<size_t>{1500, 580, 0}) {
      SCOPED_TRACE(length);
      std::vector<Rec> after = before;
      const std::string text = length == 0 ? before[n - 1].memo : Text(length, 'e');
      after[n - 1] = {' ', "EDITED " + std::to_string(length) + " BY THE OTHER HALF", text};
      // A sector may be kept in part too: the first byte of the record's part in it, or
      // the first 13 (the model across the boundary, its first bytes in the next sector).
      torn += CutEverywhere([&] { Edit(n, after[n - 1].model, text); }, after,
                            {.partialSectorBytes = {1, 13}}, n);
      before = after;
    }
    EXPECT_GT(torn, 0u);
  }
}

// qrkdb import and fill (AppendRecords, FillDataSet): many records appended with the
// saves' syncs deferred and the count written once at the end. A cut at any step leaves no counted
// record without its memo: the table as it was, or with every record. Dozens of writes wait for
// each sync here, so the pending ones are kept as every prefix and every set that lacks one.
TEST_F(PowerCutSaves, BulkAppends) {
  const CutModel bulk{.subsetLimit = 1, .partialSectorBytes = {1, 5}};
  const struct {
    const char* what;
    RecordNo count;  // records before
  } cases[] = {{"inside the first sector", 2}, {"across sector boundaries", AcrossASector - 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Make(c.count);
    std::vector<Rec> after = before;
    for (int i = 1; i <= 4; ++i) {
      after.push_back({' ', "ROW " + std::to_string(i), Text(200 * static_cast<size_t>(i), 'r')});
    }
    CutEverywhere(
        [&] {
          // The import's rows, one at a time, as qrkdb import hands them on.
          std::size_t row = before.size();
          const AppendOutcome outcome = AppendRecords(
              files, *table, *memo,
              [&](NewRecord& record, RecordNo) {
                if (row == after.size()) return RowStep::End;
                record = NewRecord::Of(after[row].model, after[row].memo);
                ++row;
                return RowStep::Row;
              },
              [] { return 0; });
          ASSERT_EQ(outcome.stop, AppendStop::Done);
        },
        after, bulk);
  }
  // fill: FillDataSet opens the files itself.
  Make(AcrossASector - 2);
  std::vector<Rec> after = before;
  for (int32_t i = 1; i <= 3; ++i) {
    after.push_back({' ', GeneratedModel(i), GeneratedMemo(i, 300)});
  }
  CutEverywhere(
      [&] {
        Close();  // the fill opens its own
        ASSERT_EQ(FillDataSet(files, set, 1, 3, 300), Status::Ok);
        Open();
      },
      after, bulk);
}

}  // namespace
