// The journal of the in-place writes (storage/journal.h) tried at every byte a power cut
// can stop a write at: the states a cut leaves are built from what the file layer
// recorded of a write (tests/support/power_cut.h's snapshot), the in-place write kept in
// part at each byte in turn, and the recovery must leave the new bytes; an entry that no
// longer fits its files, or that was itself torn, must change nothing; a writer that died
// between its entry and its writes is finished by the next writer. On an in-memory disk:
// the data set in /set, each cut's state in /cut; the writer that dies is a child process
// on the system's files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/data_set_files.h"
#include "storage/journal.h"
#include "storage/locks.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/power_cut.h"
#include "tools/data_set.h"

using tools::AppendRecordWithMemo;
using tools::CheckDataSet;
using tools::DumpDataSet;
using tools::DumpEntry;
using tools::FillDataSet;
using tools::InitDataSet;
using tools::ReadMemoOfRecord;

namespace {

using storage::FileOp;
using storage::JournalState;
using storage::MemoFile;
using storage::RecordedKind;
using storage::RecordNo;
using storage::Sharing;
using storage::Status;
using storage::Table;

const std::string Dbf(storage::DataTableName);
const std::string Dbt(storage::DataMemoName);
const std::string Jnl(storage::DataJournalName);

// The first record of the application's table across a 512-byte sector (bytes 1010-1092).
constexpr RecordNo AcrossASector = 12;

std::string Text(std::size_t length, char fill) {
  std::string t;
  while (t.size() < length) t += std::string(60, fill) + "\r\n";
  t.resize(length);
  return t;
}

// Record n of table written with a new model (a write over bytes in use).
void EditModelOf(Table& table, RecordNo n, const std::string& model) {
  storage::RecordLock lock(table, n);
  std::vector<uint8_t> image(storage::QrkRecordLength);
  ASSERT_EQ(table.ReadRecord(n, image), Status::Ok);
  std::fill(image.begin() + 1, image.begin() + 73, ' ');
  std::copy(model.begin(), model.end(), image.begin() + 1);
  ASSERT_EQ(lock.Finish(table.WriteRecord(n, image)), Status::Ok);
}

class JournalTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(disk.MakeDirectory(Set), Status::Ok);
    ASSERT_EQ(disk.MakeDirectory(Cut), Status::Ok);
  }

  // A data set of count records, as qrkdb init and the appends make it.
  void Make(RecordNo count) {
    std::string message;
    ASSERT_EQ(InitDataSet(files, Set, message), Status::Ok) << message;
    Open();
    for (RecordNo i = 1; i <= count; ++i) {
      ASSERT_TRUE(
          AppendRecordWithMemo(*table, *memo, "MODEL " + std::to_string(i), Text(100 * i, 'm')));
    }
  }
  void Open() {
    storage::Result<Table> t = Table::Open(files, In(Set, Dbf), Sharing::Shared);
    ASSERT_TRUE(t.ok());
    table.emplace(std::move(*t));
    storage::Result<MemoFile> m = MemoFile::Open(files, In(Set, Dbt), Sharing::Shared);
    ASSERT_TRUE(m.ok());
    memo.emplace(std::move(*m));
  }
  void Close() {
    table.reset();
    memo.reset();
  }
  static std::string In(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
  }

  void EditModel(RecordNo n, const std::string& model) { EditModelOf(*table, n, model); }

  // What the files hold when the power fails after the journal's entry was synced and
  // before the in-place write of offset in file `name` reached the disk whole: the
  // operations recorded during save applied up to that write, which is returned with the
  // bytes it went over.
  struct CutWrite {
    std::map<std::string, std::string> files;  // the state without the write
    std::string name;
    uint64_t offset;
    std::string old, fresh;
  };
  CutWrite CutBefore(const std::function<void()>& save, const std::string& name, uint64_t offset) {
    const DirectorySnapshot before = TakeSnapshot(disk, Set);
    storage::FileRecorder recorder;
    files.Record(&recorder);
    save();
    files.Record(nullptr);
    const std::vector<storage::RecordedOp> ops = recorder.Take();
    std::map<storage::FileId, std::string> names;
    CutWrite cut{{}, name, offset, {}, {}};
    for (const DirectorySnapshot::Entry& e : before.files) {
      names[e.file] = e.name;
      cut.files[e.name] = e.bytes;
    }
    bool journalSynced = false;
    for (const storage::RecordedOp& op : ops) {
      const std::string& file = names[op.file];
      if (op.kind == RecordedKind::Sync && file == Jnl) journalSynced = true;
      if (op.kind == RecordedKind::Write && journalSynced && file == name && op.offset == offset) {
        const std::string& bytes = cut.files[file];
        cut.old = bytes.substr(offset, op.bytes.size());
        cut.fresh.assign(op.bytes.begin(), op.bytes.end());
        return cut;
      }
      std::string& bytes = cut.files[file];
      if (op.kind == RecordedKind::Write) {
        if (bytes.size() < op.offset + op.bytes.size()) bytes.resize(op.offset + op.bytes.size());
        std::copy(op.bytes.begin(), op.bytes.end(), bytes.begin() + static_cast<long>(op.offset));
      } else if (op.kind == RecordedKind::Truncate) {
        bytes.resize(op.offset);
      }
    }
    ADD_FAILURE() << "no in-place write of " << name << " at " << offset << " after the entry";
    return cut;
  }

  // The cut's files in /cut, the write kept as torn.
  void WriteState(const CutWrite& cut, const std::string& torn) {
    CutState state{0, cut.files, ""};
    state.files[cut.name].replace(cut.offset, torn.size(), torn);
    WriteCutState(state, disk, Cut);
  }
  std::string Bytes(const std::string& name, uint64_t offset, std::size_t length) const {
    return disk.Bytes(In(Cut, name)).value_or("").substr(offset, length);
  }
  std::string WholeFile(const std::string& dir, const std::string& name) const {
    return disk.Bytes(In(dir, name)).value_or("");
  }

  // Each way a cut can keep part of the write: the first k bytes new and the rest old,
  // and the other way round, for every k (a sector kept in part, or one of two sectors);
  // after the recovery, the new bytes and a sound data set.
  void ExpectEveryTearMadeWhole(const CutWrite& cut) {
    ASSERT_FALSE(cut.fresh.empty());
    ASSERT_NE(cut.old, cut.fresh);
    int replayed = 0, tears = 0;
    for (std::size_t k = 0; k <= cut.fresh.size(); ++k) {
      for (const bool newFirst : {true, false}) {
        SCOPED_TRACE(testing::Message() << k << (newFirst ? " new bytes first" : " old first"));
        const std::string torn = newFirst ? cut.fresh.substr(0, k) + cut.old.substr(k)
                                          : cut.old.substr(0, k) + cut.fresh.substr(k);
        WriteState(cut, torn);
        tears += torn != cut.fresh ? 1 : 0;
        storage::MemoryFileSystem recovery(disk);
        const storage::Result<JournalState> state = storage::RecoverJournal(recovery, In(Cut, Dbf));
        ASSERT_TRUE(state.ok()) << StatusCode(state.status());
        replayed += *state == JournalState::Pending ? 1 : 0;
        EXPECT_EQ(Bytes(cut.name, cut.offset, cut.fresh.size()), cut.fresh);
        std::vector<std::string> problems;
        EXPECT_TRUE(CheckDataSet(recovery, In(Cut, Dbf), In(Cut, Dbt), problems))
            << (problems.empty() ? "" : problems.front());
        // Recovered, the journal waits for nothing more.
        const storage::Result<JournalState> after = storage::LookAtJournal(recovery, In(Cut, Dbf));
        ASSERT_TRUE(after.ok());
        EXPECT_EQ(*after, JournalState::Empty);
        if (HasFailure()) return;
      }
    }
    // Only a cut that kept the new bytes left nothing to do.
    EXPECT_EQ(replayed, tears);
  }

  static constexpr const char* Set = "/set";
  static constexpr const char* Cut = "/cut";
  storage::MemoryDisk disk;
  storage::MemoryFileSystem memory{disk};
  storage::FaultyFileSystem files{memory};
  std::optional<Table> table;
  std::optional<MemoFile> memo;
};

