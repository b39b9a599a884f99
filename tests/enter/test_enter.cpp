// The enter function on the scripted console against real data files: the screen, the
// memo typed in the editor and rebuilt from its lines, the import with its line ends, cut
// lines and limits, the ways out that write nothing, and failed reads and saves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "console/keys.h"
#include "editor/memo_editor.h"
#include "functions/screen_editor.h"
#include "functions/user_functions.h"
#include "storage/file_system.h"
#include "storage/table.h"
#include "tests/support/data_set_names.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_screen.h"
#include "tools/data_set.h"
#include "ui/keyboard.h"

using tools::CheckDataSet;

using namespace std::string_literals;

namespace {

using storage::Status;

std::string Padded(std::string s, size_t width = console::ScreenWidth) {
  s.resize(width, ' ');
  return s;
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }
std::string Repeat(std::string_view s, size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) text += s;
  return text;
}

std::string Lines(int count, size_t width) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    std::string line = "line " + std::to_string(i);
    if (width > line.size()) line += Repeat('x', width - line.size());
    text += line + "\r\n";
  }
  return text;
}

void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream f(name, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int32_t FileRecordCount() {
  std::string file = FileBytes(Dbf);
  int32_t n = 0;
  std::memcpy(&n, file.data() + 4, 4);
  return n;
}

void ExpectClean() {
  storage::FaultyFileSystem files;
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckDataSet(files, Dbf, Dbt, problems)) << testing::PrintToString(problems);
}

// Reads the record count again as the function does first: how many reads that takes.
int RefreshReads(functions::Session& session, storage::FaultyFileSystem& files) {
  files.ClearFaults();
  static_cast<void>(session.Table().RefreshRecordCount());
  int reads = files.Calls(storage::FileOp::Read);
  files.ClearFaults();
  return reads;
}

class EnterTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    MakeDataSet({{"first", MemoOf({"memo one"})}});
    StartShell();
  }
  // Runs the enter function on keys from a fresh script.
  void Enter(const std::string& keys) {
    ScriptReset();
    ScriptText(keys);
    functions::EnterFunction(session);
  }
};

TEST_F(EnterTest, TypedMemoKeepsEveryLineTheUserTyped) {
  struct Case {
    const char* editorKeys;
    const char* memo;
  } cases[] = {
      {"abc\rdef\r", "abc\r\ndef\r\n"},
      {"abc\rdef", "abc\r\ndef\r\n"},  // no Enter after the last line
      {"abc", "abc\r\n"},
      {"", "\r\n"},  // an empty memo is one empty line
      {"\r", "\r\n"},
      {"abc\r\rdef", "abc\r\n\r\ndef\r\n"},
  };
  int32_t count = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.editorKeys);
    Enter("typed "s + std::to_string(count) + "\rS" + c.editorKeys + "\x1b" + "Y");
    ++count;
    EXPECT_EQ(FileRecordCount(), count);
    EXPECT_EQ(StoredModel(count), "typed " + std::to_string(count - 1));
    EXPECT_EQ(StoredMemo(count), c.memo);
    std::string memo = c.memo + "\x1a"s;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(session.MemoBytes().data()), memo.size()), memo);
    EXPECT_EQ(ScreenRow(24),
              Padded("Do you want to accept this entry? (Y/N) Y. Success! Record Count is now " +
                     std::to_string(count) + "."));
    EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{1500});
  }
  ExpectClean();
}

