// The find walk's read-ahead: the engine reads it is made of (a run of records in one
// transfer, a span of memo blocks in one transfer), and walks over odd data sets that must
// show exactly what a walk reading every record itself shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <optional>

#include "app/data_files.h"
#include "functions/user_functions.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "tests/support/data_set_names.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_screen.h"

namespace {

using storage::Status;

class ReadAhead : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    MakeDataSet({{"ONE", MemoOf({"first"})},
                 {"TWO", MemoOf({"second"}), true},
                 {"THREE", MemoOf({"third"})}});
  }
};

TEST_F(ReadAhead, RecordRunHoldsTheRecordsAsTheFileHasThem) {
  storage::Result<storage::Table> table =
      storage::Table::Open(files, Dbf, storage::Sharing::Shared);
  ASSERT_TRUE(table.ok());
  std::vector<uint8_t> buffer(3 * 83, 0xEE);
  storage::Partial run = table->ReadRecordRun(1, 3, buffer);
  ASSERT_EQ(run.status, Status::Ok);
  EXPECT_EQ(run.done, 3u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()),
            RecordBytes(1) + RecordBytes(2) + RecordBytes(3));
  EXPECT_EQ(table->LastRecord(), 3u);
  ASSERT_EQ(table->ReadRecordRun(2, 1, buffer).status, Status::Ok);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 83), RecordBytes(2));

  struct Range {
    storage::RecordNo n;
    storage::RecordNo count;
  } outside[] = {{0, 1}, {1, 4}, {3, 2}, {4, 1}, {1, 0}, {2, 4294967295u}, {4294967295u, 1}};
  for (const Range& r : outside) {
    SCOPED_TRACE(r.n);
    run = table->ReadRecordRun(r.n, r.count, buffer);
    EXPECT_EQ(run.status, Status::RecordRange);
    EXPECT_EQ(run.done, 0u);
  }

  // The file ends inside record 3: the whole records before it still come.
  std::filesystem::resize_file(Dbf, 97 + 2 * 83 + 10);
  run = table->ReadRecordRun(1, 3, buffer);
  EXPECT_EQ(run.status, Status::ShortRead);
  EXPECT_EQ(run.done, 2u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 166), RecordBytes(1) + RecordBytes(2));
  EXPECT_EQ(table->Close(), Status::Ok);
}

TEST_F(ReadAhead, MemoSpanFromABlockToTheEndOfTheFile) {
  storage::Result<storage::MemoFile> memo =
      storage::MemoFile::Open(files, Dbt, storage::Sharing::Shared);
  ASSERT_TRUE(memo.ok());
  const std::string file = FileBytes(Dbt);
  // Three short memos at blocks 1, 2 and 3; the file ends inside block 3.
  ASSERT_GT(file.size(), 3u * 512u);
  ASSERT_LT(file.size(), 4u * 512u);
  const size_t tail = file.size() - 3 * 512;
  std::vector<uint8_t> span(2048, 0);
  storage::Partial read = memo->ReadSpan(1, std::span(span.data(), 1024));
  ASSERT_EQ(read.status, Status::Ok);
  EXPECT_EQ(read.done, 1024u);
  EXPECT_EQ(std::string(span.begin(), span.begin() + 1024), file.substr(512, 1024));
  read = memo->ReadSpan(2, span);  // the end is no error
  ASSERT_EQ(read.status, Status::Ok);
  EXPECT_EQ(read.done, 512u + tail);
  EXPECT_EQ(std::string(span.begin(), span.begin() + static_cast<long>(read.done)),
            file.substr(1024));

  read = memo->ReadSpan(4, std::span(span.data(), 512));
  EXPECT_EQ(read.status, Status::ShortRead);
  EXPECT_EQ(read.done, 0u);
  EXPECT_EQ(memo->ReadSpan(0, std::span(span.data(), 512)).status, Status::NoField);
  EXPECT_EQ(memo->Close(), Status::Ok);
}

}  // namespace

