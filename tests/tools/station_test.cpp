// Several stations appending to one data set: two handle pairs in one process taking
// turns, and two processes at once. Every record must end up naming its own memo, and
// the data set must pass the check. Then qrkdb's commands beside a pack.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

#include "storage/data_set_files.h"
#include "storage/memo_file.h"
#include "storage/posix_file_system.h"
#include "storage/station.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/data_set_names.h"
#include "tests/support/faulty_file_system.h"
#include "tools/backup.h"
#include "tools/data_set.h"
#include "tools/recover.h"

using tools::AppendRecordWithMemo;
using tools::BackupDataSet;
using tools::CheckDataSet;
using tools::DumpDataSet;
using tools::DumpEntry;
using tools::FillDataSet;
using tools::InitDataSet;
using tools::ReadMemoOfRecord;
using tools::RecoverDataSet;
using tools::Recovered;
using tools::SetOutcome;

namespace {

using storage::Status;

// Record totals and the slots of the seen table both follow from this: station A's numbers take
// slots 0 to 499 and station B's 500 to 999.
constexpr int PerStation = 500;

// One station's pair of handles. They are optional because Open hands back a Result, whose value
// is moved in only once the open has succeeded.
struct StationFiles {
  std::optional<storage::Table> table;
  std::optional<storage::MemoFile> memo;
};

// Opens the table first, then the memo file, both Shared so that another pair can have them open
// too. When the memo file fails, the table opened before it stays in s.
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

// Closes what is there, so a pair that was opened only in part can be passed as well.
void CloseFiles(StationFiles& s) {
  if (s.table) {
    EXPECT_EQ(s.table->Close(), Status::Ok);
  }
  if (s.memo) {
    EXPECT_EQ(s.memo->Close(), Status::Ok);
  }
}

// Gives names such as A-17. ExpectEveryRecordHasItsMemo takes them apart again by position, so the
// station must stay one character followed by one dash.
std::string ModelOf(char station, int i) {
  return std::string(1, station) + "-" + std::to_string(i);
}
// Memos of different lengths, so that the stations' memos take different block counts.
std::string MemoOfModel(const std::string& model, int i) {
  // The filler is 0, 400 or 800 dots. For i = 2 and model A-2 the text is 13 + 800 + 2 = 815
  // bytes; for i = 0 and A-0 it is 15.
  return "memo of " + model + "\r\n" + std::string(static_cast<size_t>(i % 3) * 400, '.') + "\r\n";
}

// Every record names the memo written with it, and the check finds nothing.
void ExpectEveryRecordHasItsMemo(const TempDir& dir, storage::RecordNo expected) {
  // Reads the data set back through handles of its own, after the writers have closed theirs. The
  // expected memo is rebuilt from the model name in the record, so a record pointing at another
  // record's memo shows up as a text that differs.
  storage::PosixFileSystem files;
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckDataSet(files, dir / Dbf, dir / Dbt, problems));
  for (const std::string& p : problems) ADD_FAILURE() << p;
  StationFiles s;
  ASSERT_EQ(OpenFiles(files, dir, s), Status::Ok);
  ASSERT_EQ(s.table->Count(), expected);
  // One flag for each name the two stations can write. With as many records as flags and no name
  // seen twice, none can be missing.
  std::vector<bool> seen(2 * PerStation, false);
  std::vector<uint8_t> buffer(storage::MemoBufferSize);
  for (storage::RecordNo n = 1; n <= expected; ++n) {
    // A record is 83 bytes here: one leading byte, the model in 72 bytes from offset 1, and the
    // memo reference in 10 bytes from offset 73.
    Bytes rec(83);
    ASSERT_EQ(s.table->ReadRecord(n, rec), Status::Ok);
    const std::string model(reinterpret_cast<char*>(rec.data()) + 1, 72);
    // The model field is padded with blanks, and the names hold none, so the first blank ends the
    // name.
    const std::string name = model.substr(0, model.find(' '));
    ASSERT_EQ(
        s.memo->ReadText(std::string_view(reinterpret_cast<char*>(rec.data()) + 73, 10), buffer),
        Status::Ok);
    const int i = std::stoi(name.substr(2));
    // The memo text ends before the first 0x1A. The buffer is reused from record to record, so
    // what follows that byte is not compared.
    const std::string text(
        reinterpret_cast<char*>(buffer.data()),
        static_cast<size_t>(static_cast<uint8_t*>(std::memchr(buffer.data(), 0x1A, buffer.size())) -
                            buffer.data()));
    EXPECT_EQ(text, MemoOfModel(name, i)) << "record " << n;
    // A-7 goes to slot 7 and B-7 to slot 500 + 7 = 507.
    const size_t slot = static_cast<size_t>((name[0] == 'A' ? 0 : PerStation) + i);
    EXPECT_FALSE(seen[slot]) << name << " twice";
    seen[slot] = true;
  }
  CloseFiles(s);
}