// Counts of every width up to the highest a table may hold keep to their rows: the count
// line moves left from column 50 when it would pass column 80, and a success line too long
// for the rest of row 24 takes the row from its start, behind the answer.
TEST_F(EnterTest, CountsOfEveryWidthKeepToTheirRows) {
  struct Case {
    storage::RecordNo count;  // before the entry
    int countColumn;
    const char* success;  // row 24 after the save
  } cases[] = {
      {1, 50, "Do you want to accept this entry? (Y/N) Y. Success! Record Count is now 2."},
      {999999, 50,
       "Do you want to accept this entry? (Y/N) Y. Success! Record Count is now 1000000."},
      {1000000, 49,
       "Do you want to accept this entry? (Y/N) Y. Success! Record Count is now 1000001."},
      {9999999, 49, "Y. Success! Record Count is now 10000000."},
      {2147483646, 46, "Y. Success! Record Count is now 2147483647."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    StretchTable(c.count);
    Enter("wide\rS\x1bY");
    const std::string line = "Current Record Count is " + std::to_string(c.count) + ".";
    EXPECT_EQ(ScreenRow(3),
              Padded(Padded("ENTER FUNCTION ", static_cast<size_t>(c.countColumn - 1)) + line));
    EXPECT_EQ(ScreenRow(4), Padded("")) << ScreenDump();
    EXPECT_EQ(ScreenRow(24), Padded(c.success));
    EXPECT_EQ(ScreenRow(25), Padded(" To exit press the <ESC> key..."));
    EXPECT_EQ(session.Table().Count(), c.count + 1);
  }
}

TEST_F(EnterTest, EditorRunsInTheMemoWindowWithTheFixedSettings) {
  Enter("model\rShello\x1by");
  EXPECT_EQ(ScreenRow(7), Padded("Input by Full Screen Editor, 4030 characters maximum."));
  EXPECT_EQ(ScreenText(1, 9, 6), "hello ");
  EXPECT_EQ(CellAttr(1, 9), session.attributes.normal);
  const editor::MemoEditor& ed = session.memoEditor;
  const editor::EditorSettings& s = ed.settings;
  EXPECT_EQ(std::vector<int>({s.window.left, s.window.top, s.window.right, s.window.bottom}),
            std::vector<int>({1, 9, 78, 22}));
  EXPECT_EQ(s.textAttribute, session.attributes.normal);
  EXPECT_EQ(s.controlAttribute, session.attributes.highlight);
  EXPECT_TRUE(s.insertMode && s.autoIndent && s.wordWrap);
  EXPECT_TRUE(ed.insertMode && ed.autoIndent && ed.wordWrap);
  EXPECT_EQ(s.tabSize, 8);
  EXPECT_EQ(s.helpIndex, 0);
  EXPECT_EQ(s.margin, 76);
  EXPECT_EQ(s.maxLines, 100);
  EXPECT_EQ(s.maxLineLength, 80);
  EXPECT_EQ(s.readKey, nullptr);  // the screen's keys
  EXPECT_EQ(s.warn, &ui::Beep);
  EXPECT_EQ(ed.buffer.size(), 4096u);
  EXPECT_EQ(ed.buffer.data(), session.editorBuffer.data());
  EXPECT_EQ(StoredMemo(2), "hello\r\n");
}

// Typing the editor refuses is heard: here each character past the line's 80 (word wrap
// switched off with Ctrl-O Ctrl-W, so that the line reaches its length). A line that
// only reaches it is silent.
TEST_F(EnterTest, TypingPastTheLineLengthSoundsTheWarning) {
  struct Case {
    int typed;
    int tones;
  } cases[] = {{80, 0}, {82, 2}};
  int32_t count = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Enter("long line\rS\x0f\x17" + std::string(static_cast<size_t>(c.typed), 'x') + "\x1bY");
    ++count;
    EXPECT_EQ(ScriptTones(), c.tones);
    EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{1500});
    EXPECT_EQ(StoredMemo(count), std::string(80, 'x') + "\r\n");
  }
}

TEST_F(EnterTest, ScreenAndMethodPromptTakeOnlyTheirKeys) {
  std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
  ScriptReset();
  ScriptText("abc\rx\r");
  ScriptKey(console::Key::Left);
  ScriptText("\x1b");
  functions::EnterFunction(session);
  EXPECT_EQ(ScreenText(1, 3, 15), "ENTER FUNCTION ");
  EXPECT_EQ(ScreenText(50, 3, 31), Padded("Current Record Count is 1.", 31));
  EXPECT_EQ(ScreenRow(25), Padded(" To exit press the <ESC> key..."));
  EXPECT_EQ(ScreenRow(5), Padded("Model: abc"));
  // The keys were shown at column 77 and erased; none of them was taken.
  EXPECT_EQ(ScreenRow(7),
            Padded("Memo Input Method: enter 'S' for screen editor, or 'I' for importing a file."));
  EXPECT_EQ(ScriptKeysLeft(), 0u);
  EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
  EXPECT_EQ(FileBytes(Dbf), table);
  EXPECT_EQ(FileBytes(Dbt), memo);
}

