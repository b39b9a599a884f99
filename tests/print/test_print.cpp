// The print function: the listing's bytes on a file, the console listing and its key
// waits, one record to a stand-in spooler, the panel and the questions again for a device that
// cannot be opened, the paging pauses, an empty table, refused record numbers, outputs
// that fail (a full disk, a spooler that ends early or fails), marked and unreadable
// records, and a count beyond 16 bits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "console/keys.h"
#include "functions/user_functions.h"
#include "tests/support/data_set_names.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_screen.h"
#include "tools/data_set.h"

using tools::FillDataSet;

namespace {

const std::string Separator(80, '\xCD');

std::string Padded(std::string s) {
  s.resize(72, ' ');
  return s;
}

std::string Listing(const std::vector<std::string>& models, int count) {
  std::string s =
      "Total Available Records are " + std::to_string(count) + ".\r\n" + Separator + "\r\n";
  for (const std::string& m : models) s += Padded(m) + "\r\n";
  return s;
}

// Rows of the screen (trailing blanks dropped) from row `from` on.
std::vector<std::string> Rows(int from = 1) {
  std::vector<std::string> rows;
  for (int r = from; r <= console::ScreenHeight; ++r) {
    std::string line = ScreenRow(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rows.push_back(line);
  }
  return rows;
}

int RowOf(std::string_view text) {
  int col = 0, row = 0;
  return FindOnScreen(text, col, row) ? row : 0;
}

// Patches bytes of "QRK.DBF" past the engines.
void PatchTable(size_t at, std::string_view bytes) {
  std::fstream f(Dbf, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good());
}

class PrintTest : public ScreenTest {
 protected:
  // The listing's bytes follow the locale: the tests name the one they need, the stored
  // code page 437 with CR LF unless they say otherwise.
  void SetUp() override {
    ScreenTest::SetUp();
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG", "QRK_LISTING"}) {
      const char* value = std::getenv(name);
      savedLocale.emplace_back(name,
                               value != nullptr ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    setenv("LC_ALL", "C", 1);
  }
  void TearDown() override {
    if (!savedPath.empty()) setenv("PATH", savedPath.c_str(), 1);
    for (const auto& [name, value] : savedLocale) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    ScreenTest::TearDown();
  }
  // A stand-in `lp` in a directory of its own put first on PATH: it runs body (a shell
  // script line), e.g. copying its input to a file.
  void StandInSpooler(const std::string& body) {
    std::filesystem::create_directory(dir / "bin");
    std::string script = (dir / "bin" / "lp").string();
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    chmod(script.c_str(), 0755);
    UseOnlyPath((dir / "bin").string() + ":/usr/bin:/bin");
  }
  void UseOnlyPath(const std::string& path) {
    if (savedPath.empty()) savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", path.c_str(), 1);
  }
  std::string Printed() { return FileBytes((dir / "printed").string()); }

  std::string savedPath;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedLocale;
};

const std::vector<TestRecord> ThreeRecords = {
    {"ABC-1", MemoOf({"memo of one"})},
    {"Marked model", MemoOf({"memo of the marked one"}), true},
    // All 72 characters in use, with code page 437 letters.
    {std::string("Caf\x82 ") + std::string(62, 'x') + "\x94\x81nd-72", MemoOf({})},
};

TEST_F(PrintTest, AllRecordsToAFileHoldExactlyTheListing) {
  MakeDataSet(ThreeRecords);
  const std::string listing =
      Listing({ThreeRecords[0].model, ThreeRecords[1].model, ThreeRecords[2].model}, 3);
  // A path up to the row's end (60 characters behind the prompt, the caret at column 80),
  // relative to the current directory, with blanks.
  const std::string longName = "descriptions/pumps and valves/a-name-running-to-the-ends.txt";
  ASSERT_EQ(longName.size(), 60u);
  std::filesystem::create_directories("descriptions/pumps and valves");
  struct Case {
    const char* name;
    std::string file;
    std::string before;  // "" : no such file yet
  };
  const Case cases[] = {
      {"a new file", "out.txt", ""},
      {"a file longer than the listing", "old.txt", std::string(5000, 'z') + "\r\n"},
      {"a long path with blanks", longName, "short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.before.empty()) std::ofstream(c.file, std::ios::binary) << c.before;
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ScriptText("F" + c.file + "\rA");
    functions::PrintFunction(session);
    EXPECT_EQ(FileBytes(c.file), listing);
    EXPECT_EQ(ScriptTones(), 0);
    // No key wait for a file; the footer is gone; headers and memo lines on the screen,
    // the marked record with its own memo and the mark after its header.
    EXPECT_EQ(ScriptKeysLeft(), 0u);
    EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
    EXPECT_EQ(ScreenText(1, 25, 31), std::string(31, ' '));
    EXPECT_EQ(Rows(13),
              (std::vector<std::string>{"#  1", "memo of one", "#  2  *", "memo of the marked one",
                                        "#  3", "", "", "", "", "", "", "", ""}))
        << ScreenDump();
    // The range question covers all of the name's row: no end of a long name stays.
    EXPECT_EQ(ScreenRow(10),
              "Press 'N' for picking a specific record number, or 'A' for all of them. A       ");
    EXPECT_TRUE(Delays().empty());
    app::CloseDataFiles(session);
  }
}

// A file or the spooler gets the listing in the user's character set: UTF-8 with LF line
// ends under a UTF-8 locale (also one named but not installed), the stored code page 437
// with CR LF under any other and whenever QRK_LISTING=cp437 asks for it. The screen is the
// same in every case.
TEST_F(PrintTest, ListingIsInTheLocalesCharacterSet) {
  MakeDataSet(ThreeRecords);
  const std::string stored =
      Listing({ThreeRecords[0].model, ThreeRecords[1].model, ThreeRecords[2].model}, 3);
  std::string doubleLines;
  for (int i = 0; i < 80; ++i) doubleLines += "\xE2\x95\x90";  // U+2550
  // Its 72 characters as stored, each in its UTF-8 form.
  const std::string cafe = "Caf\xC3\xA9 " + std::string(62, 'x') + "\xC3\xB6\xC3\xBCnd-";
  const std::string utf8 = "Total Available Records are 3.\n" + doubleLines + "\n" +
                           Padded("ABC-1") + "\n" + Padded("Marked model") + "\n" + cafe + "\n";
  struct Case {
    const char* locale;
    const char* listing;  // QRK_LISTING, nullptr: not set
    bool inUtf8;
  } cases[] = {
      {"C.UTF-8", nullptr, true},
      {"C.UTF-8", "cp437", false},
      {"C.UTF-8", "CP437", false},
      {"C", nullptr, false},
      {"xx_XX.UTF-8", nullptr, true},
      {"C.UTF-8", "utf-8", true},  // any other value leaves it to the locale
  };
  std::string screen;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + (c.listing ? c.listing : "-"));
    setenv("LC_ALL", c.locale, 1);
    if (c.listing != nullptr) {
      setenv("QRK_LISTING", c.listing, 1);
    } else {
      unsetenv("QRK_LISTING");
    }
    StandInSpooler("cat > '" + (dir / "printed").string() + "'");
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ScriptText("Fout.txt\rA");
    functions::PrintFunction(session);
    EXPECT_EQ(FileBytes("out.txt"), c.inUtf8 ? utf8 : stored);
    if (screen.empty()) screen = ScreenDump();
    EXPECT_EQ(ScreenDump(), screen);
    ScriptReset();
    ScriptText("PN3\r ");
    functions::PrintFunction(session);
    EXPECT_EQ(Printed(), c.inUtf8 ? cafe + "\n" : Padded(ThreeRecords[2].model) + "\r\n");
    app::CloseDataFiles(session);
  }
}

// A name past the row's end does not fit: the 61st character beeps and is not taken.
TEST_F(PrintTest, FileNameFieldEndsAtTheRowsEnd) {
  MakeDataSet(ThreeRecords);
  ASSERT_NO_FATAL_FAILURE(StartShell());
  const std::string name(60, 'n');
  ScriptText("F" + name + "xy\rA");
  functions::PrintFunction(session);
  EXPECT_EQ(ScriptTones(), 2);
  EXPECT_TRUE(std::filesystem::exists(name));
}

TEST_F(PrintTest, ConsoleListingWaitsAfterEachRecordAndEscStopsIt) {
  struct Case {
    const char* name;
    std::string keys;  // after "SA"
    bool allShown;     // both records and the closing line
  };
  const Case cases[] = {
      {"ESC at the first record", "\x1b", false},
      {"keys to the end", "  x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDataSet({{"ABC-1", MemoOf({"memo of one"})}, {"Marked", MemoOf({"own memo"}), true}});
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ScriptText("SA" + c.keys);
    functions::PrintFunction(session);
    EXPECT_EQ(ScriptKeysLeft(), 0u);
    EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
    if (!c.allShown) {
      // The listing from row 13: the count, the separator filling row 14, the header in
      // the highlight attribute, the model, the memo, the wait.
      EXPECT_EQ(ScreenText(1, 13, 31), "Total Available Records are 2. ");
      EXPECT_EQ(ScreenRow(14), Separator);
      EXPECT_EQ(ScreenText(1, 16, 8), " #  1   ");
      EXPECT_EQ(CellAttr(2, 16), 0x71);
      EXPECT_EQ(ScreenRow(17), Padded("ABC-1") + "        ");
      EXPECT_EQ(ScreenText(1, 18, 11), "memo of one");
      EXPECT_EQ(ScreenText(1, 19, 46), "End of record  1, press any key to continue...");
      EXPECT_FALSE(ScreenHas("#  2"));
      EXPECT_FALSE(ScreenHas("End of ALL records"));
    } else {
      // The marked record: its own model with the mark before it, its own memo.
      EXPECT_TRUE(ScreenHas("*Marked ")) << ScreenDump();
      EXPECT_TRUE(ScreenHas("own memo"));
      EXPECT_TRUE(ScreenHas("End of record  2, press any key to continue..."));
      int row = RowOf("End of ALL records, press any key to continue...");
      EXPECT_EQ(row, RowOf("End of record  2") + 2) << ScreenDump();
    }
    app::CloseDataFiles(session);
  }
}

// A record on the screen that runs past the footer: each of its lines is blanked to the
// row's end, so that the footer scrolled up with the text shows behind none of them.
TEST_F(PrintTest, ScreenLinesAreClearedToTheRowsEnd) {
  std::string memo;
  for (int i = 1; i <= 30; ++i) memo += "L" + std::to_string(i) + "\r\n";
  MakeDataSet({{"SH-30", memo}});
  ASSERT_NO_FATAL_FAILURE(StartShell());
  ScriptText("SN1\r  ");  // the paging pause, the end of the record
  functions::PrintFunction(session);
  EXPECT_EQ(ScriptKeysLeft(), 0u);
  EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
  for (const std::string& row : Rows(2)) {
    EXPECT_EQ(row.find("exit"), std::string::npos) << ScreenDump();
    if (row.size() > 1 && row[0] == 'L') {
      EXPECT_LE(row.size(), 3u) << ScreenDump();
    }
  }
  EXPECT_TRUE(ScreenHas("L30")) << ScreenDump();
}

TEST_F(PrintTest, OneRecordToTheSpoolerSendsOnlyItsModel) {
  MakeDataSet(ThreeRecords);
  StandInSpooler("cat > '" + (dir / "printed").string() + "'");
  ASSERT_NO_FATAL_FAILURE(StartShell());
  ScriptText("PN1\r ");
  functions::PrintFunction(session);
  EXPECT_EQ(Printed(), Padded("ABC-1") + "\r\n");
  // The header without highlight and the memo on the screen; the key wait of a single
  // record happens on every device.
  EXPECT_EQ(ScreenText(1, 13, 6), "#  1  ");
  EXPECT_EQ(CellAttr(1, 13), 0x17);
  EXPECT_EQ(ScreenText(1, 14, 11), "memo of one");
  // The wait has its prompt, as on the console.
  EXPECT_EQ(ScreenText(1, 15, 46), "End of record  1, press any key to continue...");
  EXPECT_EQ(ScriptKeysLeft(), 0u);
  EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
}

// The rows the error panel takes (12, 14, 16) as the pause after it finds them.
std::vector<std::string> PanelRows;
void KeepPanelRows(int ms) {
  if (ms == 2000) PanelRows = {ScreenRow(12), ScreenRow(14), ScreenRow(16)};
}

TEST_F(PrintTest, DeviceThatCannotBeOpenedGetsItsPanelAndTheQuestionsAgain) {
  struct Case {
    const char* name;
    std::string keys;  // up to the range answer
    bool noSpooler;
    const char* heading;  // from column 25 of row 12
    const char* status;   // from column 34 of row 14
    const char* cause;    // from column 26 of row 16
  };
  const Case cases[] = {
      {"directory missing", "Fnodir/x.txt\rA", false, " ERROR OPENING LISTING TO nodir/x.txt.",
       " Error #  3.", "A directory of the path is missing !"},
      {"a directory", "Fsub\rA", false, " ERROR OPENING LISTING TO sub.", " Error #  5.",
       "Access denied !"},
      {"the table itself", "FQRK.DBF\rA", false, " ERROR OPENING LISTING TO QRK.DBF.",
       " Error #  5.", "A file of the data set: choose another name !"},
      {"the memo file", "FQRK.DBT\rA", false, " ERROR OPENING LISTING TO QRK.DBT.", " Error #  5.",
       "A file of the data set: choose another name !"},
      {"a pipe nobody reads", "Ffifo\rA", false, " ERROR OPENING LISTING TO fifo.", " Error #  2.",
       "No program reads from it !"},
      {"no spooler on PATH", "PA", true, " ERROR OPENING LISTING TO lp.", " Error #  2.",
       "No print spooler installed !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDataSet(ThreeRecords);
    std::filesystem::create_directory("sub");
    if (!std::filesystem::exists("fifo")) {
      ASSERT_EQ(mkfifo("fifo", 0644), 0);
    }
    if (c.noSpooler) UseOnlyPath((dir / "sub").string());
    const std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
    ASSERT_NO_FATAL_FAILURE(StartShell());
    TestScreen().Clear();
    PanelRows.clear();
    ScriptOnDelay(KeepPanelRows);
    // The second pass: the screen shows the questions again; ESC then gives up.
    ScriptText(c.keys + "S\x1b");
    functions::PrintFunction(session);
    EXPECT_EQ(ScriptKeysLeft(), 0u);
    EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
    ASSERT_EQ(PanelRows.size(), 3u);
    const std::string heading = c.heading;
    EXPECT_EQ(PanelRows[0].substr(24, heading.size()), heading);
    EXPECT_EQ(PanelRows[1].substr(33, 12), c.status);
    const std::string cause = c.cause;
    EXPECT_EQ(PanelRows[2].substr(25, cause.size()), cause);
    EXPECT_EQ(ScriptBells(), 1);
    EXPECT_EQ(Delays(), std::vector<int>{2000});
    // Asked again on the function's screen as it first was: nothing of the first pass
    // or of the panel stays.
    EXPECT_EQ(ScreenText(1, 3, 24), "Select the Output Device");
    EXPECT_EQ(ScreenText(69, 8, 1), "S");
    EXPECT_FALSE(ScreenHas("Enter a file name"));
    EXPECT_FALSE(ScreenHas("ERROR"));
    EXPECT_FALSE(ScreenHas("!"));
    EXPECT_FALSE(std::filesystem::exists("nodir"));
    EXPECT_EQ(FileBytes(Dbf), table);
    EXPECT_EQ(FileBytes(Dbt), memo);
    app::CloseDataFiles(session);
    if (c.noSpooler) setenv("PATH", savedPath.c_str(), 1);
  }
}

TEST_F(PrintTest, PagingPausesAfter22ReadsThenEvery24) {
  struct Case {
    int lines;
    int pauses;
    int lastPauseAfter;  // the memo line shown right before the last pause
  };
  const Case cases[] = {{20, 0, 0}, {21, 1, 21}, {22, 1, 22}, {23, 1, 22}, {50, 2, 46}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    std::string memo;
    for (int i = 1; i <= c.lines; ++i) memo += "line " + std::to_string(i) + "\r\n";
    MakeDataSet({{"Long memo", memo}});
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ScriptText("SN1\r");
    // An arrow key at the first pause is read whole: the next wait needs a key of its own.
    for (int i = 0; i < c.pauses; ++i)
      ScriptKey(i == 0 ? console::Key::Left : console::CharKey(' '));
    ScriptText(" ");
    functions::PrintFunction(session);
    EXPECT_EQ(ScriptKeysLeft(), 0u);
    EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
    std::vector<std::string> rows = Rows();
    int pauseRows = 0, last = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == "More of memo  1 detected. Press a key to continue...") {
        ++pauseRows;
        last = static_cast<int>(i);
      }
    }
    app::CloseDataFiles(session);
    if (c.pauses == 0) {
      EXPECT_EQ(pauseRows, 0);
      continue;
    }
    ASSERT_GE(last, 1) << ScreenDump();
    EXPECT_EQ(rows[static_cast<size_t>(last) - 1], "line " + std::to_string(c.lastPauseAfter));
  }
}

TEST_F(PrintTest, EmptyTable) {
  MakeDataSet({});
  ASSERT_NO_FATAL_FAILURE(StartShell());
  ScriptText("Fout.txt\rA");
  functions::PrintFunction(session);
  EXPECT_EQ(FileBytes("out.txt"), Listing({}, 0));

  ScriptText("SA ");
  functions::PrintFunction(session);
  EXPECT_EQ(ScreenText(1, 17, 48), "End of ALL records, press any key to continue...");
  EXPECT_EQ(ScriptKeysLeft(), 0u);

  ScriptReset();
  ScriptText("SN1\r\x1b");
  functions::PrintFunction(session);
  // The range message's pause (the next prompt erases the message itself).
  EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{700});
  EXPECT_EQ(ScriptKeysLeft(), 0u);
}

TEST_F(PrintTest, NumbersThatNameNoWholeRecordAreRefused) {
  MakeDataSet(ThreeRecords);
  ASSERT_NO_FATAL_FAILURE(StartShell());
  for (const char* typed : {"0", "4", "1x", "2.5", "1e0", "1.0", " "}) {
    SCOPED_TRACE(typed);
    ScriptReset();
    TestScreen().Clear();
    ScriptText(std::string("SN") + typed + "\r\x1b");
    functions::PrintFunction(session);
    EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{700});
    EXPECT_FALSE(ScreenHas("#  1"));
    EXPECT_EQ(ScriptKeysLeft(), 0u);
  }
}

