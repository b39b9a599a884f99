// qrkdb backup while another station saves: its save put at every step of the backup in
// turn, and a stream of saves from another process on one CPU; each copy must be the data
// set as it was at one moment of the stream, pass the check and open as qrk opens it. Then
// what backup and recover refuse to write over, and a failure at every step of writing the
// new data set, which must leave the directory as it was.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "record/record.h"
#include "record/record_store.h"
#include "storage/data_set_files.h"
#include "storage/memo_file.h"
#include "storage/qrk_layout.h"
#include "storage/station.h"
#include "storage/table.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/data_set_names.h"
#include "tests/support/faulty_file_system.h"
#include "tools/backup.h"
#include "tools/data_set.h"
#include "tools/recover.h"

using tools::BackupDataSet;
using tools::CheckDataSet;
using tools::FillDataSet;
using tools::InitDataSet;
using tools::RecordWithMemo;
using tools::RecoverDataSet;
using tools::Recovered;
using tools::SetOutcome;
using tools::SetStep;
using tools::WalkRecords;

namespace {

using storage::FileOp;
// Every file system of these tests can fail or interleave a chosen call.
using FileSystem = storage::FaultyFileSystem;
using storage::Status;

// A data set as its records: the model without trailing blanks, and the description.
using Records = std::vector<std::pair<std::string, std::string>>;

Records ReadSet(FileSystem& files) {
  Records records;
  const Status walked = WalkRecords(files, Dbf, Dbt, [&](const RecordWithMemo& r) {
    std::string model(r.record.Model());
    model.erase(model.find_last_not_of(' ') + 1);
    EXPECT_EQ(r.memoRead, Status::Ok) << "record " << r.record.Number();
    records.emplace_back(model, r.memo);
    return true;
  });
  EXPECT_EQ(walked, Status::Ok);
  return records;
}

// The copy passes the check and opens as qrk opens its files.
void ExpectSoundAndOpenable(FileSystem& files) {
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckDataSet(files, Dbf, Dbt, problems));
  for (const std::string& p : problems) ADD_FAILURE() << p;
  storage::Result<storage::Table> table =
      storage::Table::Open(files, Dbf, storage::Sharing::Shared);
  ASSERT_TRUE(table.ok()) << StatusCode(table.status());
  EXPECT_TRUE(storage::HasQrkLayout(*table));
  EXPECT_TRUE(storage::MemoFile::Open(files, Dbt, storage::Sharing::Shared).ok());
}

std::string SaveModel(int i, bool append) {
  return (append ? "NEW " : "EDIT ") + std::to_string(i);
}
std::string SaveMemo(int i) {
  return "save " + std::to_string(i) + "\r\n" + std::string(static_cast<size_t>(i % 4) * 450, '.');
}

// Save i of a stream of saves (i in its model and description): an append, or the edit
// of the record at index.
struct Save {
  int i;
  bool append;
  std::size_t index = 0;
};

// The saves of the other process's stream: every third appends, the others edit a record
// chosen by i alone.
Save StreamSave(int i, std::size_t count) {
  return {i, i % 3 == 0, static_cast<std::size_t>(i) * 7919 % count};
}

void Apply(Records& records, const Save& save) {
  if (save.append) {
    records.emplace_back(SaveModel(save.i, true), SaveMemo(save.i));
  } else {
    records[save.index] = {SaveModel(save.i, false), SaveMemo(save.i)};
  }
}

// The last save of a stream that records show; 0 when none.
int LastSave(const Records& records) {
  int last = 0;
  for (const auto& [model, memo] : records) {
    for (const std::string_view kind : {"NEW ", "EDIT "}) {
      if (model.starts_with(kind)) last = std::max(last, std::stoi(model.substr(kind.size())));
    }
  }
  return last;
}

// Another station: its own file system and shared files, saving as qrk saves.
class OtherStation {
 public:
  explicit OtherStation(const std::string& dir) {
    EXPECT_EQ(files_.SetDataDirectory(dir), Status::Ok);
    // The saves' syncs change nothing of what the stations see of each other.
    files_.SetSaveSyncs(storage::SaveSyncs::Deferred);
    storage::Result<storage::Table> table =
        storage::Table::Open(files_, Dbf, storage::Sharing::Shared);
    storage::Result<storage::MemoFile> memo =
        storage::MemoFile::Open(files_, Dbt, storage::Sharing::Shared);
    EXPECT_TRUE(table.ok() && memo.ok());
    if (table) table_.emplace(std::move(*table));
    if (memo) memo_.emplace(std::move(*memo));
  }

  std::size_t Count() const { return table_->Count(); }

