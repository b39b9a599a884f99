// What the remove and pack tests check about the data files in the current directory.
#pragma once
#include <gtest/gtest.h>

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
// The records a data set was made of, as StoredRecords reads them back.
std::vector<StoredRecord> AsStored(const std::vector<TestRecord>& records);
std::ostream& operator<<(std::ostream& os, const StoredRecord& r);

// `qrkdb check`'s problems (none when the files agree).
std::vector<std::string> CheckProblems();

// Each record's MEMOFLD, and whether the memos follow each other from block 1 without a
// gap, the next free block right after the last one.
bool MemosWithoutGaps();

// "Temp.DBT", "Temp.DBX" or "Temp.DBF" is there.
bool PackFilesLeft();

// The session's memo file is open, on the file now named "QRK.DBT", and its table counts
// what the file holds.
void ExpectHandlesInStep(const Session& session);

// No station holds the pack mutex or the presence byte exclusively (asked through a
// handle of its own, which sees every other handle's locks).
bool PackLocksFree();
