// What the two programs do at start-up with the files of a cut-off pack: qrk removes
// those of a phase 1 and refuses a "Temp.DBF" that is not a whole table; qrkfind never
// changes a file, opens the data files beside phase-1 leftovers and refuses them while a
// committed pack is unfinished. Links and directories at the pack's names (or a link
// for the table) are never followed, replaced or removed: the start-up names them.
// (Finishing committed packs: test_pack_kill.cpp.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/qrk_run.h"
#include "app/qrkfind_run.h"
#include "storage/station.h"
#include "tests/remove/pack_test_support.h"
#include "tests/support/data_set_names.h"
#include "tests/support/test_screen.h"

namespace {

class PackRecovery : public ScreenTest {
 protected:
  void MakeFiles() { MakeDataSet({{"One", MemoOf({"memo one"})}, {"Two", MemoOf({"memo two"})}}); }
  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // The menu ran: its key was taken with the 500 ms pause.
  static bool MenuRan() {
    for (int ms : Delays()) {
      if (ms == 500) return true;
    }
    return false;
  }
};

TEST_F(PackRecovery, PhaseOneLeftoversAreRemovedByQrkAndLeftAloneByQrkfind) {
  struct Case {
    const char* name;
    bool findOnly;
  };
  for (const Case& c : {Case{"qrk", false}, Case{"qrkfind", true}}) {
    SCOPED_TRACE(c.name);
    MakeFiles();
    const std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
    Write(TempDbt, "half a memo file");
    Write(TempDbx, "half a table");
    ScriptReset();
    ScriptText("x");
    EXPECT_EQ(c.findOnly ? app::RunQrkFind(session) : app::RunQrk(session), 0);
    EXPECT_TRUE(MenuRan());
    EXPECT_EQ(FileBytes(Dbf), table);
    EXPECT_EQ(FileBytes(Dbt), memo);
    EXPECT_EQ(std::filesystem::exists(TempDbt), c.findOnly);
    EXPECT_EQ(std::filesystem::exists(TempDbx), c.findOnly);
  }
}

// Only plain files are what a phase 1 leaves: a link or a directory at its names stays as
// it is, and the program starts all the same.
TEST_F(PackRecovery, LeftoversThatAreNoPlainFilesStay) {
  MakeFiles();
  const std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
  Write("outside", "not the pack's");
  ASSERT_EQ(symlink("outside", TempDbt.c_str()), 0);
  ASSERT_EQ(mkdir(TempDbx.c_str(), 0755), 0);
  ScriptReset();
  ScriptText("x");
  EXPECT_EQ(app::RunQrk(session), 0);
  EXPECT_TRUE(MenuRan());
  EXPECT_EQ(FileBytes(Dbf), table);
  EXPECT_EQ(FileBytes(Dbt), memo);
  EXPECT_EQ(FileBytes("outside"), "not the pack's");
  EXPECT_TRUE(std::filesystem::is_symlink(TempDbt));
  EXPECT_TRUE(std::filesystem::is_directory(TempDbx));
}

// A committed pack with something in the way of its copy or its swap, and a table that is
// a link: nothing is changed, and the panel names what is in the way.
TEST_F(PackRecovery, ANameInTheWayOfTheRecoveryIsNamed) {
  const std::string advice = "qrkdb check says which of them to remove.";
  const std::string notFinished = "The interrupted pack could not be finished.";
  struct Case {
    const char* what;
    std::function<void()> plant;  // after the committed pack's files are made
    const char* file;
    const char* status;
    std::vector<std::string> lines;
  };
  const auto link = [](const std::string& from, const std::string& name) {
    ASSERT_EQ(symlink(from.c_str(), name.c_str()), 0);
  };
  // The file moved aside, a link to it in its place.
  const auto linkInPlaceOf = [&link](const std::string& name) {
    std::filesystem::rename(name, "outside");
    link("outside", name);
  };
  const Case cases[] = {
      {"Temp.DBT a link",
       [&] { linkInPlaceOf(TempDbt); },
       "Temp.DBT",
       " Error #102.",
       {notFinished, "Files left by it: Temp.DBF, Temp.DBT", advice}},
      {"QRK.BAK a link",
       [&] { link("outside", Bak); },
       "QRK.BAK",
       " Error #102.",
       {notFinished, "Files left by it: Temp.DBF, Temp.DBT", advice}},
      {"QRK.BAK a directory",
       [] { std::filesystem::create_directory(Bak); },
       "QRK.BAK",
       " Error #  5.",
       {notFinished, "Files left by it: Temp.DBF, Temp.DBT", advice}},
      {"Temp.DBF a link",
       [&] { linkInPlaceOf(TempDbf); },
       "Temp.DBF",
       " Error #102.",
       {notFinished, "Files left by it: Temp.DBF, Temp.DBT", advice}},
      {"Temp.DBF a directory",
       [] {
         std::filesystem::remove(TempDbf);
         std::filesystem::create_directory(TempDbf);
       },
       "Temp.DBF",
       " Error #  5.",
       {notFinished, "Files left by it: Temp.DBF, Temp.DBT", advice}},
      {"QRK.DBF a link",
       [&] {
         std::filesystem::remove(TempDbf);
         std::filesystem::remove(TempDbt);
         linkInPlaceOf(Dbf);
       },
       "QRK.DBF",
       " Error #102.",
       {"a symbolic link - data files must be plain files", "", "Data directory: " + dir.string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFiles();
    const std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
    Write("outside", "not the pack's");
    Write(TempDbf, table);
    Write(TempDbt, memo);
    c.plant();
    const std::string outside = FileBytes("outside");
    ScriptReset();
    ScriptText("x");
    EXPECT_EQ(app::RunQrk(session), 1);
    const std::string heading = std::string(" ERROR WITH FILE ") + c.file + ".";
    EXPECT_EQ(ScreenText(25, 12, static_cast<int>(heading.size()) + 1), heading + " ")
        << ScreenDump();
    EXPECT_EQ(ScreenText(34, 14, 12), c.status);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(ScreenText(30, 18 + static_cast<int>(i), 51),
                c.lines[i] + std::string(51 - c.lines[i].size(), ' '));
    }
    EXPECT_FALSE(MenuRan());
    EXPECT_EQ(FileBytes(Dbf), table);
    EXPECT_EQ(FileBytes(Dbt), memo);
    EXPECT_EQ(FileBytes("outside"), outside);
    for (const std::string& name : {Dbf, Bak, TempDbf, TempDbt, std::string("outside")}) {
      std::filesystem::remove_all(name);
    }
  }
}

TEST_F(PackRecovery, UnfinishedPackIsRefusedWithThePanelThatSaysWhatToDo) {
  struct Case {
    const char* name;
    bool findOnly;
    bool wholeTable;  // Temp.DBF is a complete table (else cut after 150 bytes)
    bool newMemo;     // Temp.DBT is there
    const char* file;
    const char* status;
    std::vector<std::string> lines;  // at column 30 from row 18 on
  };
  const std::string advice = "qrkdb check says which of them to remove.";
  // Where the files were looked for, a row below the words above it.
  const std::string where = "Data directory: " + dir.string();
  const Case cases[] = {
      // qrkfind never finishes a pack: it sends the user to qrk.
      {"qrkfind",
       true,
       false,
       true,
       "Temp.DBF",
       " Error #550.",
       {"an interrupted pack - start qrk to finish it", "", where}},
      // qrk refuses to copy what is not a whole table over "QRK.DBF", or a table whose new
      // memos are gone; it names the files left and leaves them be.
      {"qrk with a damaged Temp.DBF",
       false,
       false,
       true,
       "Temp.DBF",
       " Error #501.",
       {"The interrupted pack could not be finished.", "Files left by it: Temp.DBF, Temp.DBT",
        advice, "", where}},
      {"qrk without Temp.DBT",
       false,
       true,
       false,
       "Temp.DBT",
       " Error #  2.",
       {"The interrupted pack could not be finished.", "Files left by it: Temp.DBF", advice, "",
        where}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeFiles();
    const std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
    Write(TempDbf, c.wholeTable ? table : table.substr(0, 150));
    if (c.newMemo) Write(TempDbt, memo);
    ScriptReset();
    ScriptText("x");
    EXPECT_EQ(c.findOnly ? app::RunQrkFind(session) : app::RunQrk(session), 1);
    const std::string heading = std::string(" ERROR WITH FILE ") + c.file + ".";
    EXPECT_EQ(ScreenText(25, 12, static_cast<int>(heading.size()) + 1), heading + " ")
        << ScreenDump();
    EXPECT_EQ(ScreenText(34, 14, 12), c.status);
    EXPECT_EQ(ScreenText(30, 16, 21), " Program terminating.");
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(ScreenText(30, 18 + static_cast<int>(i), 51),
                c.lines[i] + std::string(51 - c.lines[i].size(), ' '));
    }
    EXPECT_FALSE(MenuRan());
    EXPECT_EQ(ScriptKeysLeft(), 1u);
    EXPECT_EQ(FileBytes(Dbf), table);
    EXPECT_EQ(FileBytes(Dbt), memo);
    EXPECT_TRUE(std::filesystem::exists(TempDbf));
    EXPECT_EQ(std::filesystem::exists(TempDbt), c.newMemo);
    EXPECT_FALSE(session.station.Joined());
    std::filesystem::remove(TempDbf);
    std::filesystem::remove(TempDbt);
  }
}

}  // namespace