TEST_F(EnterTest, LeavingBeforeTheSaveWritesNothing) {
  WriteFile("in.txt", "imported\r\n");
  struct Case {
    const char* name;
    const char* keys;
  } cases[] = {
      {"ESC in the model field", "ab\x1b"},
      {"empty model", "\r"},
      {"ESC at the method prompt", "m\r\x1b"},
      {"ESC in the name field", "m\rIin\x1b"},
      {"empty name", "m\rI\r"},
      {"ESC at the confirmation", "m\rSabc\x1b\x1b"},
      {"N at the confirmation", "m\rSabc\x1bN"},
      {"n at the confirmation after an import", "m\rIin.txt\rn"},
  };
  std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Enter(c.keys);
    EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
    EXPECT_EQ(ScriptKeysLeft(), 0u);
    EXPECT_EQ(FileBytes(Dbf), table);
    EXPECT_EQ(FileBytes(Dbt), memo);
    EXPECT_FALSE(ScreenHas("Success!"));
  }
}

TEST_F(EnterTest, ImportTakesTheFileLineByLine) {
  const std::string words7 = Repeat("abcdefghi ", 7);  // 70 characters, the last a blank
  const std::string lines78 = [] {
    std::string text;
    for (int i = 0; i < 60; ++i) text += std::string(78, 'x') + "\r\n";
    return text;
  }();
  struct Case {
    const char* name;
    std::string file;
    std::string memo;
    bool bell = false;  // a character had no code page 437 byte, or the file did not fit
  } cases[] = {
      {"CR LF lines", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"LF lines", "one\ntwo\n", "one\r\ntwo\r\n"},
      {"no line end after the last line", "one\r\ntwo", "one\r\ntwo\r\n"},
      {"a lone CR ends a line", "one\rtwo\r\n", "one\r\ntwo\r\n"},
      {"empty lines", "\r\n\n\r\nx\r\n", "\r\n\r\n\r\nx\r\n"},
      {"Ctrl-Z ends the file", "one\r\n\x1atwo\r\n", "one\r\n"},
      {"zero bytes are dropped", "o\0ne\r\n\0\0two\0\r\n\0"s, "one\r\ntwo\r\n"},
      {"empty file", "", "\r\n"},
      {"30 lines all go in", Lines(30, 10), Lines(30, 10)},
      // One paragraph per line: broken after the last blank within the margin of 76, as
      // word wrap breaks it; the blanks stay, so no byte is lost.
      {"a paragraph of 300 is broken at blanks", Repeat("abcdefghi ", 30) + "\r\nnext\r\n",
       words7 + "\r\n" + words7 + "\r\n" + words7 + "\r\n" + words7 + "\r\n" +
           "abcdefghi abcdefghi \r\nnext\r\n"},
      {"80 characters fit the editor's line", Repeat('x', 80) + "\n", Repeat('x', 80) + "\r\n"},
      {"81 without a blank break at the margin", Repeat('x', 81) + "\n",
       Repeat('x', 76) + "\r\nxxxxx\r\n"},
      {"a blank at the margin column", Repeat('a', 75) + " " + Repeat('b', 10) + "\n",
       Repeat('a', 75) + " \r\n" + Repeat('b', 10) + "\r\n"},
      {"a blank past the margin does not count",
       Repeat('a', 40) + " " + Repeat('a', 35) + " " + Repeat('b', 10) + "\n",
       Repeat('a', 40) + " \r\n" + Repeat('a', 35) + " " + Repeat('b', 10) + "\r\n"},
      // 51 lines of 80 bytes take 4080; the 52nd is cut to the 13 characters that still
      // fit with its CR LF and the end byte, and the rest is dropped.
      {"the memo is filled to its last byte", lines78,
       lines78.substr(0, 51 * 80) + Repeat('x', 13) + "\r\n", true},
      // UTF-8 with letters past ASCII becomes code page 437, counted as characters.
      {"UTF-8 is converted",
       "Gr\xC3\xB6\xC3\x9F"
       "e\nM\xC3\xBCller \xE2\x80\x94 \xCE\xA3\n",
       "Gr\x94\xE1"
       "e\r\nM\x81ller ? \xE4\r\n",
       true},
      {"80 UTF-8 letters are one line", Repeat("\xC3\xA4", 80) + "\n", Repeat('\x84', 80) + "\r\n"},
      {"a character across two blocks of the reader", Repeat('\n', 511) + "\xC3\xB6\n",
       Repeat("\r\n", 511) + "\x94\r\n"},
      {"a byte order mark is left out", "\xEF\xBB\xBFK\xC3\xA4se\n", "K\x84se\r\n"},
      {"no code page 437 byte: '?' and the bell", "5 \xE2\x82\xAC\n", "5 ?\r\n", true},
      // Not UTF-8 all through (a code page 437 byte far on): every byte as it is.
      {"a file not UTF-8 is taken byte for byte", "\xC3\xB6\n" + Repeat("y\n", 400) + "\x94\n",
       "\xC3\xB6\r\n" + Repeat("y\r\n", 400) + "\x94\r\n"},
  };
  int32_t count = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("in.txt", c.file);
    Enter("imported\rIin.txt\rY");
    ++count;
    ASSERT_EQ(FileRecordCount(), count);
    EXPECT_EQ(StoredMemo(count), c.memo);
    EXPECT_LE(c.memo.size() + 1, 4096u);
    EXPECT_EQ(ScriptTones(), c.bell ? 1 : 0);
    EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
  }
  ExpectClean();
}