const uint64_t RecordAt = storage::QrkHeaderLength + (AcrossASector - 1) * storage::QrkRecordLength;

// The three kinds of writes over bytes in use: a record (one across two sectors), the
// table's header with its count (an append), block 0 of the memo file (a memo's append).
TEST_F(JournalTest, EveryTornInPlaceWriteIsMadeWhole) {
  Make(AcrossASector);
  {
    SCOPED_TRACE("a record across a sector boundary");
    ExpectEveryTearMadeWhole(
        CutBefore([this] { EditModel(AcrossASector, "EDITED, ACROSS 1024"); }, Dbf, RecordAt));
  }
  {
    SCOPED_TRACE("the record count of an append");
    ExpectEveryTearMadeWhole(CutBefore(
        [&] { ASSERT_TRUE(AppendRecordWithMemo(*table, *memo, "APPENDED", "its memo\r\n")); }, Dbf,
        0));
  }
  {
    SCOPED_TRACE("the next free block of a memo's append");
    std::vector<uint8_t> buffer(storage::MemoBufferSize, 0);
    std::fill_n(buffer.begin(), 700, 'x');
    ExpectEveryTearMadeWhole(CutBefore(
        [&] {
          storage::MemoLock lock(*memo);
          ASSERT_TRUE(lock.Finish(memo->AppendText(buffer)).ok());
        },
        Dbt, 0));
  }
}

