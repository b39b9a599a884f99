// Several stations appending to one data set: two handle pairs in one process taking
// turns, and two processes at once. Every record must end up naming its own memo, and
// the data set must pass the check.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <optional>

#include "storage/data_set_files.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/data_set_names.h"
#include "tools/data_set.h"

namespace {

using storage::Status;

constexpr int PerStation = 500;

struct StationFiles {
  std::optional<storage::Table> table;
  std::optional<storage::MemoFile> memo;
};

Status OpenFiles(storage::FileSystem& files, const TempDir& dir, StationFiles& s) {
  storage::Result<storage::Table> table =
      storage::Table::Open(files, dir / Dbf, storage::Sharing::Shared);
  if (!table) return table.status();
  s.table.emplace(std::move(*table));
  storage::Result<storage::MemoFile> memo =
      storage::MemoFile::Open(files, dir / Dbt, storage::Sharing::Shared);
  if (!memo) return memo.status();
  s.memo.emplace(std::move(*memo));
  return Status::Ok;
}

void CloseFiles(StationFiles& s) {
  if (s.table) {
    EXPECT_EQ(s.table->Close(), Status::Ok);
  }
  if (s.memo) {
    EXPECT_EQ(s.memo->Close(), Status::Ok);
  }
}

std::string ModelOf(char station, int i) {
  return std::string(1, station) + "-" + std::to_string(i);
}
// Memos of different lengths, so that the stations' memos take different block counts.
std::string MemoOfModel(const std::string& model, int i) {
  return "memo of " + model + "\r\n" + std::string(static_cast<size_t>(i % 3) * 400, '.') + "\r\n";
}

// Every record names the memo written with it, and the check finds nothing.
void ExpectEveryRecordHasItsMemo(const TempDir& dir, storage::RecordNo expected) {
  storage::FileSystem files;
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckDataSet(files, dir / Dbf, dir / Dbt, problems));
  for (const std::string& p : problems) ADD_FAILURE() << p;
  StationFiles s;
  ASSERT_EQ(OpenFiles(files, dir, s), Status::Ok);
  ASSERT_EQ(s.table->Count(), expected);
  std::vector<bool> seen(2 * PerStation, false);
  std::vector<uint8_t> buffer(storage::MemoBufferSize);
  for (storage::RecordNo n = 1; n <= expected; ++n) {
    Bytes rec(83);
    ASSERT_EQ(s.table->ReadRecord(n, rec), Status::Ok);
    const std::string model(reinterpret_cast<char*>(rec.data()) + 1, 72);
    const std::string name = model.substr(0, model.find(' '));
    ASSERT_EQ(
        s.memo->ReadText(std::string_view(reinterpret_cast<char*>(rec.data()) + 73, 10), buffer),
        Status::Ok);
    const int i = std::stoi(name.substr(2));
    const std::string text(
        reinterpret_cast<char*>(buffer.data()),
        static_cast<size_t>(static_cast<uint8_t*>(std::memchr(buffer.data(), 0x1A, buffer.size())) -
                            buffer.data()));
    EXPECT_EQ(text, MemoOfModel(name, i)) << "record " << n;
    const size_t slot = static_cast<size_t>((name[0] == 'A' ? 0 : PerStation) + i);
    EXPECT_FALSE(seen[slot]) << name << " twice";
    seen[slot] = true;
  }
  CloseFiles(s);
}

TEST(Stations, TwoHandlePairsInOneProcessTakeTurns) {
  TempDir dir;
  storage::FileSystem files;
  std::string message;
  ASSERT_EQ(InitDataSet(files, dir.path, message), Status::Ok);
  StationFiles a, b;
  ASSERT_EQ(OpenFiles(files, dir, a), Status::Ok);
  ASSERT_EQ(OpenFiles(files, dir, b), Status::Ok);
  for (int i = 0; i < PerStation; ++i) {
    for (auto [station, pair] : {std::pair{'A', &a}, std::pair{'B', &b}}) {
      const std::string model = ModelOf(station, i);
      const storage::Result<storage::RecordNo> number =
          AppendRecordWithMemo(*pair->table, *pair->memo, model, MemoOfModel(model, i));
      ASSERT_TRUE(number.ok());
      ASSERT_EQ(*number, static_cast<storage::RecordNo>(2 * i + (station == 'A' ? 1 : 2)));
    }
  }
  CloseFiles(a);
  CloseFiles(b);
  ExpectEveryRecordHasItsMemo(dir, 2 * PerStation);
}

TEST(Stations, TwoProcessesAppendAtOnce) {
  TempDir dir;
  storage::FileSystem files;
  std::string message;
  ASSERT_EQ(InitDataSet(files, dir.path, message), Status::Ok);
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    if (children[c] == 0) {
      const char station = c == 0 ? 'A' : 'B';
      StationFiles s;
      if (OpenFiles(files, dir, s) != Status::Ok) _exit(2);
      for (int i = 0; i < PerStation; ++i) {
        const std::string model = ModelOf(station, i);
        if (!AppendRecordWithMemo(*s.table, *s.memo, model, MemoOfModel(model, i))) _exit(4);
      }
      if (s.table->Close() != Status::Ok || s.memo->Close() != Status::Ok) _exit(5);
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