  // true when it was saved.
  bool Make(const Save& save) {
    std::vector<uint8_t> text(storage::MemoBufferSize, 0);
    const std::string memo = SaveMemo(save.i);
    std::copy(memo.begin(), memo.end(), text.begin());
    text[memo.size()] = storage::EndByte;
    if (save.append) {
      return record::AppendNewRecord(*table_, *memo_, SaveModel(save.i, true), text).number.ok();
    }
    const auto n = static_cast<storage::RecordNo>(save.index + 1);
    const storage::Result<record::Record> shown = record::ReadRecord(*table_, n);
    if (!shown) return false;
    const record::SaveResult saved =
        record::SaveEditedRecord(*table_, *memo_, *shown, SaveModel(save.i, false), text);
    return saved.outcome == record::SaveOutcome::Saved;
  }

 private:
  FileSystem files_;
  std::optional<storage::Table> table_;
  std::optional<storage::MemoFile> memo_;
};

// Lock requests now blocked on one of the files.
int BlockedOn(const std::vector<std::string>& paths) {
  std::vector<std::string> ids;
  for (const std::string& path : paths) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) continue;
    char id[48];
    std::snprintf(id, sizeof id, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    ids.emplace_back(id);
  }
  std::ifstream locks("/proc/locks");
  int blocked = 0;
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    const std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    if (w.size() >= 7 && w[1] == "->" && std::find(ids.begin(), ids.end(), w[6]) != ids.end()) {
      ++blocked;
    }
  }
  return blocked;
}

class DataSet : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
    std::string message;
    ASSERT_EQ(InitDataSet(files, data, message), Status::Ok) << message;
    ASSERT_EQ(FillDataSet(files, data, 1, 40, 700), Status::Ok);
    ASSERT_EQ(source.SetDataDirectory(data), Status::Ok);
  }

  // A new directory for a copy, with its file system.
  std::string NewDirectory(FileSystem& target) {
    const std::string path = dir / ("copy" + std::to_string(++copies));
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
    EXPECT_EQ(target.SetDataDirectory(path), Status::Ok);
    return path;
  }

  TempDir dir;
  std::string data = dir / "data";
  FileSystem files;   // the test's own look at the files
  FileSystem source;  // the backup's
  int copies = 0;
};

SetOutcome Backup(FileSystem& source, FileSystem& target, bool replace) {
  storage::RecordNo records = 0;
  return BackupDataSet(source, target, replace, records);
}

TEST_F(DataSet, AnotherStationSavesAtEveryStepOfABackup) {
  // A table of several of the backup's reads.
  ASSERT_EQ(FillDataSet(files, data, 41, 2000, 100), Status::Ok);
  Records expected = ReadSet(source);
  {
    FileSystem target;
    NewDirectory(target);
    source.ClearFaults();
    ASSERT_TRUE(Backup(source, target, false).Done());
    EXPECT_EQ(ReadSet(target), expected);
  }
  std::map<FileOp, int> calls;
  for (int op = 0; op < static_cast<int>(FileOp::Count); ++op) {
    calls[static_cast<FileOp>(op)] = source.Calls(static_cast<FileOp>(op));
  }
  OtherStation other(data);
  int i = 0;
  for (const auto& [op, count] : calls) {
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE("call " + std::to_string(n) + " of op " + std::to_string(static_cast<int>(op)));
      // Two saves, one after the other: the first record edited, then the last one or a
      // new one. A copy taken in parts would show the second without the first.
      i += 2;
      const Save saves[2] = {{i - 1, false, 0}, {i, n % 2 == 0, expected.size() - 1}};
      std::thread saver;
      std::atomic<int> saved{0};
      std::atomic<bool> ended{false};
      source.ClearFaults();
      source.ArmCall(op, n, [&] {
        saver = std::thread([&] {
          for (const Save& save : saves) saved += other.Make(save) ? 1 : 0;
          ended = true;
        });
        // On until the saves are done or wait for a lock the backup holds (the journal's
        // too, which its look at the journal holds shared).
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const std::vector<std::string> locked = {
            data + "/" + Dbf, data + "/" + Dbt, data + "/" + std::string(storage::DataJournalName)};
        while (!ended && BlockedOn(locked) == 0) {
          ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the saves neither end nor wait";
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
      });
      FileSystem target;
      const std::string copy = NewDirectory(target);
      const SetOutcome done = Backup(source, target, false);
      ASSERT_TRUE(saver.joinable());
      saver.join();
      ASSERT_EQ(saved, 2);
      ASSERT_TRUE(done.Done()) << static_cast<int>(done.step);
      Records first = expected;
      Apply(first, saves[0]);
      Records both = first;
      Apply(both, saves[1]);
      const Records copied = ReadSet(target);
      EXPECT_TRUE(copied == expected || copied == first || copied == both)
          << "the copy holds no state of saves " << i - 1 << " and " << i;
      ExpectSoundAndOpenable(target);
      expected = std::move(both);
      RemoveTree(copy);
    }
  }
  EXPECT_EQ(ReadSet(source), expected);
}

