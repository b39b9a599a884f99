// Start-up, the main menu, the fatal and close panels and the low-memory stop, run
// in-process on the scripted console against real data files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <span>
#include <string>

#include "app/data_files.h"
#include "app/menu.h"
#include "app/qrk_run.h"
#include "app/qrkfind_run.h"
#include "console/keys.h"
#include "functions/user_functions.h"
#include "storage/file_system.h"
#include "storage/locks.h"
#include "storage/table.h"
#include "tests/support/data_set_names.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_screen.h"
#include "ui/edition.h"
#include "ui/title.h"

using console::Key;

namespace {

using storage::Status;

// Runs the program in-process on a scripted console and checks what it leaves on the screen, in
// the delay and tone records and in the data files. Some tests go step by step: StartShell opens
// the files, ShowTitle and SelectFunction draw and read the menu, CloseDataFiles ends. Others make
// a whole run through RunQrk or RunQrkFind and look at its result code. The session, the file
// system and the script are shared state of the fixture, so keys must be queued and faults armed
// before the call that meets them, and loops need a fresh start each round.
class StartMenu : public ScreenTest {};

// Patches bytes of "QRK.DBF" at offset.
void PatchTable(size_t offset, std::string_view bytes) {
  // Rewrites the whole file with as many bytes put in as taken out, so all later offsets keep
  // their meaning. An offset past the end makes replace throw. The bytes come from literals, which
  // end at the first NUL, so a zero byte can't be given that way.
  std::string file = FileBytes(Dbf);
  file.replace(offset, bytes.size(), bytes);
  // The stream is a temporary: it is closed at the end of this statement, so the bytes are in the
  // file before the program opens it.
  std::ofstream(Dbf, std::ios::binary | std::ios::trunc) << file;
}

// Lets a test count the menu's pauses of 500 without caring which other delays the run recorded.
int Count(const std::vector<int>& v, int value) {
  return static_cast<int>(std::count(v.begin(), v.end(), value));
}

TEST_F(StartMenu, MenuTextsPlacesAndAttributesInColourAndMono) {
  struct Mode {
    uint8_t video;
    uint8_t normal, highlight;
  } modes[] = {{console::VideoModeColour, 0x17, 0x71}, {console::VideoModeMono, 0x07, 0x70}};
  MakeDataSet({});
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.video);
    StartShell(m.video);
    EXPECT_EQ(TestScreen().Shape(), console::CursorShape::Fat);
    ScriptText("x");
    ui::ShowTitle(session.screen, *session.edition, session.attributes);
    EXPECT_EQ(app::SelectFunction(session, app::QrkMenu).function, nullptr);  // x leaves

    const std::string title = " Q.R.K. ( Quick Reference Keeper ) ver 1.32a ";
    EXPECT_EQ(ScreenText(16, 1, static_cast<int>(title.size())), title);
    for (int c = 1; c <= 80; ++c) {
      bool inTitle = c >= 16 && c < 16 + static_cast<int>(title.size());
      EXPECT_EQ(CellAttr(c, 1), inTitle ? m.highlight : m.normal) << "column " << c;
    }
    struct Line {
      int row;
      std::string text;
    } lines[] = {{5, "Select Function : x"},       {7, "( 1 ) to FIND it"},
                 {9, "( 2 ) to ENTER it"},         {11, "( 3 ) to EDIT it"},
                 {13, "( 4 ) to REMOVE it"},       {15, "( 5 ) to PRINT it"},
                 {17, "(ESC) to EXIT the program"}};
    for (const Line& l : lines) {
      EXPECT_EQ(ScreenRow(l.row),
                std::string(24, ' ') + l.text + std::string(80 - 24 - l.text.size(), ' '))
          << "row " << l.row;
      EXPECT_EQ(CellAttr(25, l.row), m.normal);
      if (l.row >= 7) {
        // The label covers the three characters inside the parentheses.
        for (int c = 26; c <= 28; ++c) EXPECT_EQ(CellAttr(c, l.row), m.highlight);
        EXPECT_EQ(CellAttr(29, l.row), m.normal);
      }
    }
    for (int row : {2, 3, 4, 6, 8, 18, 25}) EXPECT_EQ(ScreenRow(row), std::string(80, ' '));
    // The key is echoed at column 43 of row 5, the line ended, then the pause.
    EXPECT_EQ(TestScreen().WhereX(), 1);
    EXPECT_EQ(TestScreen().WhereY(), 6);
    EXPECT_EQ(Delays(), std::vector<int>{500});
    EXPECT_EQ(ScriptTones(), 0);
    app::CloseDataFiles(session);
  }
}

