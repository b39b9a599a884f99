// The find function on the scripted console against real data files: the two searches,
// the hit layout and its page breaks, the keys of the walk and of its waits, leaving
// early, marked and unreadable records, long walks, and the find-only program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/qrkfind_run.h"
#include "console/keys.h"
#include "functions/find.h"
#include "functions/user_functions.h"
#include "record/search_rule.h"
#include "storage/file_system.h"
#include "storage/table.h"
#include "tests/support/data_set_names.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_screen.h"

using console::Key;
using record::FindText;

namespace {

using storage::Status;

constexpr uint8_t Normal = 0x17;
constexpr uint8_t Highlight = 0x71;

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Row(int row) { return Trimmed(ScreenRow(row)); }

// The screen's rows one after the other, so that a text that ran on into the next row
// is found whole (a hit or a closing line written behind an error panel does).
std::string ScreenFlat() {
  std::string flat;
  for (int r = 1; r <= console::ScreenHeight; ++r) flat += ScreenRow(r);
  return flat;
}

bool Shown(std::string_view text) { return ScreenFlat().find(text) != std::string::npos; }

// The record numbers of the hits on the screen, top to bottom.
std::vector<int> HitsOnScreen() {
  std::vector<int> hits;
  const std::string flat = ScreenFlat();
  for (size_t at = flat.find(" Rec #"); at != std::string::npos; at = flat.find(" Rec #", at + 1)) {
    hits.push_back(std::stoi(flat.substr(at + 6, 6)));
  }
  return hits;
}

void PatchFile(const std::string& name, size_t offset, std::string_view bytes) {
  std::fstream f(name, std::ios::binary | std::ios::in | std::ios::out);
  ASSERT_TRUE(f.good());
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

size_t RecordAt(int n) { return 97 + static_cast<size_t>(n - 1) * RecordImageSize; }

// A key that only a wait takes: the walk's key tests (one per record) do not see it.
void KeyAtWait(console::TestKey key) {
  ScriptGate(1 << 30);
  ScriptKey(key);
}
void KeysAtWaits(std::string_view keys) {
  for (char c : keys) KeyAtWait(static_cast<uint8_t>(c));
}

void ExpectAllKeysUsed() {
  EXPECT_EQ(ScriptKeysLeft(), 0u);
  EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
}

constexpr std::string_view ModeQuestion = "Which one? <M> Model or <D> Description search.";

class Find : public ScreenTest {};

constexpr std::size_t NotFound = std::string_view::npos;

TEST(FindText, ByteForByteAsTheFindSearches) {
  struct Case {
    std::string_view buffer, pattern;
    std::size_t expected;
  } cases[] = {
      // clang-format off
      {"ABC-1", "abc", NotFound},  {"ABC-1", "BC", 1},     {"ABC-1", "ABC-1", 0},
      {"ABC-1", "ABC-12", NotFound}, {"ABC-1", "", NotFound}, {"", "", NotFound},
      {"aaab", "aab", 1},          {"ab\xC8" "d", "\xC8", 2}, {std::string_view("x\0y", 3), std::string_view("\0y", 2), 1},
      {"abc  ", "c ", 2},          {"abcab", "ab", 0},     {"ab", "b", 1},
      // clang-format on
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindText(c.buffer, c.pattern), c.expected)
        << '"' << c.buffer << "\" / \"" << c.pattern << '"';
  }
}

TEST_F(Find, HitLayoutAndTheScreenAroundIt) {
  MakeDataSet(
      {{"ABC-1", MemoOf({"First line of the memo", "Second line"})}, {"XYZ-2", MemoOf({"other"})}});
  StartShell();
  ScriptText("MBC\r");
  KeysAtWaits("  ");
  functions::FindFunction(session);
  EXPECT_EQ(Row(3), "FIND FUNCTION");
  EXPECT_EQ(Row(5), std::string(ModeQuestion) + "M");
  EXPECT_EQ(Row(6), "");
  EXPECT_EQ(Row(7), "Please enter the model. BC");
  EXPECT_EQ(ScreenRow(8).substr(0, 11), " Rec #  1  ");
  for (int c = 1; c <= 11; ++c) EXPECT_EQ(CellAttr(c, 8), c <= 10 ? Highlight : Normal) << c;
  EXPECT_EQ(Row(9), "ABC-1");
  EXPECT_EQ(Row(10), "First line of the memo");
  EXPECT_EQ(Row(11), "Second line");
  EXPECT_EQ(Row(12), "press a key to look for more...");
  EXPECT_EQ(Row(13), "finished, press a key to continue...");
  EXPECT_EQ(TestScreen().WhereY(), 13);
  EXPECT_EQ(Row(25), " To exit press the <ESC> key...");
  EXPECT_EQ(CellAttr(2, 25), Normal);
  // Every record walked shows its number; the last one stays.
  EXPECT_EQ(ScreenText(76, 1, 3), "  2");
  ExpectAllKeysUsed();
  EXPECT_EQ(ScriptTones(), 0);
  EXPECT_TRUE(Delays().empty());
}

TEST_F(Find, ModelAndDescriptionSearches) {
  MakeDataSet({{"ABC-1", MemoOf({"first line one", "needle on line two"})},
               {"abc", MemoOf({"needle on the first line", "second"})},
               {"XYZ", MemoOf({"", "needle"})},
               // a first line is searched in its first 255 characters only
               {"LONG-4", MemoOf({std::string(249, 'x') + "needle" + std::string(45, 'y')})},
               {"LONG-5", MemoOf({std::string(250, 'x') + "needle" + std::string(44, 'y')})},
               {std::string(70, '.') + "QZ", MemoOf({"the model's last two characters"})}});
  struct Case {
    std::string keys;  // mode and search text
    std::vector<int> hits;
  } cases[] = {
      // clang-format off
      {"Mabc", {2}},       // letter case counts
      {"MBC", {1}},
      {"Mabc ", {2}},      // a blank matches the blanks that fill out the model
      {"MABC ", {}},
      {"mXYZ", {3}},
      {"MQZ", {6}},        // up to the model's 72nd character
      {"Dneedle", {2, 4}}, // only the first memo line is searched
      {"dline", {1, 2}},
      {"DNEEDLE", {}},
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    StartShell();
    ScriptText(c.keys + "\r");
    KeysAtWaits(std::string(c.hits.size() + 1, ' '));
    functions::FindFunction(session);
    EXPECT_EQ(HitsOnScreen(), c.hits) << ScreenDump();
    EXPECT_TRUE(Shown("finished, press a key to continue..."));
    ExpectAllKeysUsed();
    app::CloseDataFiles(session);
  }
}

TEST_F(Find, DescriptionFieldIsLongerAndContinuesOnTheNextRow) {
  const std::string word(43, 'w');
  MakeDataSet({{"M", MemoOf({word + " and more"})}});
  StartShell();
  ScriptText("D" + word + "x\r");  // the 44th character is refused
  KeysAtWaits("  ");
  functions::FindFunction(session);
  EXPECT_EQ(Row(7), "Please enter a word or string to look for. " + word.substr(0, 37));
  EXPECT_EQ(Row(8), word.substr(37));
  EXPECT_EQ(ScriptTones(), 1);
  EXPECT_EQ(HitsOnScreen(), std::vector<int>{1});
}

// A hit that runs past the footer: each of its lines is blanked to the row's end, so that
// the footer scrolled up with the text shows behind none of them.
TEST_F(Find, HitLinesAreClearedToTheRowsEnd) {
  std::string memo;
  for (int i = 1; i <= 30; ++i) memo += "L" + std::to_string(i) + "\r\n";
  MakeDataSet({{"SH-30", memo}});
  StartShell();
  ScriptText("MSH-30\r");
  KeysAtWaits("   ");  // the page break, the end of the hit, the end of the walk
  functions::FindFunction(session);
  ExpectAllKeysUsed();
  for (int r = 2; r <= console::ScreenHeight; ++r) {
    const std::string row = Row(r);
    EXPECT_EQ(row.find("exit"), std::string::npos) << ScreenDump();
    if (row.size() > 1 && row[0] == 'L') {
      EXPECT_LE(row.size(), 3u) << ScreenDump();
    }
  }
  EXPECT_TRUE(Shown("L30"));
}

TEST_F(Find, MemoPageBreaks) {
  struct Case {
    int lines;
    std::vector<int> breaksAfter;  // memo lines after which the walk pauses
  } cases[] = {
      {21, {21}},  // the read that meets the end is counted too
      {30, {22}},
      {50, {22, 46}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    std::string memo;
    for (int i = 1; i <= c.lines; ++i) memo += "line " + std::to_string(i) + "\r\n";
    MakeDataSet({{"PAGED", memo}});
    StartShell();
    ScriptText("MPAGED\r");
    KeysAtWaits(std::string(c.breaksAfter.size() + 2, ' '));
    functions::FindFunction(session);
    ExpectAllKeysUsed();

    std::vector<std::string> expected = {" Rec #  1", "PAGED"};
    size_t next = 0;
    for (int i = 1; i <= c.lines; ++i) {
      expected.push_back("line " + std::to_string(i));
      if (next < c.breaksAfter.size() && c.breaksAfter[next] == i) {
        expected.push_back("More of memo  1 detected. Press a key to continue...");
        ++next;
      }
    }
    expected.push_back("press a key to look for more...");
    expected.push_back("finished, press a key to continue...");
    ASSERT_GE(expected.size(), 25u);
    // The footer scrolled up with the rest; shorter lines leave some of it standing.
    for (int r = 1; r <= 25; ++r) {
      const std::string& line = expected[expected.size() - 25 + static_cast<size_t>(r - 1)];
      EXPECT_EQ(ScreenText(1, r, static_cast<int>(line.size())), line) << "row " << r;
    }
    app::CloseDataFiles(session);
  }
}

TEST_F(Find, KeyDuringTheWalkSkipsTheRecordAndEscStops) {
  MakeDataSet({{"NOPE", MemoOf({"a"})}, {"HIT-2", MemoOf({"b"})}, {"HIT-3", MemoOf({"c"})}});
  struct Case {
    console::TestKey key;
    std::vector<int> hits;
    bool finished;
    std::string lastNumber;
  } cases[] = {
      {'a', {3}, true, "  3"},
      {Key::Esc, {}, false, "  1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(console::KeyName(c.key.key));
    StartShell();
    ScriptText("MHIT\r");
    ScriptGate(1);  // unseen at record 1, there at record 2
    ScriptKey(c.key);
    if (c.finished) KeysAtWaits("  ");
    functions::FindFunction(session);
    EXPECT_EQ(HitsOnScreen(), c.hits) << ScreenDump();
    EXPECT_EQ(Shown("finished, press a key to continue..."), c.finished);
    EXPECT_EQ(ScreenText(76, 1, 3), c.lastNumber);
    ExpectAllKeysUsed();
    app::CloseDataFiles(session);
  }
}

TEST_F(Find, ExtendedKeysAtTheWaitsAreConsumedWhole) {
  std::string longMemo;
  for (int i = 1; i <= 23; ++i) longMemo += "line\r\n";
  MakeDataSet({{"HIT-1", longMemo}, {"HIT-2", MemoOf({"b"})}});
  StartShell();
  ScriptText("MHIT\r");
  KeyAtWait(Key::F1);    // the page break of record 1
  KeyAtWait(Key::Up);    // "press a key to look for more..." of record 1
  KeyAtWait(Key::Down);  // the same of record 2
  KeyAtWait(Key::Left);  // "finished, press a key to continue..."
  functions::FindFunction(session);
  // A scan code left behind would have been taken as a key at record 2 and skipped it.
  EXPECT_NE(std::string(ScreenDump()).find(" Rec #  2"), std::string::npos) << ScreenDump();
  ExpectAllKeysUsed();
  EXPECT_FALSE(TestScreen().KeyPressed());
}

TEST_F(Find, LeavingBeforeTheWalk) {
  MakeDataSet({{"ab", MemoOf({"ab"})}});
  struct Case {
    const char* name;
    std::vector<console::TestKey> keys;
    char echo;  // the last key echoed at the end of the question
    std::string row7;
  } cases[] = {
      {"ESC at the question, after keys it does not take", {'q', Key::Up, Key::Esc}, '\x1b', ""},
      {"ESC in the model field", {'M', 'a', 'b', Key::Esc}, 'M', "Please enter the model. ab"},
      {"ESC in the description field",
       {'d', 'a', Key::Esc},
       'd',
       "Please enter a word or string to look for. a"},
      {"Enter on an empty field", {'m', Key::Enter}, 'm', "Please enter the model."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartShell();
    for (console::TestKey k : c.keys) ScriptKey(k);
    functions::FindFunction(session);
    EXPECT_EQ(Row(5), std::string(ModeQuestion) + c.echo);
    EXPECT_EQ(Row(7), c.row7);
    EXPECT_FALSE(Shown("finished"));
    EXPECT_EQ(ScreenText(76, 1, 3), "   ");  // no record was read
    EXPECT_EQ(ScriptTones(), 0);
    ExpectAllKeysUsed();
    app::CloseDataFiles(session);
  }
}

TEST_F(Find, EmptyTableFinishesAtOnce) {
  MakeDataSet({});
  StartShell();
  ScriptText("Mx\r");
  KeyAtWait(' ');
  functions::FindFunction(session);
  EXPECT_EQ(Row(8), "finished, press a key to continue...");
  EXPECT_EQ(ScreenText(76, 1, 3), "   ");
  ExpectAllKeysUsed();
}

TEST_F(Find, MarkedRecordsAreNeverHits) {
  // A record marked deleted, or with a flag that is neither blank nor '*', would carry
  // the texts of the record read before it; it is passed over in both searches.
  for (char flag : {'*', 'X'}) {
    for (std::string keys : {"MABC", "Dneedle"}) {
      SCOPED_TRACE(std::string(1, flag) + keys);
      MakeDataSet({{"ABC-1", MemoOf({"needle 1"})},
                   {"ABC-2", MemoOf({"needle 2"})},
                   {"ABC-3", MemoOf({"needle 3"})}});
      PatchFile(Dbf, RecordAt(2), std::string(1, flag));
      StartShell();
      ScriptText(keys + "\r");
      KeysAtWaits("   ");
      functions::FindFunction(session);
      EXPECT_EQ(HitsOnScreen(), (std::vector<int>{1, 3})) << ScreenDump();
      ExpectAllKeysUsed();
      app::CloseDataFiles(session);
    }
  }
}

TEST_F(Find, MarkedRecordAfterAHitShowsNothing) {
  MakeDataSet({{"ABC-1", MemoOf({"one"})}, {"ABC-2", MemoOf({"two"}), true}});
  StartShell();
  KeyAtWait(' ');
  TestScreen().GotoXY(1, 8);
  EXPECT_EQ(functions::CheckRecordForMatch(session, 1, "ABC", functions::SearchMode::Model),
            std::optional<Key>(console::CharKey(' ')));
  ASSERT_EQ(HitsOnScreen(), std::vector<int>{1});
  const std::string before = ScreenDump();
  const int row = TestScreen().WhereY();
  EXPECT_EQ(functions::CheckRecordForMatch(session, 2, "ABC", functions::SearchMode::Model),
            std::nullopt);
  EXPECT_EQ(TestScreen().WhereY(), row);
  EXPECT_EQ(ScreenText(76, 1, 3), "  2");  // its number is still shown
  EXPECT_EQ(ScreenDump().substr(84), before.substr(84)) << ScreenDump();
  ExpectAllKeysUsed();
}

TEST_F(Find, UnreadableRecordOrMemoShowsItsPanelAndIsSkipped) {
  struct Case {
    const char* name;
    void (*damage)(storage::FaultyFileSystem&);
    std::string keys;
    std::vector<int> hits;
    std::string status;  // as the panel shows it
    int panels;
  } cases[] = {
      {"table ends inside record 3",
       [](storage::FaultyFileSystem&) { std::filesystem::resize_file(Dbf, RecordAt(3) + 40); },
       "MHIT",
       {1, 2},
       " Error #100.",
       1},
      {"table ends inside record 3, description",
       [](storage::FaultyFileSystem&) { std::filesystem::resize_file(Dbf, RecordAt(3) + 40); },
       "Dneedle",
       {1, 2},
       " Error #100.",
       1},
      {"memo 2 past the end of the memo file",
       [](storage::FaultyFileSystem&) { PatchFile(Dbf, RecordAt(2) + 73, "      9999"); },
       "MHIT",
       {1, 3},
       " Error #100.",
       1},
      {"memo 2 past the end of the memo file, description",
       [](storage::FaultyFileSystem&) { PatchFile(Dbf, RecordAt(2) + 73, "      9999"); },
       "Dneedle",
       {1, 3},
       " Error #100.",
       1},
      {"memo reference 2 not a number",
       [](storage::FaultyFileSystem&) { PatchFile(Dbf, RecordAt(2) + 73, "       abc"); },
       "Dneedle",
       {1, 3},
       " Error #515.",
       1},
      {"every read fails",
       [](storage::FaultyFileSystem& fs) {
         fs.ArmFault(storage::FileOp::Read, 1, storage::FaultAction::FailFromThenOn,
                     Status::AccessDenied);
       },
       "MHIT",
       {},
       " Error #  5.",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDataSet({{"HIT-1", MemoOf({"needle 1"})},
                 {"HIT-2", MemoOf({"needle 2"})},
                 {"HIT-3", MemoOf({"needle 3"})}});
    StartShell();
    c.damage(files);
    ScriptText(c.keys + "\r");
    KeysAtWaits(std::string(c.hits.size() + 1, ' '));
    functions::FindFunction(session);
    files.ClearFaults();
    EXPECT_EQ(HitsOnScreen(), c.hits) << ScreenDump();
    EXPECT_EQ(ScreenText(34, 14, 12), c.status) << ScreenDump();
    EXPECT_EQ(ScreenText(26, 16, 21), " - Can`t Get Record! ");
    EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>(static_cast<size_t>(c.panels), 2000));
    EXPECT_EQ(ScriptBells(), c.panels);
    EXPECT_TRUE(Shown("finished, press a key to continue..."));
    ExpectAllKeysUsed();
    app::CloseDataFiles(session);
  }
}

TEST_F(Find, MemoEndingWithTheFileRunsIntoNoOtherMemo) {
  // Record 2's memo is the last in the file and lost its line end and end byte.
  MakeDataSet({{"ONE", MemoOf({"xxxneedle"})}, {"TWO", "abc"}});
  std::filesystem::resize_file(Dbt, 2 * 512 + 3);
  for (std::string keys : {"Dneedle", "MTWO"}) {
    SCOPED_TRACE(keys);
    StartShell();
    ScriptText(keys + "\r");
    KeysAtWaits("   ");
    functions::FindFunction(session);
    const std::vector<int> hits = keys[0] == 'D' ? std::vector<int>{1} : std::vector<int>{2};
    EXPECT_EQ(HitsOnScreen(), hits) << ScreenDump();
    if (keys[0] == 'M') {
      EXPECT_EQ(Row(10), "abc");  // the first memo line of the hit
    }
    EXPECT_FALSE(Shown("abcneedle"));
    app::CloseDataFiles(session);
  }
}

TEST_F(Find, LongWalkAcrossRunsWithAKeyInTheMiddle) {
  std::vector<TestRecord> records;
  for (int i = 1; i <= 150; ++i) {
    bool hit = i == 70 || i == 100 || i == 130;
    char model[24];
    std::snprintf(model, sizeof model, "%s-%03d", hit ? "HIT" : "ITEM", i);
    records.push_back({model, MemoOf({hit ? "needle here" : "nothing here", "needle below"})});
  }
  MakeDataSet(records);
  for (std::string keys : {"MHIT", "Dneedle"}) {
    SCOPED_TRACE(keys);
    StartShell();
    ScriptText(keys + "\r");
    KeyAtWait(' ');  // leaves the hit of record 70
    ScriptGate(29);  // unseen at records 71 to 99, there at record 100
    ScriptKey('a');
    KeysAtWaits("  ");
    functions::FindFunction(session);
    EXPECT_EQ(HitsOnScreen(), (std::vector<int>{70, 130})) << ScreenDump();
    EXPECT_EQ(ScreenText(76, 1, 3), "150");
    ExpectAllKeysUsed();
    app::CloseDataFiles(session);
  }
}

TEST_F(Find, EscMidWalkLeavesTheLastPassedRecordsNumber) {
  // The walk writes the number of a record it passes over only when the terminal would show
  // it; the screen Esc leaves must still show the record before the one it skipped.
  std::vector<TestRecord> records;
  for (int i = 1; i <= 150; ++i) records.push_back({"ITEM", MemoOf({"nothing", "here"})});
  MakeDataSet(records);
  for (std::string keys : {"MNONE", "DNONE"}) {
    SCOPED_TRACE(keys);
    StartShell();
    ScriptText(keys + "\r");
    ScriptGate(99);  // unseen at records 1 to 99, there at record 100
    ScriptKey(Key::Esc);
    functions::FindFunction(session);
    EXPECT_FALSE(Shown("finished, press a key to continue..."));
    EXPECT_EQ(ScreenText(76, 1, 3), " 99");
    ExpectAllKeysUsed();
    app::CloseDataFiles(session);
  }
}

TEST_F(Find, WalkWithoutHitsReadsAheadInFewTransfers) {
  // Read one by one, 150 records and their memos would take 300 reads under 600 lock
  // calls; read ahead they take a few, and a model search reads no memo at all.
  std::vector<TestRecord> records;
  for (int i = 1; i <= 150; ++i) records.push_back({"ITEM", MemoOf({"nothing", "here"})});
  MakeDataSet(records);
  struct Case {
    std::string keys;
    int maxReads;
  } cases[] = {{"MNONE", 4}, {"DNONE", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    StartShell();
    ScriptText(c.keys + "\r");
    KeyAtWait(' ');
    files.ClearFaults();
    functions::FindFunction(session);
    EXPECT_LE(files.Calls(storage::FileOp::Read), c.maxReads);
    EXPECT_LE(files.Calls(storage::FileOp::Lock), 2 * c.maxReads);
    EXPECT_EQ(ScreenText(76, 1, 3), "150");
    ExpectAllKeysUsed();
    app::CloseDataFiles(session);
  }
}

TEST_F(Find, WalksTablesOfMoreThan32767Records) {
  MakeDataSet({{"FIRST", MemoOf({"memo"})}});
  // The records are written straight into the file; all of them name memo block 1.
  constexpr int32_t count = 33000;
  std::string file = FileBytes(Dbf).substr(0, RecordAt(1));
  for (int i = 0; i < 4; ++i)
    file[4 + static_cast<size_t>(i)] = static_cast<char>(count >> (8 * i));
  std::string image = " " + std::string(ModelLength, ' ') + "         1";
  for (int32_t i = 1; i < count; ++i) file += image;
  image.replace(1, 11, "LAST-RECORD");
  file += image + "\x1a";
  std::ofstream(Dbf, std::ios::binary | std::ios::trunc) << file;

  StartShell();
  ScriptText("MLAST\r");
  KeysAtWaits("  ");
  functions::FindFunction(session);
  EXPECT_EQ(Row(8), " Rec #33000");
  EXPECT_EQ(Row(9), "LAST-RECORD");
  EXPECT_EQ(ScreenText(76, 1, 5), "33000");
  // The walk went past the last record to its closing line.
  EXPECT_TRUE(Shown("finished, press a key to continue..."));
  ExpectAllKeysUsed();
}

TEST_F(Find, SeesRecordsAnotherStationAppended) {
  MakeDataSet({{"OLD", MemoOf({"old"})}});
  StartShell();
  // Another station appends after this one opened the files.
  storage::Result<storage::Table> other =
      storage::Table::Open(files, Dbf, storage::Sharing::Shared);
  ASSERT_TRUE(other.ok());
  RecordImage image;
  image.fill(' ');
  std::string_view model = "NEW-ONE", block = "         1";
  std::copy(model.begin(), model.end(), image.begin() + ModelOffset);
  std::copy(block.begin(), block.end(), image.begin() + MemoFieldOffset);
  ASSERT_EQ(other->AppendRecord(image), Status::Ok);
  ASSERT_EQ(other->Close(), Status::Ok);

  ScriptText("MNEW\r");
  KeysAtWaits("  ");
  functions::FindFunction(session);
  EXPECT_EQ(HitsOnScreen(), std::vector<int>{2}) << ScreenDump();
  ExpectAllKeysUsed();
}

TEST_F(Find, FindOnlyProgram) {
  MakeDataSet({{"HIT-1", MemoOf({"one"})}});
  StartShell(console::VideoModeColour, ui::QrkFindEdition);
  ScriptText("MHIT\r");
  KeysAtWaits("  ");
  functions::FindFunction(session);
  const std::string title = " Q.R.K. ( Quick Reference Keeper ) Find ver 1.32b ";
  EXPECT_EQ(ScreenText(12, 1, static_cast<int>(title.size())), title);
  EXPECT_EQ(CellAttr(12, 1), Highlight);
  EXPECT_EQ(CellAttr(11, 1), Normal);
  EXPECT_EQ(Row(25), " To exit at any time, press the <ESC> key...");
  EXPECT_EQ(HitsOnScreen(), std::vector<int>{1});
  app::CloseDataFiles(session);

  // The whole program: the keys of the other functions beep, '1' runs the find (whose
  // hit takes one key and whose end another), ESC leaves.
  ScriptReset();
  ScriptText("2345EDRP1MHIT\r");
  KeysAtWaits("  \x1b");
  EXPECT_EQ(app::RunQrkFind(session), 0);
  EXPECT_EQ(ScriptTones(), 8);
  EXPECT_EQ(DelaysWithoutBeeps(), (std::vector<int>{500, 500}));
  ExpectAllKeysUsed();
  EXPECT_FALSE(session.table.has_value());
}

}  // namespace