// An edit's save is its memo and its record in one entry: with the record torn and the
// memo's text and block 0 lost with it, the recovery brings the new memo back with the
// record that names it.
TEST_F(JournalTest, AnEditsMemoComesBackWithItsRecord) {
  Make(AcrossASector);
  const std::string text = Text(900, 'e');
  const std::string memoBefore = WholeFile(Set, Dbt);
  std::vector<uint8_t> image(storage::QrkRecordLength);
  std::vector<uint8_t> buffer(storage::MemoBufferSize, 0);
  std::copy(text.begin(), text.end(), buffer.begin());
  CutWrite cut = CutBefore(
      [&] {
        storage::RecordLock lock(*table, AcrossASector);
        ASSERT_EQ(table->ReadRecord(AcrossASector, image), Status::Ok);
        storage::MemoLock memoLock(*memo);
        storage::JournalBatch batch(*table->WritingJournal());
        const std::string shown(image.begin() + storage::MemoFieldOffset, image.end());
        const storage::Result<storage::BlockText> block = memo->RewriteText(shown, buffer, batch);
        ASSERT_TRUE(block.ok());
        std::copy(block->begin(), block->end(), image.begin() + storage::MemoFieldOffset);
        ASSERT_EQ(table->WriteRecord(AcrossASector, image, batch), Status::Ok);
        ASSERT_EQ(memoLock.Finish(batch.Commit()), Status::Ok);
        ASSERT_EQ(lock.Unlock(), Status::Ok);
      },
      Dbf, RecordAt);
  cut.files[Dbt] = memoBefore;
  WriteState(cut, cut.fresh.substr(0, 14) + cut.old.substr(14));
  storage::MemoryFileSystem recovery(disk);
  const storage::Result<JournalState> state = storage::RecoverJournal(recovery, In(Cut, Dbf));
  ASSERT_TRUE(state.ok());
  EXPECT_EQ(*state, JournalState::Pending);
  EXPECT_EQ(Bytes(Dbf, RecordAt, storage::QrkRecordLength), cut.fresh);
  std::string stored;
  EXPECT_EQ(ReadMemoOfRecord(recovery, In(Cut, Dbf), In(Cut, Dbt), AcrossASector, stored),
            Status::Ok);
  EXPECT_EQ(stored, text);
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckDataSet(recovery, In(Cut, Dbf), In(Cut, Dbt), problems))
      << (problems.empty() ? "" : problems.front());
}

