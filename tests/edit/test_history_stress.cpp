// Several processes at once on one record set, each a station that starts, makes one to
// three edits, appends or removals through the product's routines (SaveShownEdit,
// StoreNewRecord, RemoveFunction) and leaves again, as users starting qrk for a moment
// would. Each process writes what it was told was done to a history: afterwards every
// acknowledged save is present unless a later acknowledged save replaced it (no two
// acknowledged saves of one record start from the same revision), every acknowledged
// append is there unless an acknowledged removal took it out, every record's memo is its
// own, and the data set checks clean.
//
// A record carries a key and a revision: model "KEY rREV", memo "key KEY" CR LF "rev REV"
// CR LF and filler, so that memos grow past a block and move. An edit makes revision
// REV + 1 of the record it showed.
//
// QRK_STRESS_PROCESSES and QRK_STRESS_OPERATIONS (each process's) make it longer: make
// stress runs it so, on all CPUs and pinned to one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "functions/shown_record.h"
#include "functions/stored_record.h"
#include "functions/user_functions.h"
#include "storage/dbase_format.h"
#include "storage/posix_file_system.h"
#include "tests/support/data_set_names.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_screen.h"
#include "tools/data_set.h"

using tools::CheckDataSet;
using tools::DumpDataSet;
using tools::DumpEntry;
using tools::ReadMemoOfRecord;

namespace {

int Setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  const int n = value != nullptr ? std::atoi(value) : 0;
  return n > 0 ? n : fallback;
}

uint32_t Next(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 16;
}

std::string Model(const std::string& key, int rev) { return key + " r" + std::to_string(rev); }

std::string Memo(const std::string& key, int rev, int writer, int filler) {
  std::string memo =
      "key " + key + "\r\nrev " + std::to_string(rev) + " by " + std::to_string(writer) + "\r\n";
  for (int i = 0; i < filler; ++i) memo += "filler line of the stress history test\r\n";
  return memo;
}

// The key and revision of a stored model; false for one that is not "KEY rREV".
bool ParseModel(std::string_view model, std::string& key, int& rev) {
  while (!model.empty() && model.back() == ' ') model.remove_suffix(1);
  const std::size_t at = model.rfind(" r");
  if (at == std::string_view::npos) return false;
  key = std::string(model.substr(0, at));
  rev = std::atoi(std::string(model.substr(at + 2)).c_str());
  return true;
}

void PutMemo(functions::Session& s, const std::string& memo) {
  std::memcpy(s.MemoBytes().data(), memo.data(), memo.size());
  s.MemoBytes()[memo.size()] = storage::EndByte;
}