TEST_F(StartMenu, RefusedKeysBeepAndAreNotEchoed) {
  MakeDataSet({});
  struct Case {
    const ui::Edition* edition;
    std::span<const app::MenuEntry> menu;
    std::vector<console::TestKey> refused;
  } cases[] = {
      {&ui::QrkEdition, app::QrkMenu, {'q', Key::Left, Key::Enter, '6', '0', 'Q', 's', Key::F1}},
      {&ui::QrkFindEdition,
       app::QrkFindMenu,
       {'2', '3', '4', '5', 'E', 'e', 'D', 'd', 'R', 'r', 'P', 'p', 'q', Key::Up}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edition->title);
    StartShell(console::VideoModeColour, *c.edition);
    for (console::TestKey k : c.refused) ScriptKey(k);
    ScriptKey('X');
    ui::ShowTitle(session.screen, *session.edition, session.attributes);
    EXPECT_EQ(app::SelectFunction(session, c.menu).function, nullptr);
    EXPECT_EQ(ScriptTones(), static_cast<int>(c.refused.size()));
    EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{500});
    EXPECT_EQ(ScreenRow(5), std::string(24, ' ') + "Select Function : X" + std::string(37, ' '));
    app::CloseDataFiles(session);
  }
}

// Every special key the decoder knows, at the menu of both programs: a beep each and
// nothing else. Alt-Left is no Esc that ends the program, Ctrl-Up no Enter, Shift-F12 no
// Backspace; the program ends only at the x that follows them.
TEST_F(StartMenu, EverySpecialKeyBeepsAndDoesNothing) {
  for (const bool findOnly : {false, true}) {
    SCOPED_TRACE(findOnly ? "qrkfind" : "qrk");
    MakeDataSet({});
    ScriptReset();
    int keys = 0;
    for (Key k = console::FirstSpecialKey; k <= console::LastSpecialKey;
         k = console::KeyAfter(k, 1), ++keys)
      ScriptKey(k);
    ScriptKey('x');
    EXPECT_EQ(findOnly ? app::RunQrkFind(session) : app::RunQrk(session), 0);
    EXPECT_EQ(ScriptTones(), keys);
    EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{500}) << "the pause of the x alone";
    EXPECT_EQ(ScriptKeysLeft(), 0u);
    EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
    EXPECT_EQ(ScriptStops(), 1);
  }
}

TEST_F(StartMenu, FindOnlyEditionTitleAndMenu) {
  MakeDataSet({});
  StartShell(console::VideoModeColour, ui::QrkFindEdition);
  ScriptText("f");
  ui::ShowTitle(session.screen, *session.edition, session.attributes);
  EXPECT_EQ(app::SelectFunction(session, app::QrkFindMenu).function, &functions::FindFunction);
  const std::string title = " Q.R.K. ( Quick Reference Keeper ) Find ver 1.32b ";
  EXPECT_EQ(ScreenText(12, 1, static_cast<int>(title.size())), title);
  EXPECT_EQ(CellAttr(12, 1), 0x71);
  EXPECT_EQ(CellAttr(11, 1), 0x17);
  EXPECT_EQ(ScreenText(25, 7, 16), "( 1 ) to FIND it");
  EXPECT_EQ(ScreenText(25, 9, 25), "(ESC) to EXIT the program");
  EXPECT_EQ(ScreenText(26, 9, 3), "ESC");
  EXPECT_EQ(CellAttr(26, 9), 0x71);
  for (int row : {11, 13, 15, 17}) EXPECT_EQ(ScreenRow(row), std::string(80, ' '));
  app::CloseDataFiles(session);
}