TEST(Stations, TwoHandlePairsInOneProcessTakeTurns) {
  TempDir dir;
  storage::PosixFileSystem files;
  std::string message;
  ASSERT_EQ(InitDataSet(files, dir.path, message), Status::Ok);
  // Two independent pairs on the same files. Both stay open for the whole loop, so each append has
  // to notice the record the other pair has just added.
  StationFiles a, b;
  ASSERT_EQ(OpenFiles(files, dir, a), Status::Ok);
  ASSERT_EQ(OpenFiles(files, dir, b), Status::Ok);
  for (int i = 0; i < PerStation; ++i) {
    for (auto [station, pair] : {std::pair{'A', &a}, std::pair{'B', &b}}) {
      const std::string model = ModelOf(station, i);
      const storage::Result<storage::RecordNo> number =
          AppendRecordWithMemo(*pair->table, *pair->memo, model, MemoOfModel(model, i));
      ASSERT_TRUE(number.ok());
      // The turns are strict, so the numbers are known: for i = 3, A gets record 7 and B gets
      // record 8. A pair working from an old record count would get a number already used.
      ASSERT_EQ(*number, static_cast<storage::RecordNo>(2 * i + (station == 'A' ? 1 : 2)));
    }
  }
  CloseFiles(a);
  CloseFiles(b);
  ExpectEveryRecordHasItsMemo(dir, 2 * PerStation);
}

TEST(Stations, TwoProcessesAppendAtOnce) {
  TempDir dir;
  storage::PosixFileSystem files;
  std::string message;
  ASSERT_EQ(InitDataSet(files, dir.path, message), Status::Ok);
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    // The child opens its own handles after the fork, so it shares none with its sibling. It
    // leaves through _exit, which runs no destructors; otherwise its copy of dir would be
    // destroyed while the others still use the directory.
    if (children[c] == 0) {
      const char station = c == 0 ? 'A' : 'B';
      StationFiles s;
      // The exit codes tell the steps apart: 2 for opening, 4 for an append, 5 for closing. The
      // parent sees them in WEXITSTATUS.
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
  // Both children must have ended before the files are read back, or the count could still be
  // growing.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ExpectEveryRecordHasItsMemo(dir, 2 * PerStation);
}

}  // namespace

// ---- qrkdb's commands and the pack (the protocol is in storage/station.h) ----
//
// Who waits for whom is read from /proc/locks, which lists every lock request a process
// is blocked on ("->"), so no test waits for a fixed time.