// What another process's stream of saves has come to.
struct StreamProgress {
  std::atomic<int> started{0};
  std::atomic<int> acked{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> failed{false};
};

TEST_F(DataSet, BackupsDuringAStreamOfSavesOnOneCpu) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (std::size_t cpu = 0; cpu < std::size_t{CPU_SETSIZE}; ++cpu) {
    if (CPU_ISSET(cpu, &before)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // Enough records that a backup takes several turns of the CPU.
  ASSERT_EQ(FillDataSet(files, data, 41, 4000, 700), Status::Ok);
  const Records initial = ReadSet(source);
  void* shared = mmap(nullptr, sizeof(StreamProgress), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* progress = new (shared) StreamProgress;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    OtherStation other(data);
    for (int i = 1; i <= 100000 && !progress->stop; ++i) {
      progress->started = i;
      if (!other.Make(StreamSave(i, other.Count()))) progress->failed = true;
      progress->acked = i;
    }
    _exit(0);
  }
  // The backups one after the other while the saves go on; looked at once they have ended.
  struct Copy {
    std::string path;
    int ackedBefore;
    int startedAfter;
  };
  std::vector<Copy> made;
  for (int b = 0; b < 30; ++b) {
    FileSystem target;
    Copy copy{NewDirectory(target), progress->acked, 0};
    const SetOutcome done = Backup(source, target, false);
    copy.startedAfter = progress->started;
    ASSERT_TRUE(done.Done()) << static_cast<int>(done.step);
    made.push_back(copy);
  }
  progress->stop = true;
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_FALSE(progress->failed);
  EXPECT_GT(made.back().ackedBefore, 0) << "no save went on beside the backups";
  munmap(shared, sizeof(StreamProgress));

  Records state = initial;
  int applied = 0;
  for (const Copy& copy : made) {
    FileSystem target;
    ASSERT_EQ(target.SetDataDirectory(copy.path), Status::Ok);
    const Records copied = ReadSet(target);
    const int k = LastSave(copied);
    // Every save acknowledged before the backup began is in it, none begun after it ended.
    EXPECT_LE(copy.ackedBefore, k);
    EXPECT_LE(k, copy.startedAfter);
    ASSERT_GE(k, applied) << "a later backup shows an earlier moment";
    while (applied < k) Apply(state, StreamSave(++applied, state.size()));
    EXPECT_TRUE(copied == state) << copy.path << " holds no state of the stream (save " << k << ")";
    ExpectSoundAndOpenable(target);
  }
}

// ---- What backup and recover refuse, and their failures ----

SetOutcome Recover(FileSystem& source, FileSystem& target, bool replace) {
  Recovered recovered;
  const SetOutcome done = RecoverDataSet(
      source, target, replace, [](const std::string&) {}, recovered);
  EXPECT_FALSE(recovered.lost);
  return done;
}

struct Command {
  const char* name;
  SetOutcome (*run)(FileSystem&, FileSystem&, bool);
};
constexpr Command Commands[] = {{"backup", Backup}, {"recover", Recover}};

// Each name of a directory with what it holds: a link as "-> " and where it points.
std::map<std::string, std::string> Listing(const std::string& path) {
  std::map<std::string, std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::array<char, 4096> link{};
      const ssize_t n = readlink((path + "/" + name).c_str(), link.data(), link.size());
      names[name] = n >= 0 ? "-> " + std::string(link.data(), static_cast<size_t>(n))
                           : ReadFileBytes(path + "/" + name);
    }
    closedir(d);
  }
  return names;
}