TEST_F(StartMenu, MenuKeysDoWhatTheTableSays) {
  // The keys each program takes; every other key code does nothing in either.
  // What a key does: nothing (no entry), leave, or call a function.
  struct Does {
    bool taken = false;
    app::UserFunction function = nullptr;
    bool operator==(const Does&) const = default;
  };
  auto does = [](std::span<const app::MenuEntry> menu, Key key) {
    const std::optional<app::MenuEntry> entry = app::MenuEntryOf(menu, key);
    return entry ? Does{true, entry->function} : Does{};
  };
  struct KeyCase {
    int key;
    Does qrk;
    Does qrkfind;
  };
  const Does none{}, exit{true, nullptr}, find{true, functions::FindFunction};
  const Does enter{true, functions::EnterFunction}, edit{true, functions::EditFunction},
      remove{true, functions::RemoveFunction}, print{true, functions::PrintFunction};
  // clang-format off
  const KeyCase taken[] = {
      {'1', find, find},     {'F', find, find},     {'f', find, find},
      {'2', enter, none},    {'E', enter, none},    {'e', enter, none},
      {'3', edit, none},     {'D', edit, none},     {'d', edit, none},
      {'4', remove, none},   {'R', remove, none},   {'r', remove, none},
      {'5', print, none},    {'P', print, none},    {'p', print, none},
      {27, exit, exit},      {'X', exit, exit},     {'x', exit, exit},
  };
  // clang-format on
  std::vector<Key> keys;
  for (int k = 0; k < 256; ++k) keys.push_back(console::CharKey(static_cast<uint8_t>(k)));
  for (Key k = console::FirstSpecialKey; k <= console::LastSpecialKey; k = console::KeyAfter(k, 1))
    keys.push_back(k);
  for (const Key k : keys) {
    Does qrk = none, qrkfind = none;
    for (const KeyCase& c : taken) {
      if (console::CharKey(static_cast<uint8_t>(c.key)) == k) {
        qrk = c.qrk;
        qrkfind = c.qrkfind;
      }
    }
    EXPECT_TRUE(does(app::QrkMenu, k) == qrk) << "qrk key " << console::KeyName(k);
    EXPECT_TRUE(does(app::QrkFindMenu, k) == qrkfind) << "qrkfind key " << console::KeyName(k);
  }
}

TEST_F(StartMenu, EachFunctionKeyReturnsToTheMenu) {
  // A function that is not built yet, or one left with ESC at its first question,
  // returns to the menu, which is drawn again and takes the next key.
  for (char key : std::string("1Ff2Ee3Dd4Rr5Pp")) {
    SCOPED_TRACE(key);
    MakeDataSet({});
    ScriptReset();
    ScriptKey(static_cast<uint8_t>(key));
    ScriptKey(Key::Esc);
    ScriptKey(Key::Esc);
    EXPECT_EQ(app::RunQrk(session), 0);
    EXPECT_EQ(Count(Delays(), 500), 2);
    EXPECT_EQ(ScriptStops(), 1);
    EXPECT_FALSE(session.table.has_value());
    EXPECT_FALSE(session.memo.has_value());
  }
}