namespace {

// Lock requests blocked on the pack mutex byte of file.
int MutexWaiters(const std::string& file) {
  // Compares the device and inode that /proc/locks prints with those of the file. A file that
  // cannot be examined counts as having no waiters, so the polling caller simply tries again.
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return 0;
  // Built the way /proc/locks writes it: major and minor in hexadecimal with at least two digits,
  // the inode in decimal. Device 8, 1 and inode 1234 give 08:01:1234.
  char device[32];
  std::snprintf(device, sizeof device, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  const std::string mutex = std::to_string(storage::PackMutexOffset);
  int waiters = 0;
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    // On a blocked line the arrow is word 1, after the lock's number. This moves the later words
    // by one, putting the device and inode at word 6 and the first locked byte at word 7.
    if (w.size() >= 8 && w[1] == "->" && w[6] == device && w[7] == mutex) ++waiters;
  }
  return waiters;
}

// Waits until count requests are blocked on the mutex of file.
void WaitForMutexWaiters(const std::string& file, int count) {
  // The deadline only bounds a failing run. A failed ASSERT here leaves this function alone; the
  // calling test goes on with its next line, already marked as failed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (MutexWaiters(file) < count) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "nobody waits for the mutex";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The built qrkdb, started with args; its standard input is input, its output is read
// when it has ended.
class Qrkdb {
 public:
  // Writes the whole input before returning, while the program may already be waiting for the pack
  // and not reading. The input therefore has to fit into the pipe's buffer.
  Qrkdb(std::vector<std::string> args, const std::string& input) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      // The child drops the original descriptors after dup2. If it kept in[1], it would hold a
      // writing end of its own standard input and never read an end of file there.
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      std::vector<char*> argv = {const_cast<char*>(QRKDB_PROGRAM)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(QRKDB_PROGRAM, argv.data());
      // Reached only when execv fails. Wait then returns 127.
      _exit(127);
    }
    // The parent gives up the ends the child uses. With out[1] still open here, the read loop in
    // Wait would never come to an end.
    close(in[0]);
    close(out[1]);
    EXPECT_EQ(write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    close(in[1]);
    out_ = out[0];
  }
  // Collects a program that no test has waited for, so none is left behind. It blocks until the
  // program ends, so whatever that program waits for must be released first.
  ~Qrkdb() {
    if (pid_ > 0 && !ended_) Wait();
    close(out_);
  }
  bool Running() {
    int status = 0;
    // With WNOHANG, 0 means that the child exists and has not ended yet.
    return waitpid(pid_, &status, WNOHANG) == 0;
  }
  // The exit status; the output in output.
  int Wait() {
    char buf[256];
    // The output is drained before waitpid: a child blocked on a full pipe would never end.
    for (ssize_t n; (n = read(out_, buf, sizeof buf)) > 0;)
      output.append(buf, static_cast<size_t>(n));
    int status = 0;
    EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
    ended_ = true;
    // A program killed by a signal gives -1, which no exit status can be.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string output;

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool ended_ = false;
};

// Each test starts with a filled data set and one station, qrk, already joined. Tests pass bare
// names to files, which resolves them in the data directory, and full paths to the helpers that
// look at the files directly.
class CommandsAndPack : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(files.SetDataDirectory(dir.path), Status::Ok);
    std::string message;
    ASSERT_EQ(InitDataSet(files, "", message), Status::Ok) << message;
    ASSERT_EQ(FillDataSet(files, "", 1, Records, 100), Status::Ok);
    // The qrk station that packs joins first: every other access waits for its mutex then.
    ASSERT_EQ(qrk.Join(files, Dbf), Status::Ok);
  }

  // A pack's access on another thread: done once it is granted (held until release).
  struct PackThread {
    explicit PackThread(storage::Station& station)
        : thread([this, &station] {
            storage::PackAccess access(station);
            // Stored before granted is set, so a test that has seen granted may read status
            // without a lock.
            status = access.status();
            granted = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }) {}
    ~PackThread() {
      // Must come before the join, since the thread leaves its loop and gives up the access only
      // on this flag.
      release = true;
      thread.join();
    }
    std::atomic<bool> granted{false};
    std::atomic<bool> release{false};
    Status status = Status::InvalidFunction;
    // Declared last because members are initialised in this order: the flags and status have to
    // exist before the thread starts to use them.
    std::thread thread;
  };

  static constexpr storage::RecordNo Records = 2000;
  TempDir dir;
  storage::PosixFileSystem files;
  storage::Station qrk;
};

TEST_F(CommandsAndPack, AnAddDuringAPackWaitsAndIsKept) {
  // Lives outside the block so that it outlasts the pack. Waiting for the program inside the block
  // would hang, as it cannot go on before the access ends.
  std::optional<Qrkdb> add;
  {
    storage::PackAccess pack(qrk);
    ASSERT_TRUE(pack);
    const std::string tableBefore = ReadFileBytes(dir / Dbf);
    add.emplace(std::vector<std::string>{"-d", dir.path, "add", "Added during the pack"},
                "entered by qrkdb\n");
    WaitForMutexWaiters(dir / Dbf, 1);
    EXPECT_TRUE(add->Running());
    // What the pack does to the files: the packed table copied over the table in place,
    // the memo file renamed to the backup and the new one put in its place. An add that
    // wrote meanwhile would lose its record here.
    WriteFileBytes(dir / Dbf, tableBefore);
    const std::string memo = ReadFileBytes(dir / Dbt);
    ASSERT_EQ(files.Rename(Dbt, Bak), Status::Ok);
    WriteFileBytes(dir / Dbt, memo);
    EXPECT_EQ(ReadFileBytes(dir / Dbf), tableBefore);
  }
  ASSERT_EQ(add->Wait(), 0);
  // The fixture's 2000 records were kept, so the new one is number 2001.
  EXPECT_EQ(add->output, std::to_string(Records + 1) + "\n");
  qrk.Leave();
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckDataSet(files, Dbf, Dbt, problems)) << problems.front();
  std::vector<DumpEntry> entries;
  ASSERT_EQ(DumpDataSet(files, Dbf, Dbt, entries), Status::Ok);
  ASSERT_EQ(entries.size(), Records + 1);
  EXPECT_EQ(entries.back().model, "Added during the pack");
  std::string text;
  ASSERT_EQ(ReadMemoOfRecord(files, Dbf, Dbt, Records + 1, text), Status::Ok);
  // The line end came in as LF and is stored as CR LF.
  EXPECT_EQ(text, "entered by qrkdb\r\n");
}