// A binary file without line ends: every byte but the zeros and what follows a Ctrl-Z,
// in lines of the margin's length.
// A file that does not fit: below the echo, above the accept question, the bytes of the
// file left out, and one warning tone.
TEST_F(EnterTest, ImportSaysWhatWasLeftOut) {
  struct Case {
    const char* name;
    std::string file;
    uint64_t leftOut;
  } cases[] = {
      // 51 lines of 80 bytes and 13 characters of the 52nd go in: the rest of its 78, its
      // line end and 8 more lines stay out.
      {"lines of 78", Repeat(Repeat('x', 78) + "\r\n", 60), 65 + 2 + 8 * 80},
      // Counted in the file's bytes: a letter of two bytes in UTF-8 is one in the memo.
      {"UTF-8 letters", Repeat(Repeat("\xC3\xA4", 78) + "\n", 60), 65 * 2 + 1 + 8 * 157},
      // The file of 8,400 bytes: 100 lines of 82 and 200 more.
      {"8,400 bytes", Repeat(Repeat('w', 80) + "\r\n", 100) + Repeat('z', 200), 8400 - 4095 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("in.txt", c.file);
    Enter("cut\rIin.txt\rY");
    EXPECT_EQ(ScreenRow(22), Padded(""));
    EXPECT_EQ(ScreenRow(23),
              Padded("The description is full: the last " + std::to_string(c.leftOut) +
                     " bytes of the file were left out."))
        << ScreenDump();
    EXPECT_EQ(ScreenText(1, 24, 40), "Do you want to accept this entry? (Y/N) ");
    EXPECT_EQ(ScriptTones(), 1);
    EXPECT_TRUE(ScreenHas("Success!"));
  }
  // A file that fits says nothing of the kind.
  WriteFile("in.txt", Lines(30, 10));
  Enter("fits\rIin.txt\rY");
  EXPECT_FALSE(ScreenHas("left out"));
  EXPECT_EQ(ScriptTones(), 0);
}

TEST_F(EnterTest, ImportKeepsEveryByteOfABinaryFile) {
  std::string file;
  uint32_t seed = 12345;
  while (file.size() < 3000) {
    seed = seed * 1103515245u + 12345u;
    const auto b = static_cast<char>(seed >> 24);
    if (b != '\0' && b != '\r' && b != '\n' && b != '\x1a') file += b;
  }
  WriteFile("in.bin", file);
  Enter("binary\rIin.bin\rY");
  ASSERT_EQ(FileRecordCount(), 2);
  const std::string memo = StoredMemo(2);
  std::string joined;
  size_t lines = 0;
  for (size_t at = 0; at < memo.size(); ++lines) {
    const size_t end = memo.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LE(end - at, 76u);
    joined += memo.substr(at, end - at);
    at = end + 2;
  }
  EXPECT_EQ(joined, file);
  EXPECT_GE(lines, 40u);  // at least 39 of 76 and the rest
}

// The name takes a path up to the row's end, relative to the current directory, blanks
// and all; a character past the row's end beeps.
TEST_F(EnterTest, ImportNameRunsToTheRowsEnd) {
  const std::string name = "descriptions/pumps and valves/centrifugal-pump.txt";
  std::filesystem::create_directories("descriptions/pumps and valves");
  WriteFile(name, "impeller\n");
  Enter("pump\rI" + name + "\rY");
  EXPECT_EQ(StoredMemo(2), "impeller\r\n");
  EXPECT_EQ(ScreenRow(8), Padded("NAME OF FILE: " + name));
  EXPECT_EQ(ScriptTones(), 0);

  const std::string longest = "d/" + Repeat('n', 63);  // 65 characters: column 15 to 79
  std::filesystem::create_directory("d");
  WriteFile(longest, "last\n");
  Enter("full\rI" + longest + "x\rY");
  EXPECT_EQ(ScriptTones(), 1);
  EXPECT_EQ(StoredMemo(3), "last\r\n");
  EXPECT_EQ(ScreenRow(8), Padded("NAME OF FILE: " + longest));
}

TEST_F(EnterTest, ImportEchoesTheFirst22LinesAndTheNotice) {
  const std::string notice = "More to imported file detected, showing first 22 lines only.";
  for (int lines : {30, 22, 21}) {
    SCOPED_TRACE(lines);
    WriteFile("in.txt", Lines(lines, 0));
    Enter("m\rIin.txt\rN");
    int col = 0, row = 0;
    if (lines < 22) {
      EXPECT_FALSE(ScreenHas(notice));
      // The last line echoed sits on row 24, under the confirmation.
      EXPECT_TRUE(FindOnScreen("line 20", col, row));
      EXPECT_EQ(row, 23);
      continue;
    }
    ASSERT_TRUE(FindOnScreen(notice, col, row)) << ScreenDump();
    EXPECT_EQ(col, 1);
    EXPECT_EQ(ScreenRow(row - 1), Padded("line 22"));
    EXPECT_EQ(ScreenRow(row - 12), Padded("line 11"));
    EXPECT_EQ(ScreenRow(row + 1), Padded("Do you want to accept this entry? (Y/N) N"));
    EXPECT_FALSE(ScreenHas("line 23"));
  }
}

// Row 8 as the pause of "FILE NOT FOUND" finds it.
std::string NotFoundRow;
void KeepNotFoundRow(int ms) {
  if (ms == 1500 && NotFoundRow.empty()) NotFoundRow = ScreenRow(8);  // not the success's
}

// A name that is not there: "FILE NOT FOUND" with the path it tried (a relative one from
// the current directory, the end of a long one), then the prompt again on a blank row.
TEST_F(EnterTest, NameThatDoesNotOpenIsAskedAgain) {
  WriteFile("in.txt", "found\r\n");
  const std::string here = dir.string();
  const std::string deep = "a/" + Repeat('b', 55) + "/c.txt";  // 63 of the field's 65
  const std::string deepTried = here + "/" + deep;
  struct Case {
    std::string typed;
    std::string shown;  // behind "FILE NOT FOUND: "
  } cases[] = {
      {"nofile", here + "/nofile"},
      {"sub/none.txt", here + "/sub/none.txt"},
      {"/no/such/file", "/no/such/file"},
      {deep, "..." + deepTried.substr(deepTried.size() - 61)},  // 64 columns behind the label
  };
  int count = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    NotFoundRow.clear();
    ScriptReset();
    ScriptOnDelay(KeepNotFoundRow);
    ScriptText("m\rI" + c.typed + "\rin.txt\rY");
    functions::EnterFunction(session);
    EXPECT_EQ(NotFoundRow, Padded("FILE NOT FOUND: " + c.shown));
    EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>({1500, 1500}));
    EXPECT_EQ(ScreenRow(8), Padded("NAME OF FILE: in.txt"));
    EXPECT_EQ(StoredMemo(++count), "found\r\n");
  }
}

