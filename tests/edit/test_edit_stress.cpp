// Four processes at once on one data set, each a whole qrk on the scripted console,
// entering, editing and finding records for a fixed number of operations. Afterwards no
// entered record is lost or doubled, every record still names its own memo (the memo's
// first line carries the identity its model begins with), no two records share a block,
// and the data set checks clean.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "console/keys.h"
#include "functions/user_functions.h"
#include "storage/posix_file_system.h"
#include "storage/table.h"
#include "tests/support/data_set_names.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_screen.h"
#include "tools/data_set.h"
#include "ui/edition.h"

using tools::CheckDataSet;
using tools::DumpDataSet;
using tools::DumpEntry;
using tools::ReadMemoOfRecord;

namespace {

constexpr int Processes = 4;
constexpr int OperationsEach = 150;

// A memo line of about 60 characters that names its record.
std::string TextLine(const std::string& id, int i) {
  return "line " + std::to_string(i) + " of record " + id + " with some words to wrap and to fill";
}

std::string Identity(const std::string& model) { return model.substr(0, model.find('+')); }

uint32_t Next(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 16;
}

void EnterOne(functions::Session& session, const std::string& id, int out) {
  ScriptText(id + "\rS" + "id " + id + "\r");
  for (int i = 1; i <= 7; ++i) ScriptText(TextLine(id, i) + "\r");
  ScriptText("\x1bY");
  functions::EnterFunction(session);
  if (ScreenHas(". Success! Record Count is now ")) {
    std::string line = id + "\n";
    if (write(out, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(6);
  }
}

// Adds "+" and the process's letter to the model; half of the time a line to the memo, so
// that memos outgrow their blocks and move.
void EditOne(functions::Session& session, int process, uint32_t& seed) {
  static_cast<void>(session.Table().RefreshRecordCount());
  const storage::RecordNo n = Next(seed) % session.Table().Count() + 1;
  ScriptText(std::to_string(n) + "\r+" + std::string(1, static_cast<char>('a' + process)) + "\r");
  if (Next(seed) % 2 == 0) {
    ScriptText("Y");
    ScriptKey(console::Key::CtrlPgDn);
    ScriptText("edited by " + std::to_string(process) + ": " + TextLine("", 0) + "\x1b");
  } else {
    ScriptText("N");
  }
  ScriptText("Y");
  functions::EditFunction(session);
}

void FindSome(functions::Session& session, int process) {
  ScriptText("M" + std::to_string(process) + "-\r");
  functions::FindFunction(session);
}

int RunProcess(int process, int go, int out) {
  char c = 0;
  if (read(go, &c, 1) != 1) return 2;
  ScriptReset();
  // The process's own file system and session; the process ends with _exit, past every
  // destructor.
  static storage::PosixFileSystem files;
  static functions::Session session(files, TestScreen());
  if (!app::StartUp(session, ui::QrkEdition)) return 3;
  uint32_t seed = 7919u * static_cast<uint32_t>(process + 1);
  for (int op = 0; op < OperationsEach; ++op) {
    ScriptReset();
    uint32_t kind = Next(seed) % 10;
    if (kind < 4) {
      EnterOne(session, std::to_string(process) + "-" + std::to_string(op), out);
    } else if (kind < 8) {
      EditOne(session, process, seed);
    } else {
      FindSome(session, process);
    }
    // A refused save or a hit of the find takes what is left of the script as ESC;
    // more than a few would mean a screen that does not let go.
    if (ScriptEscapesAfterEnd() > 8) return 5;
  }
  app::ShutDown(session);
  return 0;
}

class Stress : public ScreenTest {};

TEST_F(Stress, FourProcessesEnterEditAndFind) {
  std::vector<TestRecord> start;
  std::multiset<std::string> expected;
  for (int i = 1; i <= 3; ++i) {
    std::string id = "s-" + std::to_string(i);
    start.push_back({id, MemoOf({"id " + id, TextLine(id, 1)})});
    expected.insert(id);
  }
  MakeDataSet(start);

  int go[2], out[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(out), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < Processes; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      close(out[0]);
      _exit(RunProcess(p, go[0], out[1]));
    }
    children.push_back(pid);
  }
  close(go[0]);
  close(out[1]);
  ASSERT_EQ(write(go[1], "gggg", Processes), Processes);
  close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
  std::string entered;
  char buffer[4096];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) {
    entered.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  for (size_t at = 0, end; (end = entered.find('\n', at)) != std::string::npos; at = end + 1) {
    expected.insert(entered.substr(at, end - at));
  }
  ASSERT_GT(expected.size(), 3u + Processes);

  std::vector<DumpEntry> entries;
  ASSERT_EQ(DumpDataSet(files, Dbf, Dbt, entries), storage::Status::Ok);
  std::multiset<std::string> found;
  std::set<std::string> blocks;
  int moved = 0;
  for (const DumpEntry& e : entries) {
    SCOPED_TRACE("record " + std::to_string(e.number) + " " + e.model);
    EXPECT_EQ(e.flag, ' ');
    std::string id = Identity(e.model);
    found.insert(id);
    std::string memo;
    ASSERT_EQ(ReadMemoOfRecord(files, Dbf, Dbt, e.number, memo), storage::Status::Ok);
    EXPECT_EQ(memo.substr(0, memo.find('\r')), "id " + id);
    EXPECT_TRUE(blocks.insert(e.block).second) << "a second record names block " << e.block;
    if (memo.size() >= 512) ++moved;
  }
  EXPECT_EQ(found, expected);
  EXPECT_GT(moved, 0) << "no memo outgrew its first block";
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckDataSet(files, Dbf, Dbt, problems)) << testing::PrintToString(problems);
}

}  // namespace
