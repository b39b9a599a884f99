// What the remove and pack tests check about the data files.
#include "tests/remove/pack_test_support.h"

#include <sys/stat.h>

#include <cstring>
#include <ostream>

#include "storage/memo.h"
#include "storage/station.h"
#include "ui/app_state.h"
#include "storage/dos_file.h"
#include "storage/table.h"
#include "tools/data_set.h"

std::vector<StoredRecord> StoredRecords() {
  std::vector<DumpEntry> entries;
  EXPECT_EQ(DumpDataSet("QRK.DBF", "QRK.DBT", entries), StatusOk);
  std::vector<StoredRecord> records;
  for (const DumpEntry& e : entries) {
    std::string memo;
    if (ReadMemoOfRecord("QRK.DBF", "QRK.DBT", e.number, memo) != StatusOk) memo = "<unreadable>";
    records.push_back({e.flag, e.model, memo});
  }
  return records;
}

std::vector<StoredRecord> AsStored(const std::vector<TestRecord>& records) {
  std::vector<StoredRecord> out;
  for (const TestRecord& r : records) {
    std::string model = r.model.substr(0, 72);
    while (!model.empty() && model.back() == ' ') model.pop_back();
    out.push_back({r.deleted ? '*' : ' ', model, r.memo});
  }
  return out;
}

std::ostream& operator<<(std::ostream& os, const StoredRecord& r) {
  return os << "{'" << r.flag << "', \"" << r.model << "\", " << r.memo.size() << " bytes}";
}

std::vector<std::string> CheckProblems() {
  std::vector<std::string> problems;
  CheckDataSet("QRK.DBF", "QRK.DBT", problems);
  return problems;
}

bool MemosWithoutGaps() {
  std::vector<DumpEntry> entries;
  if (DumpDataSet("QRK.DBF", "QRK.DBT", entries) != StatusOk) return false;
  int64_t expected = 1;
  for (const DumpEntry& e : entries) {
    int64_t block = 0;
    if (!ParseBlockText(e.block, block) || block != expected || e.memoLength < 0) return false;
    expected += (e.memoLength + 1) / MemoBlockSize + 1;
  }
  std::string memo = FileBytes("QRK.DBT");
  int32_t next = 0;
  std::memcpy(&next, memo.data(), 4);
  return next == expected;
}

bool PackFilesLeft() {
  return DosExists(PackTempMemoName) || DosExists(PackScratchName) || DosExists(PackCommitName);
}

void ExpectHandlesInStep() {
  ASSERT_NE(Table, nullptr);
  ASSERT_NE(Memo, nullptr);
  EXPECT_EQ(Memo->status, StatusHandleOpen);
  struct stat open {}, named {};
  ASSERT_EQ(fstat(Memo->file.fd, &open), 0);
  ASSERT_EQ(stat("QRK.DBT", &named), 0);
  EXPECT_EQ(open.st_ino, named.st_ino) << "the memo handle is not on QRK.DBT";
  std::string table = FileBytes("QRK.DBF");
  int32_t count = 0;
  std::memcpy(&count, table.data() + 4, 4);
  EXPECT_EQ(Table->recordCount, count);
}

bool PackLocksFree() {
  DosFile probe;
  if (DosOpen("QRK.DBF", probe) != StatusOk) return false;
  bool mutexFree = false, presenceFree = false;
  DosTestRegion(probe, PackMutexOffset, 1, mutexFree);
  // A shared presence lock is no harm; an exclusive one would refuse a shared one.
  presenceFree = DosLockRegionShared(probe, PresenceOffset, 1, false) == StatusOk;
  DosClose(probe);
  return mutexFree && presenceFree;
}