TEST_F(StartMenu, ExitKeysCloseTheFilesAndClearTheScreen) {
  for (const Key key : {Key::Esc, console::CharKey('X'), console::CharKey('x')}) {
    SCOPED_TRACE(console::KeyName(key));
    MakeDataSet({});
    ScriptReset();
    ScriptKey(key);
    EXPECT_EQ(app::RunQrk(session), 0);
    EXPECT_EQ(Delays(), std::vector<int>{500});
    EXPECT_EQ(ScriptKeysLeft(), 0u);
    EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
    EXPECT_FALSE(session.table.has_value());
    EXPECT_FALSE(session.memo.has_value());
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, ' '));
    EXPECT_EQ(TestScreen().Shape(), console::CursorShape::Normal);
    EXPECT_EQ(ScriptStops(), 1);
  }
}

TEST_F(StartMenu, FatalOpenPanelEndsAtOnce) {
  constexpr std::string_view NotFound = "file not found - qrkdb init makes an empty data set";
  constexpr std::string_view NotQrk = "not a QRK table - see qrkdb check";
  constexpr std::string_view ReadOnly = "access denied - read-only: qrkfind reads it";
  struct Case {
    const char* name;
    void (*damage)(storage::FaultyFileSystem&);
    std::string_view file;   // named in the first line
    int status;              // the number the panel shows
    std::string_view cause;  // at column 30 of row 18 (nothing when empty)
  } cases[] = {
      {"memo file missing", [](storage::FaultyFileSystem&) { std::filesystem::remove(Dbt); },
       "QRK.DBT", 2, NotFound},
      {"table missing", [](storage::FaultyFileSystem&) { std::filesystem::remove(Dbf); }, "QRK.DBF",
       2, NotFound},
      {"MODEL of another length",
       [](storage::FaultyFileSystem&) {
         PatchTable(48, "\x3c");
         PatchTable(10, "\x47");
       },
       "QRK.DBF", 501, NotQrk},
      {"MEMOFLD not a memo field", [](storage::FaultyFileSystem&) { PatchTable(75, "C"); },
       "QRK.DBF", 501, NotQrk},
      {"record longer than the image", [](storage::FaultyFileSystem&) { PatchTable(10, "\x5a"); },
       "QRK.DBF", 501, NotQrk},
      // The opens of a start-up: the journal's recovery opens the table 1 (for the pack
      // mutex) and the journal 2; then the station's 3, the table's 4 and its journal 5,
      // the memo file's 6.
      {"journal refused",
       [](storage::FaultyFileSystem& fs) {
         fs.ArmFault(storage::FileOp::Open, 2, storage::FaultAction::Fail, Status::AccessDenied);
       },
       "QRK.JNL", 5, ReadOnly},
      {"table refused",
       [](storage::FaultyFileSystem& fs) {
         fs.ArmFault(storage::FileOp::Open, 4, storage::FaultAction::Fail, Status::AccessDenied);
       },
       "QRK.DBF", 5, ReadOnly},
      {"memo file refused",
       [](storage::FaultyFileSystem& fs) {
         fs.ArmFault(storage::FileOp::Open, 6, storage::FaultAction::Fail, Status::AccessDenied);
       },
       "QRK.DBT", 5, ReadOnly},
      // Refused, and not to be read either: qrkfind would not take it.
      {"no access at all",
       [](storage::FaultyFileSystem& fs) {
         fs.ArmFault(storage::FileOp::Open, 1, storage::FaultAction::FailFromThenOn,
                     Status::AccessDenied);
       },
       "QRK.DBF", 5, "access denied"},
      {"no few words for it",
       [](storage::FaultyFileSystem& fs) {
         fs.ArmFault(storage::FileOp::Open, 3, storage::FaultAction::Fail,
                     Status::TooManyOpenFiles);
       },
       "QRK.DBF", 4, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDataSet({});
    ScriptReset();
    c.damage(files);
    ScriptText("1x");
    EXPECT_EQ(app::RunQrk(session), 1);
    files.ClearFaults();
    EXPECT_EQ(ScreenText(25, 12, 25), " ERROR WITH FILE " + std::string(c.file) + ".");
    char status[16];
    std::snprintf(status, sizeof status, " Error #%3d.", c.status);
    EXPECT_EQ(ScreenText(34, 14, 12), status);
    EXPECT_EQ(ScreenText(30, 16, 21), " Program terminating.");
    if (!c.cause.empty()) {
      EXPECT_EQ(ScreenRow(18), std::string(29, ' ') + std::string(c.cause) +
                                   std::string(80 - 29 - c.cause.size(), ' '));
    }
    // Where the files were looked for, a row below the cause (in its place without one).
    const std::string where = "Data directory: " + dir.string();
    const int whereRow = c.cause.empty() ? 18 : 20;
    EXPECT_EQ(ScreenText(30, whereRow, static_cast<int>(where.size())), where) << ScreenDump();
    EXPECT_EQ(ScreenRow(19), std::string(80, ' '));
    EXPECT_EQ(ScriptBells(), 1);
    // No pause, no key read; the screen and the cursor shape are left as they were.
    EXPECT_TRUE(Delays().empty());
    EXPECT_EQ(ScriptKeysLeft(), 2u);
    EXPECT_EQ(ScreenText(25, 5, 29), " Please Wait - Opening Files ");
    EXPECT_EQ(TestScreen().Shape(), console::CursorShape::Fat);
    EXPECT_EQ(ScriptStops(), 1);
    TearDown();
    SetUp();
  }
}

TEST_F(StartMenu, FindOnlyProgramRunsTheSameStartAndStop) {
  MakeDataSet({});
  ScriptReset();
  ScriptText("2x");
  EXPECT_EQ(app::RunQrkFind(session), 0);
  EXPECT_EQ(ScriptTones(), 1);
  EXPECT_EQ(Count(Delays(), 500), 1);
  EXPECT_FALSE(session.table.has_value());

  std::filesystem::remove(Dbt);
  ScriptReset();
  EXPECT_EQ(app::RunQrkFind(session), 1);
  EXPECT_EQ(ScreenText(30, 16, 21), " Program terminating.");
}

TEST_F(StartMenu, QrkCutsTheUncountedTailOfACutOffAppendAndQrkfindLeavesIt) {
  // What a cut between the record's write and its count leaves: a whole record after the
  // counted one, without an end mark. Other dBASE readers would take it for a record.
  std::string uncounted(83, ' ');
  uncounted.replace(1, 9, "UNCOUNTED");
  for (bool findOnly : {true, false}) {
    SCOPED_TRACE(findOnly ? "qrkfind" : "qrk");
    MakeDataSet({{"Counted", "memo\r\n"}});
    const std::string records = FileBytes(Dbf).substr(0, 97 + 83);
    const std::string damaged = records + uncounted;
    std::ofstream(Dbf, std::ios::binary | std::ios::trunc) << damaged;
    ScriptReset();
    ScriptText("x");
    EXPECT_EQ(findOnly ? app::RunQrkFind(session) : app::RunQrk(session), 0);
    EXPECT_EQ(FileBytes(Dbf), findOnly ? damaged : records + "\x1a");
  }
}

// A save a cut left in the journal (storage/journal.h): its station ended between the
// journal's entry and the record's write, as a power cut would stop it. qrkfind cannot
// finish it and does not open the files, and says why; qrk finishes it before its menu,
// and qrkfind starts after that.
TEST_F(StartMenu, ASaveACutLeftIsFinishedByQrkAndRefusedByQrkfind) {
  std::vector<TestRecord> records;
  for (int i = 1; i <= 12; ++i) records.push_back({"Model " + std::to_string(i), "memo\r\n"});
  MakeDataSet(records);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The entry's write 1 and its sync are made, the record's write 2 is not.
    storage::FaultyFileSystem station;
    storage::Result<storage::Table> table =
        storage::Table::Open(station, Dbf, storage::Sharing::Shared);
    if (!table) _exit(2);
    std::vector<uint8_t> image(83);
    storage::RecordLock lock(*table, 12);
    if (!IsOk(table->ReadRecord(12, image))) _exit(2);
    std::copy_n("Saved across a sector", 21, image.begin() + 1);
    station.ArmExit(storage::FileOp::Write, 2, 77);
    static_cast<void>(table->WriteRecord(12, image));
    _exit(3);
  }
  int wstatus = 0;
  ASSERT_EQ(waitpid(child, &wstatus, 0), child);
  ASSERT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 77);
  const std::string before = FileBytes(Dbf);

  ScriptReset();
  EXPECT_EQ(app::RunQrkFind(session), 1);
  EXPECT_EQ(ScreenText(25, 12, 25), " ERROR WITH FILE QRK.JNL.");
  EXPECT_EQ(ScreenText(34, 14, 12), " Error #551.");
  EXPECT_EQ(ScreenText(30, 18, 44), "an interrupted save - start qrk to finish it");
  EXPECT_EQ(FileBytes(Dbf), before);

  ScriptReset();
  ScriptText("x");
  EXPECT_EQ(app::RunQrk(session), 0);
  EXPECT_EQ(FileBytes(Dbf).substr(97 + 11 * 83 + 1, 21), "Saved across a sector");

  ScriptReset();
  ScriptText("x");
  EXPECT_EQ(app::RunQrkFind(session), 0);
}