namespace {

// Everything a walk leaves behind that a user could see or that decides what comes next.
struct WalkOutcome {
  std::string cells;  // character and attribute of every cell
  std::vector<int> delays;
  int bells;
  size_t keysLeft;
};

class ReadAheadWalk : public ScreenTest {
 protected:
  // cutTo: where the table file is cut once the files are open (0: not at all), as another
  // program may cut it while the walk runs; a table cut before is refused at start-up.
  WalkOutcome Walk(bool readAhead, const std::string& keys, uintmax_t cutTo) {
    const std::string whole = FileBytes(Dbf);
    StartShell();
    if (cutTo > 0) std::filesystem::resize_file(Dbf, cutTo);
    session.findReadsAhead = readAhead;
    ScriptText(keys);
    for (int i = 0; i < 300; ++i) {
      ScriptGate(1 << 30);
      ScriptKey(' ');
    }
    functions::FindFunction(session);
    WalkOutcome out{{}, Delays(), ScriptBells(), ScriptKeysLeft()};
    for (int r = 1; r <= console::ScreenHeight; ++r) {
      for (int c = 1; c <= console::ScreenWidth; ++c) {
        out.cells += static_cast<char>(TestScreen().Cell(c, r).ch);
        out.cells += static_cast<char>(TestScreen().Cell(c, r).attr);
      }
    }
    app::CloseDataFiles(session);
    std::ofstream(Dbf, std::ios::binary | std::ios::trunc) << whole;
    return out;
  }
};

std::string Field(std::mt19937& rng, const std::string& alphabet, int maxLength) {
  std::string s(static_cast<size_t>(std::uniform_int_distribution<int>(0, maxLength)(rng)), ' ');
  for (char& c : s) c = alphabet[rng() % alphabet.size()];
  return s;
}

// A data set of odd shapes, written byte by byte: marked and odd flags, memo references
// that are no numbers or point past the file, memos out of order, shared, far apart,
// without an end byte, with long first lines, 0 and 26 and lone LF bytes inside. Now and
// then the table is to end inside its last records: where to cut it, else 0.
uintmax_t MakeOddDataSet(std::mt19937& rng) {
  MakeDataSet({});
  std::string dbf = FileBytes(Dbf).substr(0, 97);
  const int count = std::uniform_int_distribution<int>(0, 150)(rng);
  for (int i = 0; i < 4; ++i) dbf[4 + static_cast<size_t>(i)] = static_cast<char>(count >> (8 * i));
  std::string dbt(512, '\0');
  int block = 1;
  for (int n = 1; n <= count; ++n) {
    int pick = static_cast<int>(rng() % 100);
    char flag = pick < 85 ? ' ' : pick < 93 ? '*' : pick < 97 ? 'X' : '\0';
    std::string model = Field(rng, "ab AB-", 72);
    model.resize(72, ' ');
    pick = static_cast<int>(rng() % 100);
    if (pick < 8)
      block = std::max(1, block - static_cast<int>(rng() % 20));  // back
    else if (pick < 12)
      block += 150 + static_cast<int>(rng() % 100);  // far ahead
    std::string memo;
    const int lines = pick % 7 == 0 ? static_cast<int>(rng() % 30) : static_cast<int>(rng() % 4);
    for (int l = 0; l < lines; ++l) {
      memo += Field(rng, rng() % 9 == 0 ? std::string("ab AB-\n\0\x1a", 9) : "ab AB-",
                    rng() % 6 == 0 ? 300 : 12);
      memo += "\r\n";
    }
    if (rng() % 10 != 0) memo += '\x1a';
    char ref[16];
    pick = static_cast<int>(rng() % 100);
    if (pick < 88)
      std::snprintf(ref, sizeof ref, "%10d", block);
    else if (pick < 92)
      std::snprintf(ref, sizeof ref, "%10d", 0);
    else if (pick < 96)
      std::snprintf(ref, sizeof ref, "%10d", 99999);
    else
      std::snprintf(ref, sizeof ref, "%s", "    12x   ");
    const size_t at = static_cast<size_t>(block) * 512;
    if (dbt.size() < at + memo.size()) dbt.resize(at + memo.size(), '\0');
    dbt.replace(at, memo.size(), memo);
    dbf += flag + model + ref;
    block += static_cast<int>(memo.size() / 512) + 1 + static_cast<int>(rng() % 2);
  }
  dbf += '\x1a';
  uintmax_t cutTo = 0;
  if (count > 0 && rng() % 8 == 0) cutTo = dbf.size() - 1 - rng() % 200 % dbf.size();
  for (int i = 0; i < 4; ++i) dbt[static_cast<size_t>(i)] = static_cast<char>(block >> (8 * i));
  std::ofstream(Dbf, std::ios::binary | std::ios::trunc) << dbf;
  std::ofstream(Dbt, std::ios::binary | std::ios::trunc) << dbt;
  return cutTo;
}

TEST_F(ReadAheadWalk, SameScreenAsAWalkThatReadsEveryRecordItself) {
  std::mt19937 rng(20240601);
  for (int round = 0; round < 60; ++round) {
    const uintmax_t cutTo = MakeOddDataSet(rng);
    const char mode = "MmDd"[rng() % 4];
    const std::string search = Field(rng, "ab AB-", 3);
    const std::string keys = std::string(1, mode) + (search.empty() ? "a" : search) + "\r";
    SCOPED_TRACE("round " + std::to_string(round) + " keys " + keys);
    WalkOutcome ahead = Walk(true, keys, cutTo);
    WalkOutcome each = Walk(false, keys, cutTo);
    EXPECT_TRUE(ahead.cells == each.cells) << ScreenDump();  // the walk without read-ahead
    EXPECT_EQ(ahead.delays, each.delays);
    EXPECT_EQ(ahead.bells, each.bells);
    EXPECT_EQ(ahead.keysLeft, each.keysLeft);
  }
}

}  // namespace
