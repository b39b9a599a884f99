// What the remove and pack tests check about the data files in the current directory (or,
// given a file system, in its data directory).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/screen_test.h"

// The records as the files hold them: flag, model (trailing blanks dropped), memo text.
struct StoredRecord {
  char flag;
  std::string model;
  std::string memo;
  bool operator==(const StoredRecord&) const = default;
};
std::vector<StoredRecord> StoredRecords();
std::vector<StoredRecord> StoredRecords(storage::FileSystem& files);
// The records a data set was made of, as StoredRecords reads them back.
std::vector<StoredRecord> AsStored(const std::vector<TestRecord>& records);
std::ostream& operator<<(std::ostream& os, const StoredRecord& r);

// `qrkdb check`'s problems (none when the files agree).
std::vector<std::string> CheckProblems();
std::vector<std::string> CheckProblems(storage::FileSystem& files);

// The block each record's MEMOFLD names, in record order, then the memo file's next free
// block (-1 for a MEMOFLD that is no block number). A packed memo file has its memos one
// after the other from block 1.
std::vector<int64_t> MemoBlocks();

// "Temp.DBT", "Temp.DBX" or "Temp.DBF" is there.
bool PackFilesLeft();
bool PackFilesLeft(const storage::FileSystem& files);

// The session's memo file is open, on the file now named "QRK.DBT", and its table counts
// what the file holds.
void ExpectHandlesInStep(const functions::Session& session);

// No station holds the pack mutex or the presence byte exclusively (asked through a
// handle of its own, which sees every other handle's locks).
bool PackLocksFree();