// The closes: the table's journal 1 (all its writes were synced: its close tells nothing),
// the table 2, the memo file's journal 3, the memo file 4.
TEST_F(StartMenu, ClosePanelShowsTheFirstFailedClose) {
  MakeDataSet({});
  StartShell();
  files.ArmFault(storage::FileOp::Close, 2, storage::FaultAction::Fail, Status::AccessDenied);
  app::CloseDataFiles(session);
  EXPECT_EQ(ScreenText(25, 5, 29), " Please Wait - Closing Files ");
  EXPECT_EQ(ScreenText(25, 12, 25), " ERROR WITH FILE QRK.DBF.");
  EXPECT_EQ(ScreenText(34, 14, 12), " Error #  5.");
  EXPECT_EQ(ScreenRow(16), std::string(80, ' '));
  EXPECT_EQ(ScriptBells(), 1);
  EXPECT_EQ(Delays(), std::vector<int>{2000});
  // The memo file is closed although the table's close failed.
  EXPECT_FALSE(session.memo.has_value());

  // A memo file's close that fails names the memo file.
  MakeDataSet({});
  StartShell();
  ScriptReset();
  files.ArmFault(storage::FileOp::Close, 4, storage::FaultAction::Fail, Status::AccessDenied);
  app::CloseDataFiles(session);
  EXPECT_EQ(ScreenText(25, 12, 25), " ERROR WITH FILE QRK.DBT.");
  EXPECT_EQ(ScreenText(34, 14, 12), " Error #  5.");
}

TEST_F(StartMenu, LowMemoryStopTouchesNoFile) {
  MakeDataSet({});
  files.ClearFaults();
  ScriptReset();
  ScriptKey(Key::Left);
  ScriptText("x");
  EXPECT_EQ(app::RunQrk(session, {.memoBufferFails = true}), 1);
  EXPECT_EQ(ScreenRow(1).substr(0, 34), "Not enough memory to run program. ");
  EXPECT_EQ(ScreenRow(2).substr(0, 15), "Press any key. ");
  EXPECT_EQ(CellAttr(1, 1), 0x07);
  EXPECT_EQ(ScriptBells(), 2);
  EXPECT_EQ(TestScreen().WhereY(), 3);
  // One key, read whole; the next one is not taken.
  EXPECT_EQ(ScriptKeysLeft(), 1u);
  EXPECT_EQ(files.Calls(storage::FileOp::Open), 0);
  EXPECT_FALSE(session.table.has_value());
  EXPECT_EQ(ScriptStops(), 1);
}

}  // namespace