// One line of the history, written whole (a pipe takes up to PIPE_BUF bytes at once).
void Tell(int out, const std::string& line) {
  const std::string text = line + "\n";
  if (write(out, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(6);
}

// Record n as shown: its key and revision. false when it cannot be shown.
bool ShowKey(functions::Session& s, storage::RecordNo n, std::optional<record::Record>& shown,
             std::string& key, int& rev) {
  storage::Result<record::Record> r = functions::ReadShownRecord(s, n);
  if (!r || !IsOk(functions::ReadShownMemo(s, *r))) return false;
  shown = *r;
  return ParseModel(shown->Model(), key, rev);
}

void EditOne(functions::Session& s, int writer, uint32_t& seed, int out) {
  if (s.Table().Count() == 0) return;
  const storage::RecordNo n = Next(seed) % s.Table().Count() + 1;
  std::optional<record::Record> shown;
  std::string key;
  int rev = 0;
  if (!ShowKey(s, n, shown, key, rev)) return;
  // The user types for a moment: another station may save the record meanwhile.
  if (Next(seed) % 2 == 0) usleep(Next(seed) % 800);
  PutMemo(s, Memo(key, rev + 1, writer, static_cast<int>(Next(seed) % 20)));
  switch (functions::SaveShownEdit(s, *shown, Model(key, rev + 1)).outcome) {
    case record::SaveOutcome::Saved: Tell(out, "S " + key + " " + std::to_string(rev + 1)); break;
    case record::SaveOutcome::ChangedByAnotherStation: Tell(out, "C " + key); break;
    case record::SaveOutcome::Failed: break;
  }
}

void AppendOne(functions::Session& s, int writer, int op, uint32_t& seed, int out) {
  const std::string key = "k" + std::to_string(writer) + "-" + std::to_string(op);
  PutMemo(s, Memo(key, 0, writer, static_cast<int>(Next(seed) % 8)));
  if (functions::StoreNewRecord(s, Model(key, 0)).ok()) Tell(out, "A " + key);
}

// false when the removal was refused because another station has the files open.
bool RemoveOne(functions::Session& s, uint32_t& seed, int out) {
  if (s.Table().Count() == 0) return true;
  const storage::RecordNo n = Next(seed) % s.Table().Count() + 1;
  std::optional<record::Record> shown;
  std::string key;
  int rev = 0;
  // The record numbers cannot change before the removal: only a pack changes them, and
  // none runs while this station has the files open.
  if (!ShowKey(s, n, shown, key, rev)) return true;
  ScriptText(std::to_string(n) + "\rY");
  functions::RemoveFunction(s);
  if (ScreenHas("Success! Record marked, removed, repacked.")) Tell(out, "R " + key);
  return !ScreenHas("Not removed: files open at another station !");
}

int RunWriter(int writer, int operations, int go, int out) {
  char c = 0;
  if (read(go, &c, 1) != 1) return 2;
  uint32_t seed = 104729u * static_cast<uint32_t>(writer + 1);
  int removalTries = 0;  // a refused removal is tried again in the next sessions
  for (int op = 0; op < operations;) {
    // The process's own file system and session, for one short session of qrk.
    storage::PosixFileSystem files;
    functions::Session s(files, TestScreen());
    if (!IsOk(app::StationStartUp(s))) return 3;
    OpenStation(s);
    if (testing::Test::HasFatalFailure()) return 4;
    for (int k = 1 + static_cast<int>(Next(seed) % 3); k > 0 && op < operations; --k, ++op) {
      ScriptReset();
      TestScreen().Clear();
      const uint32_t kind = removalTries > 0 ? 9 : Next(seed) % 10;
      if (kind < 5) {
        EditOne(s, writer, seed, out);
      } else if (kind < 8) {
        AppendOne(s, writer, op, seed, out);
      } else {
        if (RemoveOne(s, seed, out)) {
          removalTries = 0;
        } else {
          removalTries = removalTries == 0 ? 8 : removalTries - 1;
          if (removalTries > 0) break;  // out, and in again for the next try
        }
      }
    }
    CloseStation(s);
    s.station.Leave();
    // A pause between sessions now and then: a removal needs a moment when no other
    // station has the files open.
    if (Next(seed) % 4 == 0) usleep(Next(seed) % 2000);
  }
  return 0;
}

class StressHistory : public ScreenTest {};

TEST_F(StressHistory, EditsAppendsAndRemovesKeepEveryAcknowledgedSave) {
  const int processes = Setting("QRK_STRESS_PROCESSES", 4);
  const int operations = Setting("QRK_STRESS_OPERATIONS", 40);
  std::vector<TestRecord> start;
  std::set<std::string> present;
  for (int i = 1; i <= 6; ++i) {
    const std::string key = "s" + std::to_string(i);
    start.push_back({Model(key, 0), Memo(key, 0, 0, 1)});
    present.insert(key);
  }
  MakeDataSet(start);
  TestScreen().Start();

  int go[2], out[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(out), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < processes; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      close(out[0]);
      _exit(RunWriter(p, operations, go[0], out[1]));
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(out[1]);
  ASSERT_EQ(write(go[1], std::string(static_cast<std::size_t>(processes), 'g').data(),
                  static_cast<std::size_t>(processes)),
            processes);
  close(go[1]);
  std::string history;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    history.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }

  // The history: the revisions acknowledged for each key, the appends and the removals.
  std::map<std::string, std::multiset<int>> saved;
  int saves = 0, refused = 0, appends = 0, removals = 0;
  std::istringstream lines(history);
  for (std::string kind, key; lines >> kind >> key;) {
    if (kind == "S") {
      int rev = 0;
      lines >> rev;
      saved[key].insert(rev);
      ++saves;
    } else if (kind == "C") {
      ++refused;
    } else if (kind == "A") {
      EXPECT_TRUE(present.insert(key).second) << "appended twice: " << key;
      ++appends;
    } else if (kind == "R") {
      EXPECT_EQ(present.erase(key), 1u) << "removed but not there: " << key;
      ++removals;
    }
  }
  EXPECT_GT(saves, 0);
  EXPECT_GT(appends, 0);
  std::cout << "[ history  ] " << saves << " saves (" << refused << " refused), " << appends
            << " appends, " << removals << " removals acknowledged\n";
  for (const auto& [key, revs] : saved) {
    for (int rev : revs) {
      EXPECT_EQ(revs.count(rev), 1u) << key << ": two saves of revision " << rev - 1
                                     << " were acknowledged: one of them is lost";
    }
  }

  std::vector<DumpEntry> entries;
  ASSERT_EQ(DumpDataSet(files, Dbf, Dbt, entries), storage::Status::Ok);
  std::set<std::string> found;
  for (const DumpEntry& e : entries) {
    SCOPED_TRACE("record " + std::to_string(e.number) + " " + e.model);
    EXPECT_EQ(e.flag, ' ');
    std::string key;
    int rev = 0;
    ASSERT_TRUE(ParseModel(e.model, key, rev));
    EXPECT_TRUE(found.insert(key).second) << "a second record of " << key;
    const auto acknowledged = saved.find(key);
    const int last = acknowledged == saved.end() ? 0 : *acknowledged->second.rbegin();
    EXPECT_EQ(rev, last) << "the last acknowledged save of " << key << " is not there";
    std::string memo;
    ASSERT_EQ(ReadMemoOfRecord(files, Dbf, Dbt, e.number, memo), storage::Status::Ok);
    // The memo is the one saved with this revision of the record.
    const std::string head = "key " + key + "\r\nrev " + std::to_string(rev) + " by ";
    EXPECT_EQ(memo.substr(0, head.size()), head);
  }
  EXPECT_EQ(found, present);
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckDataSet(files, Dbf, Dbt, problems)) << testing::PrintToString(problems);
}

}  // namespace
