// Several stations appending to one data set: two handle pairs in one process taking
// turns, and two processes at once. Every record must end up naming its own memo, and
// the data set must pass the check.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "storage/memo.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"
#include "tools/data_set.h"

namespace {

constexpr int PerStation = 500;

struct StationFiles {
  TableHandle* table = nullptr;
  MemoHandle* memo = nullptr;
};

EngineStatus OpenFiles(const TempDir& dir, StationFiles& s) {
  EngineStatus rc = OpenTable(dir / "QRK.DBF", OpenShared, s.table);
  if (rc == 0) rc = OpenMemoFile(dir / "QRK.DBT", OpenShared, s.memo);
  return rc;
}

void CloseFiles(StationFiles& s) {
  if (s.table != nullptr) {
    EXPECT_EQ(CloseTable(s.table), 0);
  }
  if (s.memo != nullptr) {
    EXPECT_EQ(CloseMemoFile(s.memo), 0);
  }
}

std::string ModelOf(char station, int i) { return std::string(1, station) + "-" + std::to_string(i); }
// Memos of different lengths, so that the stations' memos take different block counts.
std::string MemoOfModel(const std::string& model, int i) {
  return "memo of " + model + "\r\n" + std::string(static_cast<size_t>(i % 3) * 400, '.') + "\r\n";
}

// Every record names the memo written with it, and the check finds nothing.
void ExpectEveryRecordHasItsMemo(const TempDir& dir, int expected) {
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckDataSet(dir / "QRK.DBF", dir / "QRK.DBT", problems));
  for (const std::string& p : problems) ADD_FAILURE() << p;
  StationFiles s;
  ASSERT_EQ(OpenFiles(dir, s), 0);
  ASSERT_EQ(s.table->recordCount, expected);
  std::vector<bool> seen(2 * PerStation, false);
  std::vector<uint8_t> buffer(4096);
  for (int n = 1; n <= expected; ++n) {
    uint8_t rec[83];
    int16_t deleted = 0;
    ASSERT_EQ(ReadRecord(*s.table, n, rec, deleted), 0);
    const std::string model(reinterpret_cast<char*>(rec) + 1, 72);
    const std::string name = model.substr(0, model.find(' '));
    ASSERT_EQ(ReadMemoText(*s.memo, buffer.data(), std::string_view(reinterpret_cast<char*>(rec) + 73, 10)), 0);
    const int i = std::stoi(name.substr(2));
    const std::string text(reinterpret_cast<char*>(buffer.data()),
                           static_cast<size_t>(static_cast<uint8_t*>(std::memchr(buffer.data(), 0x1A, 4096)) - buffer.data()));
    EXPECT_EQ(text, MemoOfModel(name, i)) << "record " << n;
    const size_t slot = static_cast<size_t>((name[0] == 'A' ? 0 : PerStation) + i);
    EXPECT_FALSE(seen[slot]) << name << " twice";
    seen[slot] = true;
  }
  CloseFiles(s);
}

TEST(Stations, TwoHandlePairsInOneProcessTakeTurns) {
  TempDir dir;
  std::string message;
  ASSERT_EQ(InitDataSet(dir.path, message), 0);
  MemoLimit = 4096;
  StationFiles a, b;
  ASSERT_EQ(OpenFiles(dir, a), 0);
  ASSERT_EQ(OpenFiles(dir, b), 0);
  for (int i = 0; i < PerStation; ++i) {
    for (auto [station, files] : {std::pair{'A', &a}, std::pair{'B', &b}}) {
      const std::string model = ModelOf(station, i);
      int32_t number = 0;
      ASSERT_EQ(AppendRecordWithMemo(*files->table, *files->memo, model, MemoOfModel(model, i), number), 0);
      ASSERT_EQ(number, 2 * i + (station == 'A' ? 1 : 2));
    }
  }
  CloseFiles(a);
  CloseFiles(b);
  ExpectEveryRecordHasItsMemo(dir, 2 * PerStation);
}

TEST(Stations, TwoProcessesAppendAtOnce) {
  TempDir dir;
  std::string message;
  ASSERT_EQ(InitDataSet(dir.path, message), 0);
  MemoLimit = 4096;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    if (children[c] == 0) {
      const char station = c == 0 ? 'A' : 'B';
      StationFiles s;
      if (OpenTable(dir / "QRK.DBF", OpenShared, s.table) != 0) _exit(2);
      if (OpenMemoFile(dir / "QRK.DBT", OpenShared, s.memo) != 0) _exit(3);
      for (int i = 0; i < PerStation; ++i) {
        const std::string model = ModelOf(station, i);
        int32_t number = 0;
        if (AppendRecordWithMemo(*s.table, *s.memo, model, MemoOfModel(model, i), number) != 0) _exit(4);
      }
      if (CloseTable(s.table) != 0 || CloseMemoFile(s.memo) != 0) _exit(5);
      _exit(0);
    }
    ASSERT_GT(children[c], 0);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ExpectEveryRecordHasItsMemo(dir, 2 * PerStation);
}

}  // namespace