TEST_F(CommandsAndPack, APackWaitsForAWritingCommandAndThenRuns) {
  storage::CommandStation command;
  ASSERT_EQ(command.Enter(files, Dbf, storage::CommandAccess::Writing), Status::Ok);
  EXPECT_FALSE(command.PackLeftUnfinished());
  PackThread pack(qrk);
  WaitForMutexWaiters(dir / Dbf, 1);
  EXPECT_FALSE(pack.granted);
  command.Leave();
  while (!pack.granted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Granted, not refused: the command was never present at the station.
  EXPECT_EQ(pack.status, Status::Ok);
}

TEST_F(CommandsAndPack, ReadingCommandsRunSideBySideAndKeepAPackOut) {
  storage::CommandStation first, second;
  ASSERT_EQ(first.Enter(files, Dbf, storage::CommandAccess::Reading), Status::Ok);
  // Returns while first is still inside, on the same thread. If reading commands shut each other
  // out, the test would stop here.
  ASSERT_EQ(second.Enter(files, Dbf, storage::CommandAccess::Reading), Status::Ok);
  PackThread pack(qrk);
  WaitForMutexWaiters(dir / Dbf, 1);
  first.Leave();
  // One reader leaving is not enough; the pack stays blocked until second has left too.
  EXPECT_FALSE(pack.granted);
  second.Leave();
  while (!pack.granted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(pack.status, Status::Ok);
}

// A start-up waits for the pack mutex: while a command holds it (a reading one shared) a
// qrk starting takes it exclusively and waits; qrkfind waits for a writing command.
TEST_F(CommandsAndPack, AStartUpWaitsForACommand) {
  const struct {
    const char* what;
    storage::CommandAccess command;
    storage::Access station;
  } cases[] = {
      {"qrk beside a reading command", storage::CommandAccess::Reading, storage::Access::ReadWrite},
      {"qrk beside a writing command", storage::CommandAccess::Writing, storage::Access::ReadWrite},
      {"qrkfind beside a writing command", storage::CommandAccess::Writing,
       storage::Access::ReadOnly},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    storage::CommandStation command;
    ASSERT_EQ(command.Enter(files, Dbf, c.command), Status::Ok);
    std::atomic<bool> joined{false};
    Status status = Status::InvalidFunction;
    storage::Station starting;
    std::thread start([&] {
      status = starting.Join(files, Dbf, c.station);
      joined = true;
    });
    WaitForMutexWaiters(dir / Dbf, 1);
    EXPECT_FALSE(joined);
    // Has to come before the join, because the starting station is waiting for this command.
    command.Leave();
    start.join();
    EXPECT_EQ(status, Status::Ok);
    EXPECT_TRUE(starting.PresenceShared());
  }
}

TEST_F(CommandsAndPack, AReadingCommandWaitsForAPack) {
  std::atomic<bool> entered{false};
  Status status = Status::InvalidFunction;
  // Declared outside the block so that the join comes after the pack has ended; joining inside
  // would wait forever.
  std::thread reader;
  {
    storage::PackAccess pack(qrk);
    ASSERT_TRUE(pack);
    reader = std::thread([&] {
      storage::CommandStation command;
      status = command.Enter(files, Dbf, storage::CommandAccess::Reading);
      entered = true;
    });
    WaitForMutexWaiters(dir / Dbf, 1);
    EXPECT_FALSE(entered);
  }
  reader.join();
  EXPECT_EQ(status, Status::Ok);
}

// backup and recover read as a reading command: the built qrkdb waits for a pack, and a
// pack waits for either of them (held at its first read of the data set) until it ends.
constexpr std::string_view CopyingCommands[] = {"backup", "recover"};

// Any name but backup runs the recovery. The counts and messages are dropped; callers look at the
// outcome alone.
SetOutcome RunCopying(std::string_view command, storage::FileSystem& source,
                      storage::FileSystem& target) {
  if (command == "backup") {
    storage::RecordNo records = 0;
    return BackupDataSet(source, target, false, records);
  }
  Recovered recovered;
  return RecoverDataSet(
      source, target, false, [](const std::string&) {}, recovered);
}

TEST_F(CommandsAndPack, ABackupOrRecoveryDuringAPackWaitsForIt) {
  for (const std::string_view command : CopyingCommands) {
    SCOPED_TRACE(command);
    const std::string into = dir / std::string(command);
    ASSERT_EQ(mkdir(into.c_str(), 0755), 0);
    std::optional<Qrkdb> copying;
    {
      storage::PackAccess pack(qrk);
      ASSERT_TRUE(pack);
      copying.emplace(std::vector<std::string>{"-d", dir.path, std::string(command), into}, "");
      WaitForMutexWaiters(dir / Dbf, 1);
      EXPECT_TRUE(copying->Running());
      // Nothing may appear in the target while the pack runs, since a copy begun now could mix
      // files from before and after it.
      EXPECT_FALSE(files.Exists(into + "/" + Dbf));
    }
    ASSERT_EQ(copying->Wait(), 0) << copying->output;
    storage::FaultyFileSystem copy;
    ASSERT_EQ(copy.SetDataDirectory(into), Status::Ok);
    std::vector<std::string> problems;
    EXPECT_TRUE(CheckDataSet(copy, Dbf, Dbt, problems));
    std::vector<DumpEntry> entries;
    ASSERT_EQ(DumpDataSet(copy, Dbf, Dbt, entries), Status::Ok);
    EXPECT_EQ(entries.size(), Records);
  }
}

TEST_F(CommandsAndPack, APackWaitsForABackupOrRecovery) {
  for (const std::string_view command : CopyingCommands) {
    SCOPED_TRACE(command);
    // Two file systems, because source and target each need a data directory of their own.
    storage::FaultyFileSystem source, target;
    ASSERT_EQ(source.SetDataDirectory(dir.path), Status::Ok);
    const std::string into = dir / std::string(command);
    ASSERT_EQ(mkdir(into.c_str(), 0755), 0);
    ASSERT_EQ(target.SetDataDirectory(into), Status::Ok);
    std::promise<void> reading;
    std::promise<void> goOn;
    // The hook runs on the copying thread: it reports that the command has begun to read, then
    // holds it there until goOn is set. This makes the overlap with the pack certain instead of a
    // matter of timing.
    source.ArmCall(storage::FileOp::Read, 1, [&] {
      reading.set_value();
      goOn.get_future().wait();
    });
    SetOutcome done;
    std::thread copying([&] { done = RunCopying(command, source, target); });
    reading.get_future().wait();
    {
      PackThread pack(qrk);
      WaitForMutexWaiters(dir / Dbf, 1);
      EXPECT_FALSE(pack.granted);
      // The copy is let go and joined first, since the pack cannot be granted before it ends. The
      // join also makes done readable on this thread.
      goOn.set_value();
      copying.join();
      while (!pack.granted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(pack.status, Status::Ok);
    }
    EXPECT_TRUE(done.Done()) << static_cast<int>(done.step);
  }
}

TEST_F(CommandsAndPack, ACommittedPackLeftUnfinishedIsNoted) {
  // This file is what makes the difference: without it, the writing command in
  // APackWaitsForAWritingCommandAndThenRuns sees no unfinished pack. Entering still succeeds for
  // both kinds of access.
  WriteFileBytes(dir / TempDbf, "");
  for (auto access : {storage::CommandAccess::Reading, storage::CommandAccess::Writing}) {
    storage::CommandStation command;
    ASSERT_EQ(command.Enter(files, Dbf, access), Status::Ok);
    EXPECT_TRUE(command.PackLeftUnfinished());
  }
  storage::CommandStation missing;
  EXPECT_EQ(missing.Enter(files, "NONE.DBF", storage::CommandAccess::Reading),
            Status::FileNotFound);
  EXPECT_FALSE(missing.Entered());
}

}  // namespace
