// Saves cut by a power loss at every moment (the model of tests/support/power_cut.h): an
// append of a record with its memo, and an edit that stores a new memo and then the
// record naming it, both as the programs make them through the engines. After the
// start-up mend of the tail, every state the disk may hold is a data set that opens,
// passes the check, and holds the records as they were before the save or with the save
// done; once the save returned, only the latter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/data_set_files.h"
#include "storage/locks.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/power_cut.h"
#include "tools/data_set.h"

namespace {

using storage::MemoFile;
using storage::RecordNo;
using storage::Sharing;
using storage::Status;
using storage::Table;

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

// Every record of the data set in dir with its memo.
std::vector<Rec> Records(storage::FileSystem& files, const std::string& dir) {
  const std::string dbf = DataSetPath(dir, storage::DataTableName);
  const std::string dbt = DataSetPath(dir, storage::DataMemoName);
  std::vector<DumpEntry> entries;
  EXPECT_EQ(DumpDataSet(files, dbf, dbt, entries), Status::Ok);
  std::vector<Rec> records;
  for (const DumpEntry& e : entries) {
    Rec r{e.flag, e.model, ""};
    EXPECT_EQ(ReadMemoOfRecord(files, dbf, dbt, e.number, r.memo), Status::Ok);
    records.push_back(r);
  }
  return records;
}

class PowerCutSave : public testing::Test {
 protected:
  void SetUp() override {
    std::string message;
    ASSERT_EQ(InitDataSet(files, dir.path, message), Status::Ok) << message;
    Open();
    for (int i = 1; i <= 3; ++i) {
      ASSERT_TRUE(AppendRecordWithMemo(*table, *memo, "MODEL " + std::to_string(i),
                                       Text(300 * static_cast<size_t>(i), 'a'))
                      .ok());
    }
    Close();
    before = Records(files, dir.path);
    ASSERT_EQ(before.size(), 3u);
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
  std::string Dbf() const { return DataSetPath(dir.path, storage::DataTableName); }
  std::string Dbt() const { return DataSetPath(dir.path, storage::DataMemoName); }

  // Records the save (and the close after it), then checks every state a power cut
  // during them may leave against the records before and after the save.
  void CutEverywhere(const std::function<void()>& save, const std::vector<Rec>& after) {
    Open();
    const DirectorySnapshot snapshot = TakeSnapshot(dir.path);
    storage::FileRecorder recorder;
    files.Record(&recorder);
    save();
    std::vector<storage::RecordedOp> ops = recorder.Take();
    const std::size_t acknowledged = ops.size();
    Close();
    files.Record(nullptr);
    for (storage::RecordedOp& op : recorder.Take()) ops.push_back(std::move(op));
    ASSERT_EQ(Records(files, dir.path), after);

    TempDir scratch;
    storage::FileSystem checks;
    const storage::DeferredSaveSyncs deferred(checks);
    std::size_t saved = 0, unsaved = 0;
    const ReplayResult replay = ForEachCutState(snapshot, ops, [&](const CutState& state) {
      SCOPED_TRACE(state.how);
      WriteCutState(state, scratch.path);
      {
        storage::Result<Table> t =
            Table::Open(checks, DataSetPath(scratch.path, storage::DataTableName), Sharing::Shared);
        EXPECT_TRUE(t.ok()) << StatusCode(t.status());
        if (!t) return false;
        EXPECT_EQ(t->CutUncountedTail(), Status::Ok);
        EXPECT_EQ(t->Close(), Status::Ok);
      }
      std::vector<std::string> problems;
      EXPECT_TRUE(CheckDataSet(checks, DataSetPath(scratch.path, storage::DataTableName),
                               DataSetPath(scratch.path, storage::DataMemoName), problems))
          << (problems.empty() ? "" : problems.front());
      const std::vector<Rec> records = Records(checks, scratch.path);
      EXPECT_TRUE(records == after || (records == before && state.cut < acknowledged));
      ++(records == after ? saved : unsaved);
      return !HasFailure();
    });
    EXPECT_EQ(replay.error, "");
    EXPECT_GT(saved, 0u);
    EXPECT_GT(unsaved, 0u);
  }

  void AppendNew() {
    ASSERT_TRUE(AppendRecordWithMemo(*table, *memo, "NEW", Text(1000, 'n')).ok());
  }

  // Record 2's memo becomes text and its model changes, as the edit saves them: the memo
  // first, then the record that names it.
  void EditSecond(const std::string& text) {
    std::vector<uint8_t> image(table->RecordLength());
    {
      storage::RecordLock lock(*table, 2);
      ASSERT_TRUE(lock);
      ASSERT_EQ(table->ReadRecord(2, image), Status::Ok);
    }
    const std::string oldBlock(table->GetField(storage::MemoFieldName, image)->text);
    std::vector<uint8_t> buffer(storage::MemoBufferSize, 0);
    std::copy(text.begin(), text.end(), buffer.begin());
    storage::Result<storage::BlockText> block = storage::Status::NoField;
    {
      storage::MemoLock lock(*memo);
      ASSERT_TRUE(lock);
      block = memo->RewriteText(oldBlock, buffer);
    }
    ASSERT_TRUE(block.ok());
    ASSERT_EQ(table->PutField(storage::ModelFieldName, image, "EDITED"), Status::Ok);
    ASSERT_EQ(table->PutField(storage::MemoFieldName, image, storage::BlockTextView(*block)),
              Status::Ok);
    storage::RecordLock lock(*table, 2);
    ASSERT_TRUE(lock);
    ASSERT_EQ(table->WriteRecord(2, image), Status::Ok);
  }

  TempDir dir;
  storage::FileSystem files;
  std::optional<Table> table;
  std::optional<MemoFile> memo;
  std::vector<Rec> before;
};

TEST_F(PowerCutSave, AppendWithItsMemo) {
  std::vector<Rec> after = before;
  after.push_back({' ', "NEW", Text(1000, 'n')});
  CutEverywhere([this] { AppendNew(); }, after);
}

// A memo that outgrows its blocks, and one that would fit them (the old text must stay
// whole until the record names the new one). Record 2 lies inside the table's first
// sector, so its write is whole or lost; a record across a sector boundary could be torn
// by the power loss, which no order of writes can prevent in this format.
TEST_F(PowerCutSave, EditOfTheMemo) {
  for (const size_t length : {1500, 580}) {
    SCOPED_TRACE(length);
    std::vector<Rec> after = before;
    after[1] = {' ', "EDITED", Text(length, 'e')};
    CutEverywhere([&] { EditSecond(Text(length, 'e')); }, after);
    before = after;
  }
}

}  // namespace