// A record longer than the journal's first buffer (a table of another layout with records
// of 20,000 bytes: the entry holds twice that) is journaled all the same, the buffer grown,
// and a tear of it made whole by a recovery that starts with the first buffer.
TEST_F(JournalTest, ALongRecordIsJournaledWhole) {
  TableSpec spec;
  spec.fields = {{"MODEL", 'C', 72}};
  spec.recordLength = 20000;
  spec.records = {" " + std::string(19999, 'o')};
  disk.Put(In(Set, "QRK.DBF"), MakeTable(spec));
  storage::Result<Table> t = Table::Open(files, In(Set, "QRK.DBF"), Sharing::Shared);
  ASSERT_TRUE(t.ok());
  const std::string fresh = " " + std::string(19999, 'n');
  const CutWrite cut = CutBefore(
      [&] {
        storage::RecordLock lock(*t, 1);
        const std::vector<uint8_t> image(fresh.begin(), fresh.end());
        ASSERT_EQ(lock.Finish(t->WriteRecord(1, image)), Status::Ok);
      },
      "QRK.DBF", 32 + 32 + 1);  // record 1 after the header, one descriptor and 0x0D
  ASSERT_EQ(cut.fresh, fresh);
  WriteState(cut, fresh.substr(0, 700) + cut.old.substr(700));
  storage::MemoryFileSystem recovery(disk);
  const storage::Result<JournalState> state = storage::RecoverJournal(recovery, In(Cut, "QRK.DBF"));
  ASSERT_TRUE(state.ok()) << StatusCode(state.status());
  EXPECT_EQ(*state, JournalState::Pending);
  EXPECT_EQ(Bytes("QRK.DBF", cut.offset, fresh.size()), fresh);
}

// What the recovery must not replay: an entry over bytes something else wrote since (the
// record changed by another program), an entry the cut tore (its checksum fails: its
// in-place write had not begun), and a complete entry whose mark the cut lost (its writes
// are all there: nothing to do). The files stay as they are in each case.
TEST_F(JournalTest, WhatDoesNotFitIsNotReplayed) {
  Make(AcrossASector);
  const CutWrite cut =
      CutBefore([this] { EditModel(AcrossASector, "EDITED, ACROSS 1024"); }, Dbf, RecordAt);
  const std::string journal = cut.files.at(Jnl);
  struct Case {
    const char* what;
    std::string record;  // the record's bytes in the state
    std::string entry;   // the journal's bytes
    JournalState state;  // what the recovery finds
  };
  std::string foreign = cut.old;
  foreign.replace(1, 7, "ANOTHER");
  std::string torn = journal;
  torn[40] = static_cast<char>(torn[40] ^ 0x20);
  const Case cases[] = {
      {"written since by another program", foreign, journal, JournalState::Stale},
      {"the entry torn", cut.old, torn, JournalState::Empty},
      {"complete, its mark lost", cut.fresh, journal, JournalState::Done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CutWrite state = cut;
    state.files[Jnl] = c.entry;
    WriteState(state, c.record);
    const std::string tableBytes = WholeFile(Cut, Dbf);
    const std::string memoBytes = WholeFile(Cut, Dbt);
    storage::MemoryFileSystem recovery(disk);
    const storage::Result<JournalState> looked = storage::LookAtJournal(recovery, In(Cut, Dbf));
    ASSERT_TRUE(looked.ok());
    EXPECT_EQ(*looked, c.state);
    const storage::Result<JournalState> recovered = storage::RecoverJournal(recovery, In(Cut, Dbf));
    ASSERT_TRUE(recovered.ok());
    EXPECT_EQ(*recovered, c.state);
    EXPECT_EQ(WholeFile(Cut, Dbf), tableBytes);
    EXPECT_EQ(WholeFile(Cut, Dbt), memoBytes);
    // Settled, the entry is gone: a second recovery finds nothing.
    const storage::Result<JournalState> again = storage::RecoverJournal(recovery, In(Cut, Dbf));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, JournalState::Empty);
  }
}