TEST_F(EnterTest, ReadErrorIsReportedAndNothingIsSaved) {
  ASSERT_EQ(mkdir("adir", 0755), 0);
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  WriteFile("big.txt", Lines(100, 20));  // more than one block of the reader
  struct Case {
    const char* name;
    const char* file;
    int failingRead;  // of the import, 0: none
    const char* panelLine1;
    const char* panelLine2;
  } cases[] = {
      {"a directory", "adir", 0, " ERROR WITH FILE adir.", " Error #  5."},
      // Neither is read: a FIFO would wait for a writer, a device never ends.
      {"a FIFO", "fifo", 0, " ERROR WITH FILE fifo.", " Error #  5."},
      {"a device", "/dev/zero", 0, " ERROR WITH FILE /dev/zero.", " Error #  5."},
      {"the second block", "big.txt", 2, " ERROR WITH FILE big.txt.", " Error # 31."},
  };
  std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int reads = RefreshReads(session, files);
    if (c.failingRead > 0)
      files.ArmFault(storage::FileOp::Read, reads + c.failingRead, storage::FaultAction::Fail,
                     Status::GeneralFailure);
    Enter("m\rI"s + c.file + "\rY");
    files.ClearFaults();
    EXPECT_EQ(ScreenText(25, 12, 80 - 24), Padded(c.panelLine1, 80 - 24));
    EXPECT_EQ(ScreenText(34, 14, 12), c.panelLine2);
    EXPECT_EQ(ScreenText(26, 16, 22), "Import File Not Read !");
    EXPECT_EQ(ScriptBells(), 1);
    EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{2000});
    EXPECT_EQ(ScriptKeysLeft(), 1u);  // no confirmation was asked
    EXPECT_EQ(FileBytes(Dbf), table);
    EXPECT_EQ(FileBytes(Dbt), memo);
  }
}

TEST_F(EnterTest, FailedSaveStepsShowNoSuccess) {
  struct Case {
    const char* name;
    storage::FileOp op;
    int nth;    // counted from the first call after the function's count refresh
    int bells;  // the memo header read fails silently; the append shows its panel
  } cases[] = {
      {"memo header unreadable", storage::FileOp::Read, 1, 0},
      {"memo write fails", storage::FileOp::Write, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
    int reads = RefreshReads(session, files);
    files.ArmFault(c.op, c.op == storage::FileOp::Read ? reads + c.nth : c.nth,
                   storage::FaultAction::Fail, Status::ShortWrite);
    Enter("m\rStext\x1bY");
    files.ClearFaults();
    EXPECT_FALSE(ScreenHas("Success!"));
    EXPECT_EQ(ScriptBells(), c.bells);
    if (c.bells > 0) {
      EXPECT_TRUE(ScreenHas("Values Not Put into DBF !")) << ScreenDump();
    }
    EXPECT_EQ(FileBytes(Dbf), table);
    EXPECT_EQ(FileRecordCount(), 1);
    ExpectClean();
  }
}

}  // namespace
