// Shared support of the screen, record and station tests: a fresh data set in a
// temporary directory, the shell started on the scripted console, and readers of the
// virtual screen and of what the script backend recorded.
//
// A screen test:
//   class FindTest : public ScreenTest {};
//   TEST_F(FindTest, ...) {
//     MakeDataSet({{"ABC-1", MemoOf({"first line"})}});
//     StartShell();                       // as the programs start, files open
//     ScriptText("fMabc\r");              // keys; ScriptKey(Key::Left) for extended keys
//     FindFunction(session);
//     EXPECT_EQ(ScreenText(1, 3, 14), "FIND FUNCTION ");
//   }
// The whole program runs in-process the same way: MakeDataSet, ScriptReset(mode), the
// keys, then RunQrk(session) (app/qrk_run.h, library qrk_app) or RunQrkFind(session)
// (app/qrkfind_run.h, library qrk_find_app); it returns when the program would end.
// session is the test's, on files, the test's file system: its fault switches make the
// program's calls fail. Tones, bells, keys left and the escapes handed out after the
// script are read with the Script* functions of console/script.h. Link a test with
// qrk_test_support.
//
// Two stations in one process: two sessions, the fixture's and one more opened with
// OpenStation(other). Each has its own files and memo buffer; the locks of the two
// conflict as two programs' locks do.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.h"
#include "functions/session.h"
#include "record/record.h"
#include "storage/data_set_files.h"
#include "storage/file_system.h"
#include "storage/memo_file.h"
#include "storage/record_no.h"
#include "storage/table.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/test_screen.h"
#include "ui/edition.h"

// The record layout, as the tests use it with strings and offsets.
using record::RecordImage;
constexpr int RecordImageSize = storage::QrkRecordLength;
using storage::MemoFieldLength;
using storage::MemoFieldOffset;
using storage::ModelLength;
using storage::ModelOffset;
constexpr int MemoBufferSize = static_cast<int>(storage::MemoBufferSize);

// One record of a test data set.
struct TestRecord {
  std::string model;     // padded with blanks to 72 (longer is cut)
  std::string memo;      // the memo text; the end byte 26 is added when stored
  bool deleted = false;  // stored with the deletion mark '*'
};

// The memo text of lines, each ended by CR LF (no end byte).
std::string MemoOf(std::initializer_list<std::string_view> lines);

// Creates an empty data set in the current directory as `qrkdb init` does (InitDataSet),
// replacing any, and appends records through the engines: each memo at the next free
// block, each record naming it. Fails the test on an engine failure. CheckDataSet
// (tools/data_set.h) checks a data set afterwards. Its calls go through a file system of
// its own: they count for no test's fault switches.
void MakeDataSet(const std::vector<TestRecord>& records);
// The same in the data directory of files (an in-memory file system, say).
void MakeDataSet(storage::FileSystem& files, const std::vector<TestRecord>& records);

// Writes bytes into "QRK.DBT" at block (512-byte blocks) with plain file I/O, past the
// engines, e.g. a memo without an end byte. The file grows as needed; block 0 is not
// changed.
void WriteRawMemo(int block, std::string_view bytes);

// Makes "QRK.DBF" hold count records (count >= its records): the header's count is set,
// the table's last record goes to record count, and the records between are a hole of
// the file (zero bytes, read as records whose flag is neither ' ' nor '*'). A table of
// the highest count takes a few blocks of the disk.
void StretchTable(storage::RecordNo count);

// The table's and memo file's bytes as the file has them now.
std::string FileBytes(const std::string& name);

// The record image n (1-based) as the file "QRK.DBF" has it now (83 bytes).
std::string RecordBytes(int n);
// Record n's model without its trailing blanks, and its memo text (through a file system
// of its own; a failed read fails the test), as the files have them now.
std::string StoredModel(int n);
std::string StoredMemo(int n);

// The first station's screen (TestScreen), or the one given.
std::string ScreenRow(const console::Screen& screen, int row);  // 80 CP437 bytes
std::string ScreenRow(int row);
std::string ScreenText(const console::Screen& screen, int col, int row, int length);
std::string ScreenText(int col, int row, int length);
uint8_t CellAttr(int col, int row);
// Finds text within one row; false when it is nowhere on the screen.
bool FindOnScreen(const console::Screen& screen, std::string_view text, int& col, int& row);
bool FindOnScreen(std::string_view text, int& col, int& row);
bool ScreenHas(const console::Screen& screen, std::string_view text);
bool ScreenHas(std::string_view text);
// The 25 rows, trailing blanks dropped, for failure messages.
std::string ScreenDump();

// What the script backend recorded since ScriptReset.
std::vector<int> Delays();              // every pause in ms (a Beep adds its 33)
std::vector<int> DelaysWithoutBeeps();  // the same without the 33 ms of each Beep

// A second station's session: "QRK.DBF" and "QRK.DBT" opened shared for s and its memo
// buffer allocated, as the start-up would, but without the screen or the station lock.
// Fails the test on an engine failure.
void OpenStation(functions::Session& s);
// Closes what OpenStation opened (a close that fails fails the test).
void CloseStation(functions::Session& s);

// A fresh temporary directory per test, entered for the test and removed after it; the
// test's file system, its fault switches cleared before and after, and the session on it;
// left-over files and the station closed after it. A fixture made with ScreenTest(inner)
// runs on inner instead (an in-memory file system that outlives the fixture's files, as
// a base class of the fixture listed before this one): no directory is made or entered.
class ScreenTest : public testing::Test {
 protected:
  ScreenTest() = default;
  explicit ScreenTest(storage::FileSystem& inner) : files(inner), onDisk(false) {}
  void SetUp() override;
  void TearDown() override;
  // ScriptReset(videoMode), then StartUp(session, edition). Expects the open to succeed;
  // needs a data set.
  void StartShell(uint8_t videoMode = console::VideoModeColour,
                  const ui::Edition& edition = ui::QrkEdition);

  storage::FaultyFileSystem files;  // every call of the program under test goes through it
  functions::Session session{files, TestScreen()};  // the program's session, on the first screen
  std::filesystem::path dir;                        // the test's directory (on the disk)
  std::filesystem::path startDir;                   // where the test process was
  bool onDisk = true;  // in a temporary directory of the system's files
};