TEST_F(DataSet, WhatStandsInTheWayIsNeitherReplacedNorWrittenThrough) {
  const std::string outside = dir / "outside";  // a file of the user's that a link names
  WriteFileBytes(outside, "the user's own file");
  const auto file = [](std::string name) {
    return [name](const std::string& at) { WriteFileBytes(at + "/" + name, "was there"); };
  };
  const auto link = [&outside](std::string name) {
    return [name, &outside](const std::string& at) {
      ASSERT_EQ(symlink(outside.c_str(), (at + "/" + name).c_str()), 0);
    };
  };
  struct Case {
    const char* what;
    std::function<void(const std::string&)> put;
    bool replace;
    SetStep step;
    Status status;
  };
  const Case cases[] = {
      {"a table", file(Dbf), false, SetStep::Taken, Status::FileExists},
      {"a memo file", file(Dbt), false, SetStep::Taken, Status::FileExists},
      {"a link as the table", link(Dbf), false, SetStep::Taken, Status::FileExists},
      {"a link as the table, replacing", link(Dbf), true, SetStep::NotPlain, Status::SymbolicLink},
      {"a link as the memo file, replacing", link(Dbt), true, SetStep::NotPlain,
       Status::SymbolicLink},
      {"a work file left", file("QRK.DBF.part"), false, SetStep::Leftover, Status::FileExists},
      {"a link as a work file, replacing", link("QRK.DBT.part"), true, SetStep::Leftover,
       Status::SymbolicLink},
      {"a pack cut off there, replacing", file(TempDbf), true, SetStep::TargetPack,
       Status::PackUnfinished},
  };
  for (const Command& command : Commands) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command.name) + ": " + c.what);
      FileSystem target;
      const std::string there = NewDirectory(target);
      c.put(there);
      const auto before = Listing(there);
      const SetOutcome done = command.run(source, target, c.replace);
      EXPECT_EQ(done.step, c.step);
      EXPECT_EQ(done.status, c.status);
      EXPECT_EQ(Listing(there), before);
      EXPECT_EQ(ReadFileBytes(outside), "the user's own file");
    }
    // The data directory itself holds the files being read.
    const auto before = Listing(data);
    const SetOutcome itself = command.run(source, source, true);
    EXPECT_EQ(itself.step, SetStep::SameFiles) << command.name;
    EXPECT_EQ(Listing(data), before);
  }
}

TEST_F(DataSet, ADataSetIsReplacedOnlyWhileNobodyHasItOpen) {
  for (const Command& command : Commands) {
    SCOPED_TRACE(command.name);
    FileSystem target;
    const std::string there = NewDirectory(target);
    std::string message;
    ASSERT_EQ(InitDataSet(target, "", message), Status::Ok);
    ASSERT_EQ(FillDataSet(target, "", 1, 3, 50), Status::Ok);
    WriteFileBytes(there + "/" + Bak, "the memo file before its last pack");
    const auto before = Listing(there);
    {
      FileSystem qrk;
      ASSERT_EQ(qrk.SetDataDirectory(there), Status::Ok);
      storage::Station station;
      ASSERT_EQ(station.Join(qrk, Dbf), Status::Ok);
      const SetOutcome refused = command.run(source, target, true);
      EXPECT_EQ(refused.step, SetStep::InUse);
      EXPECT_EQ(Listing(there), before);
    }
    ASSERT_TRUE(command.run(source, target, true).Done());
    EXPECT_EQ(ReadSet(target), ReadSet(source));
    ExpectSoundAndOpenable(target);
    const auto after = Listing(there);
    EXPECT_EQ(after.at(Bak), before.at(Bak));
    // The data set, the backup of its memo file and its journal, emptied: nothing else.
    EXPECT_EQ(after.size(), 4u);
    EXPECT_EQ(after.at(std::string(storage::DataJournalName)).substr(0, 8), std::string(8, '\0'));
  }
}

TEST_F(DataSet, AFailureAtAnyStepOfWritingLeavesTheDirectoryAsItWas) {
  for (const Command& command : Commands) {
    std::map<FileOp, int> calls;
    {
      FileSystem target;
      NewDirectory(target);
      ASSERT_TRUE(command.run(source, target, false).Done());
      for (int op = 0; op < static_cast<int>(FileOp::Count); ++op) {
        calls[static_cast<FileOp>(op)] = target.Calls(static_cast<FileOp>(op));
      }
    }
    for (const auto& [op, count] : calls) {
      // A removal that fails is the one step whose failure leaves a file behind.
      if (op == FileOp::Unlink) continue;
      for (int n = 1; n <= count; ++n) {
        SCOPED_TRACE(std::string(command.name) + ": call " + std::to_string(n) + " of op " +
                     std::to_string(static_cast<int>(op)));
        FileSystem target;
        const std::string there = NewDirectory(target);
        target.ArmFault(op, n, storage::FaultAction::Fail, Status::GeneralFailure);
        const SetOutcome done = command.run(source, target, false);
        if (done.step == SetStep::DirectorySync) {
          // The last step: the data set is in place, and the failure said.
          EXPECT_EQ(op, FileOp::SyncDirectory);
          target.ClearFaults();
          EXPECT_EQ(ReadSet(target), ReadSet(source));
          continue;
        }
        EXPECT_FALSE(done.Done());
        EXPECT_EQ(done.status, Status::GeneralFailure);
        EXPECT_TRUE(Listing(there).empty());
      }
    }
  }
}

}  // namespace
