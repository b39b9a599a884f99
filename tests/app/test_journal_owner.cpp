// A journal is replayed and written through only when it is root's, the user's who runs
// the program, the table owner's, or of a user whom the table's permission bits let write
// it anyway: a data set made before the journal has no QRK.JNL, and in a directory others
// may write, one of them who cannot write QRK.DBF could put there a journal whose entry
// writes what it likes into the table at the next recovery, or one of their own that the
// table owner's stations would journal into, and whose entries the recovery would then
// refuse. Every program follows the one rule; a refusal writes nothing, names QRK.JNL, its
// owner, and what to do.
//
// The entry is a true one: the first journal write of an edit of record 2, recorded, put
// into the journal of the data set as it was before that edit (so that it is due: each of
// its bytes old in the files).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "record/record.h"
#include "record/record_store.h"
#include "storage/data_set_files.h"
#include "storage/journal.h"
#include "storage/posix_file_system.h"
#include "storage/table.h"
#include "tests/app/programs_in_process.h"
#include "tests/storage/engine_fixture.h"
#include "tests/support/data_set_names.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/screen_test.h"
#include "tests/support/second_user.h"
#include "tools/backup.h"
#include "tools/data_set.h"
#include "tools/recover.h"
#include "ui/messages.h"

namespace {

using storage::Status;

constexpr uint32_t TableOwner = 1000;
constexpr uint32_t Stranger = 2000;
constexpr uint32_t Root = 0;
const std::string Jnl(storage::DataJournalName);
constexpr std::string_view Edited = "EDITED THROUGH THE JOURNAL";

// The bytes of the data set's files (QRK.DBF, QRK.DBT) in the data directory of files.
std::string Bytes(storage::FileSystem& files, const std::string& name) {
  storage::Result<storage::File> file = files.Open(name, storage::Access::ReadOnly);
  if (!file) return {};
  const storage::Result<uint64_t> size = file->Size();
  std::string bytes(size ? *size : 0, '\0');
  const std::span<uint8_t> into(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  EXPECT_EQ(file->Read(0, into), Status::Ok);
  EXPECT_EQ(file->Close(), Status::Ok);
  return bytes;
}

std::string ModelOf(storage::FileSystem& files, storage::RecordNo n) {
  std::vector<tools::DumpEntry> entries;
  EXPECT_EQ(tools::DumpDataSet(files, Dbf, Dbt, entries), Status::Ok);
  return entries.size() >= n ? entries[n - 1].model : std::string();
}

// A data set of three records in the data directory of files, and the journal entry of an
// edit of record 2's model, made and recorded: the files' bytes before the edit, and the
// entry.
struct DueEdit {
  std::string table, memo;  // the data set before the edit
  std::string entry;        // the journal's first write of the edit: the entry
};

DueEdit MakeDueEdit(storage::FileSystem& inner) {
  MakeDataSet(inner,
              {{"ONE", MemoOf({"one"})}, {"TWO", MemoOf({"two"})}, {"THREE", MemoOf({"three"})}});
  DueEdit due{Bytes(inner, Dbf), Bytes(inner, Dbt), {}};
  storage::FaultyFileSystem files(inner);
  storage::FileRecorder recorder;
  files.Record(&recorder);
  {
    storage::Result<storage::Table> table =
        storage::Table::Open(files, Dbf, storage::Sharing::Shared);
    storage::Result<storage::MemoFile> memo =
        storage::MemoFile::Open(files, Dbt, storage::Sharing::Shared);
    EXPECT_TRUE(table.ok() && memo.ok());
    if (!table || !memo) return due;
    const storage::Result<record::Record> shown = record::ReadRecord(*table, 2);
    std::vector<uint8_t> text(storage::MemoBufferSize, 0);
    const std::string two = MemoOf({"two"});
    std::copy(two.begin(), two.end(), text.begin());
    EXPECT_EQ(record::SaveEditedRecord(*table, *memo, *shown, Edited, text).outcome,
              record::SaveOutcome::Saved);
    EXPECT_EQ(table->Close(), Status::Ok);
    EXPECT_EQ(memo->Close(), Status::Ok);
  }
  files.Record(nullptr);
  for (const storage::RecordedOp& op : recorder.Take()) {
    const std::string bytes(op.bytes.begin(), op.bytes.end());
    if (op.kind == storage::RecordedKind::Write && bytes.starts_with("QRK JNL1")) {
      due.entry = bytes;
      break;
    }
  }
  EXPECT_FALSE(due.entry.empty()) << "the edit wrote no journal entry";
  return due;
}

constexpr uint32_t Runner = 1500;  // who runs the program, unless a case says otherwise
constexpr uint32_t TableGroup = 3000;
constexpr uint32_t Member = 2500;  // of TableGroup, as Runner is; the table owner and Stranger not

struct OwnerCase {
  const char* what;
  uint32_t journalOwner;
  uint32_t user;  // who runs the program
  bool trusted;
  uint32_t tableMode = 0644;  // QRK.DBF's permission bits; its group is TableGroup
};

const OwnerCase OwnerCases[] = {
    {"root's journal", Root, Runner, true},
    {"the user's own journal", Runner, Runner, true},
    {"the table owner's journal", TableOwner, Runner, true},
    {"another user's journal, the table owner running the program", Stranger, TableOwner, false},
    {"another user's journal, root running the program", Stranger, Root, false},
    {"a group member's journal, the table group-writable", Member, TableOwner, true, 0664},
    {"a group member's journal, another member running the program", Member, Runner, true, 0660},
    {"a group member's journal, the table not group-writable", Member, TableOwner, false, 0644},
    // The group's bits are a member's, even where others' would let them write.
    {"a group member's journal, the table writable by others only", Member, TableOwner, false,
     0646},
    {"a non-member's journal, the table group-writable", Stranger, TableOwner, false, 0664},
    {"anyone's journal, the table world-writable", Stranger, TableOwner, true, 0666},
};

// What a program run is to show: its exit status, a text on its screen or in its output
// (none: nothing asked), and whether the due edit is in the files afterwards (else they
// are as they were, unless the run wrote a save of its own).
struct Want {
  int exit;
  std::string_view says;
  bool replayed = false;
};

// A program run on the data set in the data directory of files: its exit status and what
// it showed (the screen, or qrkdb's output).
struct Ran {
  int exit;
  std::string shown;
};

Ran OnTheScreen(int exit) { return {exit, ScreenDump()}; }
Ran Output(const QrkdbRun& run) { return {run.exit, run.output}; }
// A qrkdb command that writes a data set into a directory (backup, recover), run into a
// new one of its own on the system's files.
template <QrkdbCommand Command>
Ran IntoANewDirectory(storage::FileSystem& files) {
  const TempDir into;
  return Output(RunQrkdb(Command, files, "", {into.path.c_str()}));
}

constexpr std::string_view CutOff = "a save was cut off by a power loss";
constexpr std::string_view Waits = "a save waits in it";
constexpr std::string_view NoneWaits = "no save waits in it: remove it";

struct ProgramPath {
  const char* name;
  Ran (*run)(storage::FileSystem& files);
  // The due edit in the journal, of a user trusted or not; then an empty journal, the same.
  Want dueTrusted, dueRefused, emptyTrusted, emptyRefused;
  bool writes;  // writes the data set when it may (then the files are not compared)
};

// The programs' every way onto a data set: qrk's start-up, qrkfind's, a reading and a
// writing qrkdb command, check, check --repair, backup and recover (into a directory of
// their own on the system's files).
// clang-format off
const ProgramPath ProgramPaths[] = {
    // name, run,
    //   due trusted, due refused, empty trusted, empty refused, writes
    {"qrk", [](storage::FileSystem& f) { return OnTheScreen(RunQrkToItsMenu(f)); },
     {0, "", true}, {1, ui::CauseJournalForeign}, {0, ""}, {1, ui::CauseJournalForeign}, true},
    {"qrkfind", [](storage::FileSystem& f) { return OnTheScreen(RunQrkFindToItsMenu(f)); },
     {1, ui::CauseJournalPending}, {1, ui::CauseJournalForeign}, {0, ""}, {0, ""}, false},
    {"qrkdb dump", [](storage::FileSystem& f) { return Output(RunQrkdb(tools::RunDump, f, "")); },
     {1, CutOff}, {1, Waits}, {0, "ONE"}, {0, "ONE"}, false},
    {"qrkdb fill 1",
     [](storage::FileSystem& f) { return Output(RunQrkdb(tools::RunFill, f, "", {"1"})); },
     {0, "", true}, {1, Waits}, {0, ""}, {1, NoneWaits}, true},
    {"qrkdb check", [](storage::FileSystem& f) { return Output(RunQrkdb(tools::RunCheck, f, "")); },
     {1, CutOff}, {1, Waits}, {0, "are sound"}, {1, NoneWaits}, false},
    {"qrkdb check --repair",
     [](storage::FileSystem& f) { return Output(RunQrkdb(tools::RunCheck, f, "", {"--repair"})); },
     {0, "left unfinished is finished", true}, {1, Waits}, {0, "are sound"}, {1, NoneWaits}, true},
    {"qrkdb backup", IntoANewDirectory<tools::RunBackup>,
     {1, CutOff}, {1, Waits}, {0, "Backed up 3 records"}, {0, "Backed up 3 records"}, false},
    {"qrkdb recover", IntoANewDirectory<tools::RunRecover>,
     {1, "left unfinished is not in the recovered data set"},
     {1, "the save that waits in it is not in the recovered data set"},
     {0, "nothing was lost"}, {0, "nothing was lost"}, false},
};
// clang-format on

// Each program on the data set with the due entry, or no entry, in a journal of each
// owner, on a memory disk: the table's owner is TableOwner, its group TableGroup. A journal the
// programs do not trust is neither replayed nor written through, and each refusal names QRK.JNL,
// its owner and what to do.
TEST(JournalOwner, ReplayedAndWrittenThroughOnlyWhenOfOneWhoMayWriteTheTable) {
  storage::MemoryDisk disk;
  disk.AddToGroup(Member, TableGroup);
  disk.AddToGroup(Runner, TableGroup);
  storage::MemoryFileSystem maker(disk);
  const DueEdit due = MakeDueEdit(maker);
  for (const OwnerCase& c : OwnerCases) {
    for (const bool pending : {true, false}) {
      for (const ProgramPath& path : ProgramPaths) {
        SCOPED_TRACE(std::string(c.what) + (pending ? ", a save due" : ", empty") + ": " +
                     path.name);
        disk.Put(Dbf, due.table);
        disk.Put(Dbt, due.memo);
        disk.Put(Jnl, pending ? due.entry : std::string());
        ASSERT_TRUE(disk.SetOwner(Dbf, TableOwner) && disk.SetOwner(Dbt, TableOwner));
        ASSERT_TRUE(disk.SetGroup(Dbf, TableGroup) && disk.SetMode(Dbf, c.tableMode));
        ASSERT_TRUE(disk.SetOwner(Jnl, c.journalOwner));
        storage::MemoryFileSystem files(disk, c.user);
        const Want& want = pending ? (c.trusted ? path.dueTrusted : path.dueRefused)
                                   : (c.trusted ? path.emptyTrusted : path.emptyRefused);
        const Ran ran = path.run(files);
        EXPECT_EQ(ran.exit, want.exit) << ran.shown;
        EXPECT_NE(ran.shown.find(want.says), std::string::npos) << ran.shown;
        if (!c.trusted && want.exit != 0) {
          EXPECT_NE(ran.shown.find(Jnl), std::string::npos) << ran.shown;
        }
        const bool qrkdb = std::string_view(path.name).starts_with("qrkdb");
        if (qrkdb && !c.trusted && want.exit != 0) {
          EXPECT_NE(ran.shown.find("belongs to user " + std::to_string(c.journalOwner)),
                    std::string::npos)
              << ran.shown;
        }
        if (want.replayed) {
          EXPECT_EQ(ModelOf(files, 2), Edited);
        } else if (pending || !path.writes || !c.trusted) {
          EXPECT_TRUE(*disk.Bytes(Dbf) == due.table && *disk.Bytes(Dbt) == due.memo)
              << "the files were written";
        }
      }
    }
  }
}

// A data set made in a directory that holds another user's journal (init; backup and
// recover into it) gets a journal the programs use: that one goes, and qrk starts on the
// new data set.
TEST(JournalOwner, ANewDataSetDropsAJournalOfAnotherUser) {
  storage::MemoryDisk disk;
  storage::MemoryFileSystem source(disk);
  const DueEdit due = MakeDueEdit(source);
  using Make = std::function<bool(storage::FileSystem & target)>;
  const std::pair<const char*, Make> makers[] = {
      {"init",
       [](storage::FileSystem& target) {
         return RunQrkdbQuietly(tools::RunInit, target, "") == tools::ExitDone;
       }},
      {"backup",
       [&](storage::FileSystem& target) {
         storage::RecordNo records = 0;
         return tools::BackupDataSet(source, target, false, records).Done();
       }},
      {"recover",
       [&](storage::FileSystem& target) {
         tools::Recovered recovered;
         return tools::RecoverDataSet(
                    source, target, false, [](const std::string&) {}, recovered)
             .Done();
       }},
  };
  for (const auto& [name, make] : makers) {
    SCOPED_TRACE(name);
    storage::MemoryDisk there;
    there.Put(Jnl, due.entry);
    ASSERT_TRUE(there.SetOwner(Jnl, Stranger));
    storage::MemoryFileSystem target(there, Runner);
    EXPECT_TRUE(make(target));
    EXPECT_EQ(storage::ForeignJournalOwner(target, Dbf), std::nullopt);
    EXPECT_EQ(RunQrkToItsMenu(target), 0) << ScreenDump();
  }
}

// On the system's files in dir (the data directory of files): a data set of root's in a sticky
// directory everyone may write, made before the journal (no QRK.JNL), the due edit's files; the
// user nobody then plants the due entry as QRK.JNL (its output "planted" when it could).
struct Planted {
  DueEdit due;
  SecondUserRun planting;
};

Planted PlantAsSecondUser(const TempDir& dir, storage::PosixFileSystem& files) {
  EXPECT_EQ(files.SetDataDirectory(dir.path), Status::Ok);
  Planted planted{MakeDueEdit(files), {}};
  const DueEdit& due = planted.due;
  for (const auto& [name, bytes] : {std::pair{Dbf, due.table}, std::pair{Dbt, due.memo}}) {
    storage::Result<storage::File> file = files.Open(name);
    EXPECT_TRUE(file.ok());
    if (!file) return planted;
    const std::span<const uint8_t> before(reinterpret_cast<const uint8_t*>(bytes.data()),
                                          bytes.size());
    EXPECT_EQ(file->Write(0, before), Status::Ok);
    EXPECT_EQ(file->Truncate(bytes.size()), Status::Ok);
    EXPECT_EQ(file->Close(), Status::Ok);
  }
  EXPECT_EQ(files.Unlink(Jnl), Status::Ok);
  EXPECT_FALSE(files.Exists(Jnl));
  EXPECT_EQ(chmod(dir.path.c_str(), 01777), 0);
  const std::string path = dir / Jnl;
  planted.planting = RunAsSecondUser([&] {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    const bool written = fd >= 0 && write(fd, due.entry.data(), due.entry.size()) ==
                                        static_cast<ssize_t>(due.entry.size());
    if (fd >= 0) close(fd);
    return std::string(written ? "planted" : "refused");
  });
  if (planted.planting.output == "planted") {
    EXPECT_EQ(files.Look(Jnl).owner, SecondUserId);
  }
  return planted;
}

// root's recovery (check --repair, qrk's start-up) refuses a journal nobody planted
// beside a table nobody may only read, names its owner, and writes nothing.
TEST(JournalOwner, APlantedJournalIsNotReplayedOnTheSystemsFiles) {
  TempDir dir;
  storage::PosixFileSystem files;
  const Planted planted = PlantAsSecondUser(dir, files);
  if (!planted.planting.ran) GTEST_SKIP() << "no second user: " << planted.planting.whyNot;
  ASSERT_EQ(planted.planting.output, "planted");
  const DueEdit& due = planted.due;

  EXPECT_EQ(storage::RecoverJournal(files, Dbf).status(), Status::JournalForeign);
  const QrkdbRun repair = RunQrkdb(tools::RunCheck, files, dir.path, {"--repair"});
  EXPECT_EQ(repair.exit, 1);
  EXPECT_NE(repair.output.find(std::to_string(SecondUserId)), std::string::npos) << repair.output;
  EXPECT_EQ(RunQrkToItsMenu(files), 1);
  EXPECT_TRUE(ScreenHas(Jnl) && ScreenHas(ui::CauseJournalForeign)) << ScreenDump();
  EXPECT_EQ(Bytes(files, Dbf), due.table);
  EXPECT_EQ(Bytes(files, Dbt), due.memo);
}

// The same journal beside a table that nobody may write through its group's bits (the
// group nobody's own) or others' is replayed: by root's qrk as it starts.
TEST(JournalOwner, AJournalOfOneWhoMayWriteTheTableIsReplayedOnTheSystemsFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give the table to nobody's group";
  struct TableRights {
    const char* what;
    gid_t group;
    mode_t mode;
  };
  for (const TableRights& rights :
       {TableRights{"its group's", SecondUserId, 0664}, TableRights{"others'", 0, 0666}}) {
    SCOPED_TRACE(rights.what);
    TempDir dir;
    storage::PosixFileSystem files;
    const Planted planted = PlantAsSecondUser(dir, files);
    if (!planted.planting.ran) GTEST_SKIP() << "no second user: " << planted.planting.whyNot;
    ASSERT_EQ(planted.planting.output, "planted");
    const std::string table = dir / Dbf;
    ASSERT_EQ(chown(table.c_str(), 0, rights.group), 0);
    ASSERT_EQ(chmod(table.c_str(), rights.mode), 0);
    EXPECT_EQ(RunQrkToItsMenu(files), 0) << ScreenDump();
    EXPECT_EQ(ModelOf(files, 2), Edited);
  }
}

// On the system's files: in a sticky directory, a journal of a third user, which the user
// nobody may not remove, stops nobody's init, and a backup of a data set into it, before
// they make anything, and they say why.
TEST(JournalOwner, AJournalOfAnotherUserThatMayNotGoStopsANewDataSet) {
  constexpr uid_t ThirdUser = SecondUserId - 1;
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a file to a third user";
  TempDir source;
  ASSERT_EQ(chmod(source.path.c_str(), 0755), 0);
  storage::PosixFileSystem files;
  ASSERT_EQ(files.SetDataDirectory(source.path), Status::Ok);
  MakeDataSet(files, {{"ONE", MemoOf({"one"})}});
  struct Maker {
    const char* name;
    QrkdbCommand command;
    bool intoIt;           // the directory is the command's argument, not its data directory
    std::string_view why;  // said after the journal's name
  };
  for (const Maker& maker : {Maker{"init", tools::RunInit, false, ", the journal of another user"},
                             Maker{"backup", tools::RunBackup, true,
                                   " is the journal of another user, which the new data set "
                                   "cannot use, and you may not remove it"}}) {
    SCOPED_TRACE(maker.name);
    TempDir dir;
    ASSERT_EQ(chmod(dir.path.c_str(), 01777), 0);
    const std::string jnl = dir / Jnl;
    const int fd = open(jnl.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(close(fd), 0);
    ASSERT_EQ(chown(jnl.c_str(), ThirdUser, ThirdUser), 0);
    const SecondUserRun made = RunAsSecondUser([&] {
      storage::PosixFileSystem as;
      const std::string& data = maker.intoIt ? source.path : dir.path;
      if (as.SetDataDirectory(data) != Status::Ok) return std::string("no directory");
      std::vector<const char*> args;
      if (maker.intoIt) args.push_back(dir.path.c_str());
      const QrkdbRun run = RunQrkdb(maker.command, as, data, args);
      return std::to_string(run.exit) + " " + run.output;
    });
    if (!made.ran) GTEST_SKIP() << "no second user: " << made.whyNot;
    EXPECT_TRUE(made.output.starts_with("1 qrkdb: cannot ")) << made.output;
    EXPECT_NE(made.output.find(jnl + std::string(maker.why)), std::string::npos) << made.output;
    const auto left = std::distance(std::filesystem::directory_iterator(dir.path),
                                    std::filesystem::directory_iterator());
    EXPECT_EQ(left, 1) << "more than the journal is left";
  }
}

}  // namespace