// No name of the data set takes a listing, by name in the data directory (whether the
// file is there or not: a listing named Temp.DBF would be taken for a pack's file) or by
// the file's identity (a link, the directory by another path); nothing is made or emptied.
// Typed from a directory below the data directory.
TEST_F(PrintTest, ListingNeverGoesToAFileOfTheDataSet) {
  MakeDataSet(ThreeRecords);
  std::ofstream(Bak) << "the memo file before the last pack";
  std::filesystem::create_directory("sub");
  std::filesystem::create_symlink("../QRK.DBF", "sub/to-table");
  std::filesystem::create_hard_link(Dbt, "sub/memo-link");
  std::filesystem::create_hard_link(Bak, "sub/bak-link");
  std::filesystem::create_symlink("../Temp.DBF", "sub/to-nowhere");
  std::filesystem::create_symlink("..", "sub/up");
  ASSERT_EQ(files.SetDataDirectory(dir.string()), storage::Status::Ok);
  const std::string table = FileBytes(Dbf), memo = FileBytes(Dbt), bak = FileBytes(Bak);
  ASSERT_NO_FATAL_FAILURE(StartShell());
  std::filesystem::current_path("sub");
  const std::string refused = "A file of the data set: choose another name !";
  struct Case {
    std::string name;
    const char* status;
    std::string cause;
  } cases[] = {
      {"../QRK.DBF", " Error #  5.", refused},
      {"../QRK.DBT", " Error #  5.", refused},
      {"../QRK.BAK", " Error #  5.", refused},
      {"../QRK.JNL", " Error #  5.", refused},
      {"../qrk.jnl", " Error #  5.", refused},
      {"../Temp.DBF", " Error #  5.", refused},
      {"../Temp.DBT", " Error #  5.", refused},
      {"../Temp.DBX", " Error #  5.", refused},
      {"../temp.dbx", " Error #  5.", refused},
      {(dir / "Temp.DBT").string(), " Error #  5.", refused},
      {"up/Temp.DBF", " Error #  5.", refused},
      {"to-table", " Error #  5.", refused},
      {"memo-link", " Error #  5.", refused},
      {"bak-link", " Error #  5.", refused},
      {"to-nowhere", " Error # 80.", "Listing not started !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PanelRows.clear();
    ScriptReset();
    ScriptOnDelay(KeepPanelRows);
    ScriptText("F" + c.name + "\rAS\x1b");
    functions::PrintFunction(session);
    EXPECT_EQ(ScriptKeysLeft(), 0u);
    ASSERT_EQ(PanelRows.size(), 3u);
    const std::string heading = " ERROR OPENING LISTING TO " + c.name + ".";
    EXPECT_EQ(PanelRows[0].substr(24, heading.size()), heading);
    EXPECT_EQ(PanelRows[1].substr(33, 12), c.status);
    EXPECT_EQ(PanelRows[2].substr(25, c.cause.size()), c.cause);
    EXPECT_EQ(FileBytes("../" + Dbf), table);
    EXPECT_EQ(FileBytes("../" + Dbt), memo);
    EXPECT_EQ(FileBytes("../" + Bak), bak);
    for (const std::string& temp : {TempDbf, TempDbt, TempDbx, std::string("temp.dbx")}) {
      EXPECT_FALSE(std::filesystem::exists("../" + temp)) << temp;
    }
  }
  // Any other name in the data directory takes the listing.
  ScriptReset();
  ScriptText("F../out.txt\rA");
  functions::PrintFunction(session);
  EXPECT_EQ(FileBytes("../out.txt"), Listing({"ABC-1", "Marked model", ThreeRecords[2].model}, 3));
  std::filesystem::current_path(dir);
}

TEST_F(PrintTest, FailedOutputEndsTheListingWithAPanel) {
  struct Case {
    const char* name;
    std::string spooler;  // the stand-in's script; empty: no spooler, keys name a file
    std::string keys;
    const char* heading;  // from column 25 of row 12
    const char* status;
    const char* message;  // from column 26 of row 16
    bool stopsEarly;      // the listing ends before the last record
  };
  const Case cases[] = {
      {"a full disk", "", "F/dev/full\rA", " ERROR WRITING LISTING OF QRK.DBF.", " Error #101.",
       "Listing stopped, output closed !", true},
      // The spooler is named, with the first line it said on its standard error.
      {"a spooler that fails and says why",
       "cat > /dev/null; echo 'lp: Error - no default destination available.' >&2; "
       "echo 'second line' >&2; exit 1",
       "PA", " ERROR WRITING LISTING TO lp.", " Error # 31.",
       "lp: Error - no default destination available.", false},
      {"a spooler that fails without a word", "cat > /dev/null; exit 3", "PA",
       " ERROR WRITING LISTING TO lp.", " Error # 31.", "lp ended with exit status 3 !", false},
      {"a spooler killed", "kill -9 $$", "PA", " ERROR WRITING LISTING TO lp.", " Error # 31.",
       "lp was ended by signal 9 !", true},
      {"a spooler that goes away", "exit 0", "PA", " ERROR WRITING LISTING TO lp.", " Error # 31.",
       "lp ended before the listing did !", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDataSet({});
    // More than a pipe holds, so that writing into a pipe nobody reads must fail.
    ASSERT_EQ(FillDataSet(files, "", 1, 1500, 10), storage::Status::Ok);
    if (!c.spooler.empty()) StandInSpooler(c.spooler);
    ASSERT_NO_FATAL_FAILURE(StartShell());
    ScriptText(c.keys);
    functions::PrintFunction(session);
    const std::string heading = c.heading, message = c.message;
    EXPECT_EQ(ScreenText(25, 12, static_cast<int>(heading.size())), heading) << ScreenDump();
    EXPECT_EQ(ScreenText(34, 14, 12), c.status);
    EXPECT_EQ(ScreenText(26, 16, static_cast<int>(message.size())), message) << ScreenDump();
    if (!c.spooler.empty()) {
      // The spooler's panel stands on rows cleared of the listing.
      EXPECT_EQ(ScreenText(1, 12, 24), std::string(24, ' ')) << ScreenDump();
      EXPECT_EQ(ScreenRow(13), std::string(80, ' '));
      EXPECT_EQ(ScreenRow(15), std::string(80, ' '));
      EXPECT_EQ(ScreenText(26 + static_cast<int>(message.size()), 16,
                           55 - static_cast<int>(message.size())),
                std::string(55 - message.size(), ' '));
    }
    EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{2000});
    // The last record's header is on the screen when the listing got that far.
    EXPECT_EQ(!ScreenHas("#1500  "), c.stopsEarly) << ScreenDump();
    EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
    app::CloseDataFiles(session);
  }
}

TEST_F(PrintTest, UnreadableRecordOrMemoIsListedWithoutAnotherRecordsValues) {
  MakeDataSet(ThreeRecords);
  // Record 2's memo lies past the end of the memo file; once the files are open, another
  // program makes the header count a fourth record the file does not hold (a table like
  // that is refused at start-up).
  PatchTable(97 + 83 + 73, "     99999");
  ASSERT_NO_FATAL_FAILURE(StartShell());
  PatchTable(4, std::string("\x04\x00\x00\x00", 4));
  ScriptText("Fout.txt\rA");
  functions::PrintFunction(session);
  EXPECT_EQ(FileBytes("out.txt"), Listing({"ABC-1", "Marked model", ThreeRecords[2].model, ""}, 4));
  // Each failed read showed its panel; no memo was shown twice.
  EXPECT_EQ(ScriptBells(), 2);
  EXPECT_EQ(DelaysWithoutBeeps(), (std::vector<int>{2000, 2000}));
  int shown = 0;
  for (const std::string& row : Rows()) shown += row == "memo of one";
  EXPECT_LE(shown, 1);
  EXPECT_FALSE(ScreenHas("memo of the marked one"));
}

TEST_F(PrintTest, ListingCountsBeyondSixteenBits) {
  // 65,537 records, all naming one empty memo: with the low 16 bits of the count only one
  // record would be listed.
  constexpr int Count = 65537;
  MakeDataSet({});
  std::string table = FileBytes(Dbf);
  table.pop_back();  // the end byte
  table[4] = 0x01;
  table[5] = 0x00;
  table[6] = 0x01;
  std::string records;
  records.reserve(static_cast<size_t>(Count) * 83);
  for (int i = 1; i <= Count; ++i) {
    std::string r = " " + Padded("R" + std::to_string(i)) + "         1";
    records += r;
  }
  { std::ofstream(Dbf, std::ios::binary) << table << records << '\x1a'; }
  WriteRawMemo(1, "\x1a");
  {
    std::fstream f(Dbt, std::ios::binary | std::ios::in | std::ios::out);
    f.put(2);
  }
  ASSERT_NO_FATAL_FAILURE(StartShell());
  ScriptText("Fout.txt\rA");
  functions::PrintFunction(session);
  std::string out = FileBytes("out.txt");
  const std::string head = "Total Available Records are 65537.\r\n" + Separator + "\r\n";
  ASSERT_EQ(out.size(), head.size() + static_cast<size_t>(Count) * 74);
  EXPECT_EQ(out.substr(0, head.size()), head);
  EXPECT_EQ(out.substr(out.size() - 74), Padded("R65537") + "\r\n");
}

}  // namespace
