// What the remove and pack tests check about the data files.
#include "tests/remove/pack_test_support.h"

#include <sys/stat.h>

#include <cstring>
#include <ostream>

#include "storage/data_set_files.h"
#include "storage/file_system.h"
#include "storage/memo_file.h"
#include "storage/posix_file_system.h"
#include "storage/station.h"
#include "storage/table.h"
#include "tests/support/data_set_names.h"
#include "tools/data_set.h"

using tools::CheckDataSet;
using tools::DumpDataSet;
using tools::DumpEntry;
using tools::ReadMemoOfRecord;

using storage::Status;

// The checks read the files through a file system of their own: none of their calls counts
// for a test's fault switches.
std::vector<StoredRecord> StoredRecords() {
  storage::PosixFileSystem files;
  return StoredRecords(files);
}

std::vector<StoredRecord> StoredRecords(storage::FileSystem& files) {
  std::vector<DumpEntry> entries;
  // EXPECT, not ASSERT, because a function that returns a value cannot use ASSERT. After a failed
  // dump the test goes on with whatever entries were filled in.
  EXPECT_EQ(DumpDataSet(files, Dbf, Dbt, entries), Status::Ok);
  std::vector<StoredRecord> records;
  for (const DumpEntry& e : entries) {
    std::string memo;
    // An unreadable memo leaves a marker in its place, so the record keeps its position in the
    // list and a comparison points at the right one.
    if (ReadMemoOfRecord(files, Dbf, Dbt, e.number, memo) != Status::Ok) {
      memo = "<unreadable>";
    }
    records.push_back({e.flag, e.model, memo});
  }
  return records;
}

std::vector<StoredRecord> AsStored(const std::vector<TestRecord>& records) {
  std::vector<StoredRecord> out;
  for (const TestRecord& r : records) {
    // Brings the expected model to the form it is compared in: a 75-character model keeps its
    // first 72, "ab  " becomes "ab", and an all-blank one becomes empty.
    std::string model = r.model.substr(0, 72);
    while (!model.empty() && model.back() == ' ') model.pop_back();
    out.push_back({r.deleted ? '*' : ' ', model, r.memo});
  }
  return out;
}

// Prints the memo's size, not its text, so two records differing only in memos of equal length
// look alike in a failure message.
std::ostream& operator<<(std::ostream& os, const StoredRecord& r) {
  return os << "{'" << r.flag << "', \"" << r.model << "\", " << r.memo.size() << " bytes}";
}

std::vector<std::string> CheckProblems() {
  storage::PosixFileSystem files;
  return CheckProblems(files);
}

std::vector<std::string> CheckProblems(storage::FileSystem& files) {
  std::vector<std::string> problems;
  CheckDataSet(files, Dbf, Dbt, problems);
  return problems;
}

// Gives one block number per dumped entry, in dump order, then the next free block from the memo
// header: two records give three values. A block field that does not parse counts as -1.
std::vector<int64_t> MemoBlocks() {
  storage::PosixFileSystem files;
  std::vector<DumpEntry> entries;
  EXPECT_EQ(DumpDataSet(files, Dbf, Dbt, entries), Status::Ok);
  std::vector<int64_t> blocks;
  for (const DumpEntry& e : entries) {
    int64_t block = 0;
    blocks.push_back(storage::ParseBlockText(e.block, block) ? block : -1);
  }
  std::string memo = FileBytes(Dbt);
  int32_t next = 0;
  // The number is taken in the host's byte order from the first four bytes, so the memo file must
  // hold at least those.
  std::memcpy(&next, memo.data(), 4);
  blocks.push_back(next);
  return blocks;
}

bool PackFilesLeft() {
  storage::PosixFileSystem files;
  return PackFilesLeft(files);
}

bool PackFilesLeft(const storage::FileSystem& files) {
  return files.Exists(storage::PackTempMemoName) || files.Exists(storage::PackScratchName) ||
         files.Exists(storage::PackCommitName);
}

// ASSERT leaves only this function; the calling test carries on after a failure here.
void ExpectHandlesInStep(const functions::Session& session) {
  ASSERT_TRUE(session.table.has_value());
  ASSERT_TRUE(session.memo.has_value());
  ASSERT_TRUE(session.memo->IsOpen());
  // An open handle can still refer to a file that has since lost its name to another, which IsOpen
  // alone would not reveal.
  EXPECT_TRUE(session.memo->SameFileAs(Dbt)) << "the memo file is not the one named QRK.DBT";
  std::string table = FileBytes(Dbf);
  uint32_t count = 0;
  // The table header keeps its record count in bytes 4 to 7; the session's own count must match
  // what is on disk.
  std::memcpy(&count, table.data() + 4, 4);
  EXPECT_EQ(session.table->Count(), count);
}

// Also false when the table cannot be opened or the mutex query itself fails, so true means both
// regions were really probed.
bool PackLocksFree() {
  storage::PosixFileSystem files;
  storage::Result<storage::File> probe = files.Open(Dbf);
  if (!probe) return false;
  const storage::Result<bool> mutexFree =
      probe->RegionFree(storage::PackMutexOffset, storage::StationLockLength);
  // A shared presence lock is no harm; an exclusive one would refuse a shared one.
  const bool presenceFree = probe->LockShared(storage::PresenceOffset, storage::StationLockLength,
                                              storage::Blocking::NoWait) == Status::Ok;
  return mutexFree && *mutexFree && presenceFree;
}