// A station killed between its entry and its writes (its locks go with it) is finished by
// the next station that writes, before that station's own writes: both saves are there.
// The station that dies is a child process, so this one runs on the system's files.
TEST(JournalStations, AWriterThatDiedIsFinishedByTheNextOne) {
  TempDir dir;
  storage::FaultyFileSystem files;
  std::string message;
  ASSERT_EQ(InitDataSet(files, dir.path, message), Status::Ok) << message;
  ASSERT_EQ(FillDataSet(files, dir.path, 1, AcrossASector, 100), Status::Ok);
  const auto edit = [&](RecordNo n, const std::string& model) {
    storage::Result<Table> table = Table::Open(files, dir / Dbf, Sharing::Shared);
    ASSERT_TRUE(table.ok());
    EditModelOf(*table, n, model);
  };
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The entry's write 1 and its sync; the record's write 2 is never made.
    files.ArmExit(FileOp::Write, 2, 77);
    edit(3, "SAVED BY THE ONE THAT DIED");
    _exit(1);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus));
  ASSERT_EQ(WEXITSTATUS(wstatus), 77);
  const storage::Result<JournalState> pending = storage::LookAtJournal(files, dir / Dbf);
  ASSERT_TRUE(pending.ok());
  EXPECT_EQ(*pending, JournalState::Pending);
  edit(5, "SAVED BY THE NEXT ONE");
  std::vector<DumpEntry> entries;
  ASSERT_EQ(DumpDataSet(files, dir / Dbf, dir / Dbt, entries), Status::Ok);
  ASSERT_EQ(entries.size(), AcrossASector);
  EXPECT_EQ(entries[2].model, "SAVED BY THE ONE THAT DIED");
  EXPECT_EQ(entries[4].model, "SAVED BY THE NEXT ONE");
  const storage::Result<JournalState> after = storage::LookAtJournal(files, dir / Dbf);
  ASSERT_TRUE(after.ok());
  EXPECT_EQ(*after, JournalState::Empty);
}

// A bulk append's entry (the count and block 0) relies on records and memos written and
// synced before it, which it does not hold: a data set put back from a copy made before
// the append lacks them, and the entry, left valid by a cut that lost its mark, is dropped
// instead of counting records that are not there.
TEST_F(JournalTest, AnEntryThatReliesOnWhatIsGoneIsDropped) {
  Make(2);
  Close();
  const std::string tableBytes = WholeFile(Set, Dbf), memoBytes = WholeFile(Set, Dbt);
  ASSERT_EQ(FillDataSet(files, Set, 3, 5, 200), Status::Ok);
  std::string journal = WholeFile(Set, Jnl);
  ASSERT_GE(journal.size(), 8u);
  journal.replace(0, 8, "QRK JNL1");  // the mark the cut lost
  disk.Put(In(Set, Jnl), journal);
  disk.Put(In(Set, Dbf), tableBytes);
  disk.Put(In(Set, Dbt), memoBytes);
  const storage::Result<JournalState> recovered = storage::RecoverJournal(files, In(Set, Dbf));
  ASSERT_TRUE(recovered.ok());
  EXPECT_EQ(*recovered, JournalState::Stale);
  EXPECT_EQ(WholeFile(Set, Dbf), tableBytes);
  EXPECT_EQ(WholeFile(Set, Dbt), memoBytes);
}

}  // namespace
