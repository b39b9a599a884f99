// The pack in a data directory that other users may write: a link, a directory or another
// user's file at a name the pack makes, replaces or renames. Found before the removal,
// it stops it with a panel naming it and nothing changed; put there at any moment of the
// pack, it is never written through, never renamed into a data file's place and never
// removed, and the pack is either done, undone, or finished by the next start once the
// name is free. A file a link names lies outside the data set: it never changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/qrk_run.h"
#include "functions/user_functions.h"
#include "tests/remove/pack_test_support.h"
#include "tests/support/data_set_names.h"
#include "tests/support/second_user.h"
#include "tests/support/test_screen.h"

namespace {

using storage::FileOp;
using storage::Status;

const std::string Precious = "private/precious";  // what a planted link names
const std::string PreciousBytes = "a file only the user of the program may write";

std::vector<TestRecord> Records() {
  return {{"One", MemoOf({"memo one"})},
          {"Two", MemoOf({"memo two", "of two lines"})},
          {"Three", std::string(600, 'c') + "\r\n"},
          {"Four", MemoOf({"memo four"})}};
}
std::vector<TestRecord> Kept() {
  std::vector<TestRecord> r = Records();
  r.erase(r.begin() + 1);
  return r;
}
const char* const Keys = "2\rY";

enum class Thing : uint8_t { Link, DanglingLink, Directory };

void Plant(const std::string& name, Thing thing) {
  switch (thing) {
    case Thing::Link: ASSERT_EQ(symlink(Precious.c_str(), name.c_str()), 0) << name; break;
    case Thing::DanglingLink: ASSERT_EQ(symlink("private/none", name.c_str()), 0) << name; break;
    case Thing::Directory: ASSERT_EQ(mkdir(name.c_str(), 0755), 0) << name; break;
  }
}

bool IsLink(const std::string& name) {
  struct stat st {};
  return lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
bool IsPlainFile(const std::string& name) {
  struct stat st {};
  return lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The removal panel: its first line, its status and its message.
std::string RemovalPanel() {
  return ScreenText(25, 18, 40) + "|" + ScreenText(34, 20, 12) + "|" + ScreenText(26, 22, 40);
}
std::string PanelOf(const std::string& name, const char* status, std::string_view message) {
  std::string heading = " ERROR WITH FILE " + name + ".";
  heading.resize(40, ' ');
  std::string text(message);
  text.resize(40, ' ');
  return heading + "|" + status + "|" + text;
}

class PackNames : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::filesystem::create_directory("private");
    std::ofstream(Precious) << PreciousBytes;
  }
  void MakeFiles() {
    MakeDataSet(Records());
    std::ofstream(Bak) << "older backup";
  }
};

TEST_F(PackNames, ANameInTheWayStopsTheRemovalBeforeAnything) {
  struct Case {
    const char* what;
    std::string name;
    Thing thing;
    const char* status;
  };
  const Case cases[] = {
      {"QRK.BAK a directory", Bak, Thing::Directory, " Error #  5."},
      {"QRK.BAK a link", Bak, Thing::Link, " Error #102."},
      {"Temp.DBT a link", TempDbt, Thing::Link, " Error #102."},
      {"Temp.DBT a dangling link", TempDbt, Thing::DanglingLink, " Error #102."},
      {"Temp.DBT a directory", TempDbt, Thing::Directory, " Error # 80."},
      {"Temp.DBX a link", TempDbx, Thing::Link, " Error #102."},
      {"Temp.DBX a directory", TempDbx, Thing::Directory, " Error # 80."},
      {"Temp.DBF a link", TempDbf, Thing::Link, " Error #102."},
      {"Temp.DBF a directory", TempDbf, Thing::Directory, " Error #  5."},
      {"QRK.DBT a link to the memo file moved aside", Dbt, Thing::Link, " Error #102."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeDataSet(Records());
    const std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
    ASSERT_NO_FATAL_FAILURE(StartShell());
    // Put there after the program started, as another user of the directory would.
    if (c.name == Dbt) {
      ASSERT_EQ(std::rename(Dbt.c_str(), Precious.c_str()), 0);
    } else if (c.name == Bak) {
      std::filesystem::remove(Bak);
    }
    Plant(c.name, c.thing);
    const std::string precious = FileBytes(Precious);
    ScriptText(Keys);
    functions::RemoveFunction(session);
    EXPECT_EQ(RemovalPanel(), PanelOf(c.name, c.status, "Record not marked yet for removal !"))
        << ScreenDump();
    EXPECT_FALSE(ScreenHas("Success!"));
    EXPECT_EQ(FileBytes(Dbf), table);
    EXPECT_EQ(FileBytes(Precious), precious);
    EXPECT_EQ(c.thing == Thing::Directory ? std::filesystem::is_directory(c.name) : IsLink(c.name),
              true)
        << "what stood in the way is not there as it was";
    std::vector<std::string> left;
    for (const std::string& name : {TempDbt, TempDbx, TempDbf}) {
      if (name != c.name && std::filesystem::exists(std::filesystem::symlink_status(name))) {
        left.push_back(name);
      }
    }
    EXPECT_EQ(left, std::vector<std::string>{});
    EXPECT_TRUE(PackLocksFree());

    // With the name free again, the same removal goes through.
    std::filesystem::remove(c.name);
    if (c.name == Dbt) {
      ASSERT_EQ(std::rename(Precious.c_str(), Dbt.c_str()), 0);
    }
    EXPECT_EQ(FileBytes(Dbt), memo);
    ScriptText(Keys);
    functions::RemoveFunction(session);
    EXPECT_TRUE(ScreenHas("Success!")) << ScreenDump();
    EXPECT_EQ(StoredRecords(), AsStored(Kept()));
    EXPECT_EQ(CheckProblems(), std::vector<std::string>{});
    ExpectHandlesInStep(session);
    app::CloseDataFiles(session);
    std::filesystem::remove(Bak);
    std::ofstream(Precious) << PreciousBytes;
  }
}

// How a link is put at a name in the middle of a pack: where the name is free, or over
// whatever the name is (the pack's own files too: removing them is in the power of any
// user who may write the directory, and loses the pack, but must never let it write
// through the link).
enum class Planting : uint8_t { WhereFree, OverAnything };

TEST_F(PackNames, ALinkPutThereAtAnyStepIsNeverWrittenThrough) {
  constexpr FileOp Ops[] = {FileOp::Open,   FileOp::Create,   FileOp::Close, FileOp::Read,
                            FileOp::Write,  FileOp::Truncate, FileOp::Size,  FileOp::Sync,
                            FileOp::Rename, FileOp::Unlink,   FileOp::Lock,  FileOp::SyncDirectory};
  std::vector<std::pair<FileOp, int>> steps;
  MakeFiles();
  ASSERT_NO_FATAL_FAILURE(StartShell());
  files.ClearFaults();
  ScriptText(Keys);
  functions::RemoveFunction(session);
  ASSERT_TRUE(ScreenHas("Success!"));
  for (FileOp op : Ops) {
    for (int n = 1; n <= files.Calls(op); ++n) steps.emplace_back(op, n);
  }
  app::CloseDataFiles(session);

  int stopped = 0;
  for (Planting planting : {Planting::WhereFree, Planting::OverAnything}) {
    for (const std::string& name : {TempDbt, TempDbx, TempDbf, Bak}) {
      for (const auto& [op, nth] : steps) {
        SCOPED_TRACE(name + (planting == Planting::WhereFree ? " where free" : " over anything") +
                     " at call " + std::to_string(nth) + " of op " +
                     std::to_string(static_cast<int>(op)));
        MakeFiles();
        const std::string oldMemo = FileBytes(Dbt);
        ASSERT_NO_FATAL_FAILURE(StartShell());
        ScriptText(Keys);
        bool planted = false;
        files.ArmCall(op, nth, [&, planting, name = name] {
          if (planting == Planting::WhereFree) {
            planted = symlink(Precious.c_str(), name.c_str()) == 0;
          } else {
            planted = symlink(Precious.c_str(), "planting") == 0 &&
                      std::rename("planting", name.c_str()) == 0;
          }
        });
        functions::RemoveFunction(session);
        files.ClearFaults();

        EXPECT_EQ(FileBytes(Precious), PreciousBytes) << "written through the link";
        EXPECT_FALSE(IsLink(Dbf));
        EXPECT_FALSE(IsLink(Dbt)) << "a link took the memo file's name";
        if (planting == Planting::WhereFree) {
          EXPECT_TRUE(IsPlainFile(Dbf) && IsPlainFile(Dbt));
        }
        if (planted) {
          EXPECT_TRUE(IsLink(name)) << "the link was moved or removed";
        }
        const bool packed = ScreenHas("Success! Record marked, removed, repacked.");
        const bool committed = std::filesystem::exists(TempDbf) && !IsLink(TempDbf);
        if (packed) {
          EXPECT_EQ(StoredRecords(), AsStored(Kept()));
        } else {
          ++stopped;
          EXPECT_TRUE(planted) << "the pack stopped on nothing" << ScreenDump();
          EXPECT_TRUE(ScreenHas(" ERROR WITH ")) << ScreenDump();
        }
        if (planting == Planting::WhereFree && !packed && !committed) {
          // Stopped before its commit: undone, the panel names what stood in the way.
          EXPECT_TRUE(ScreenHas(" ERROR WITH FILE " + name + ".")) << ScreenDump();
          EXPECT_EQ(StoredRecords(), AsStored(Records()));
          EXPECT_EQ(FileBytes(Dbt), oldMemo);
        }
        app::CloseDataFiles(session);
        std::filesystem::remove(name);
        if (planting == Planting::WhereFree && committed) {
          // Stopped after its commit: the next start finishes it once the name is free.
          ScriptReset();
          ScriptText("x");
          EXPECT_EQ(app::RunQrk(session), 0) << ScreenDump();
          EXPECT_EQ(StoredRecords(), AsStored(Kept()));
        }
        if (planting == Planting::WhereFree) {
          EXPECT_EQ(CheckProblems(), std::vector<std::string>{});
          EXPECT_FALSE(PackFilesLeft());
        }
        std::filesystem::remove(Bak);
        std::filesystem::remove(TempDbt);
        std::filesystem::remove(TempDbx);
        std::filesystem::remove(TempDbf);
      }
    }
  }
  // Most moments matter: a link there stops the pack.
  EXPECT_GT(stopped, static_cast<int>(steps.size()));
}

// The case of the report: a user who may write the directory, but not the files the links
// name, plants links at both temporary names; the owner of the program removes a record.
TEST_F(PackNames, LinksPlantedByAnotherUserChangeNothing) {
  MakeFiles();
  const std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
  std::ofstream("private/other") << "another file only the user may write";
  ASSERT_EQ(chmod("private", 0700), 0);
  ASSERT_EQ(chmod(".", 0777), 0);
  ASSERT_NO_FATAL_FAILURE(StartShell());
  const std::string here = std::filesystem::current_path();
  const SecondUserRun planting = RunAsSecondUser([&here] {
    const bool planted =
        symlink((here + "/" + Precious).c_str(), (here + "/Temp.DBT").c_str()) == 0 &&
        symlink((here + "/private/other").c_str(), (here + "/Temp.DBX").c_str()) == 0;
    return std::string(planted ? "planted" : "refused");
  });
  if (!planting.ran) GTEST_SKIP() << "no second user: " << planting.whyNot;
  ASSERT_EQ(planting.output, "planted");
  ScriptText(Keys);
  functions::RemoveFunction(session);
  EXPECT_EQ(RemovalPanel(), PanelOf(TempDbt, " Error #102.", "Record not marked yet for removal !"))
      << ScreenDump();
  EXPECT_FALSE(ScreenHas("Success!"));
  EXPECT_EQ(FileBytes(Dbf), table);
  EXPECT_EQ(FileBytes(Dbt), memo);
  EXPECT_EQ(FileBytes(Bak), "older backup");
  EXPECT_EQ(FileBytes(Precious), PreciousBytes);
  EXPECT_EQ(FileBytes("private/other"), "another file only the user may write");
  EXPECT_TRUE(IsLink(TempDbt));
  EXPECT_TRUE(IsLink(TempDbx));
  EXPECT_FALSE(std::filesystem::exists(TempDbf));
  app::CloseDataFiles(session);
  ASSERT_EQ(chmod(".", 0700), 0);
}

// A sticky directory (as /tmp) lets only the owner of a name rename or replace it: the
// pack of a user who does not own the backup, or the memo file, cannot swap them, and
// says so before it starts.
TEST_F(PackNames, InAStickyDirectoryOnlyNamesTheUserOwnsAreReplaced) {
  struct Case {
    const char* what;
    bool memoTheirs;    // QRK.DBT belongs to the user who packs
    bool backupTheirs;  // QRK.BAK too
    std::string panel;  // empty: the removal goes through
  };
  const Case cases[] = {
      {"all the user's", true, true, ""},
      {"the backup another's", true, false,
       PanelOf(Bak, " Error #  5.", "Record not marked yet for removal !")},
      {"the memo file another's", false, true,
       PanelOf(Dbt, " Error #  5.", "Record not marked yet for removal !")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFiles();
    const std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
    // The journal too is a file every user of the data set writes.
    const std::string journal(storage::DataJournalName);
    std::ofstream(journal, std::ios::app).flush();
    for (const std::string& name : {Dbf, Dbt, Bak, journal}) {
      ASSERT_EQ(chmod(name.c_str(), 0666), 0);
    }
    const auto give = [](const std::string& name, bool toUser) {
      return chown(name.c_str(), toUser ? SecondUserId : 0, toUser ? SecondUserId : 0) == 0;
    };
    ASSERT_TRUE(give(Dbf, true) && give(Dbt, c.memoTheirs) && give(Bak, c.backupTheirs));
    ASSERT_EQ(chmod(".", 01777), 0);
    const SecondUserRun removal = RunAsSecondUser([this] {
      StartShell();
      if (testing::Test::HasFatalFailure()) return std::string("no start");
      ScriptText(Keys);
      functions::RemoveFunction(session);
      const std::string shown = ScreenHas("Success!") ? std::string() : RemovalPanel();
      app::CloseDataFiles(session);
      return shown;
    });
    ASSERT_EQ(chmod(".", 0700), 0);
    if (!removal.ran) GTEST_SKIP() << "no second user: " << removal.whyNot;
    EXPECT_EQ(removal.output, c.panel);
    if (c.panel.empty()) {
      EXPECT_EQ(StoredRecords(), AsStored(Kept()));
      EXPECT_EQ(FileBytes(Bak), memo);
    } else {
      EXPECT_EQ(FileBytes(Dbf), table);
      EXPECT_EQ(FileBytes(Dbt), memo);
      EXPECT_EQ(FileBytes(Bak), "older backup");
    }
    EXPECT_FALSE(PackFilesLeft());
    std::filesystem::remove(Bak);
  }
}

}  // namespace
