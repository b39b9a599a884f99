// The edit function on the scripted console against real data files: refused record
// numbers, the edit screen with its memo lines and notice, the model and memo saved, the
// confirmation that goes back to the " New:" field, a grown memo, and failed steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/start_up.h"
#include "console/keys.h"
#include "functions/user_functions.h"
#include "record/record.h"
#include "storage/file_system.h"
#include "storage/table.h"
#include "tests/support/data_set_names.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/screen_test.h"
#include "tests/support/test_screen.h"
#include "tools/data_set.h"

using tools::CheckDataSet;

using namespace std::string_literals;

namespace {

using storage::Status;

std::string Padded(std::string s, size_t width = console::ScreenWidth) {
  s.resize(width, ' ');
  return s;
}

// The raw bytes of the record's memo field, compared only for equality: a difference means that
// the record now points to another place in the memo file.
std::string StoredBlock(int n) { return RecordBytes(n).substr(MemoFieldOffset, MemoFieldLength); }

void ExpectClean() {
  storage::FaultyFileSystem files;
  std::vector<std::string> problems;
  EXPECT_TRUE(CheckDataSet(files, Dbf, Dbt, problems)) << testing::PrintToString(problems);
}

// With lastEnded false, n must be at least 1, since back() of an empty vector is undefined.
std::vector<std::string> NumberedLines(int n, bool lastEnded = true) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("memo line " + std::to_string(i));
  if (!lastEnded) lines.back() += "\x1a";  // the end byte comes right behind it
  return lines;
}

// Joins the lines with CR LF. A line ending in 0x1a gets no line end, and the mark itself is
// dropped when it closes the text: "a" and "b\x1a" give "a\r\nb".
std::string MemoOfLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    if (line.empty() || line.back() != '\x1a') text += "\r\n";
  }
  if (!text.empty() && text.back() == '\x1a') text.pop_back();
  return text;
}

class EditTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    MakeDataSet({{"first", MemoOf({"first line", "second line"})},
                 {"second", MemoOf({"memo of the second"})},
                 {"ten", MemoOfLines(NumberedLines(10))},
                 {"marked", MemoOf({"marked memo"}), true},
                 {"eleven", MemoOfLines(NumberedLines(11))}});
    StartShell();
  }
  void Edit(const std::string& keys) {
    ScriptReset();
    ScriptText(keys);
    functions::EditFunction(session);
  }
};

TEST_F(EditTest, RefusedNumberIsAskedForAgain) {
  struct Case {
    const char* typed;
    const char* shownAgain;  // the field's text when it is asked for again
  } cases[] = {
      // clang-format off
      {"0", "0"},   {"6", "6"},     {"1x", "1x"},   {"5 ", "5"},  // the blank fails the conversion
      {"2.5", "2.5"}, {"1e0", "1e0"}, {"-1", "-1"},
      {"4", "4"},  // the record carries the deletion mark
      // clang-format on
  };
  // Taken once before the loop, as no refused number may change either file.
  std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Enter submits the number, and the ESC answers the second asking. No key left over shows that
    // the field did come back.
    Edit(c.typed + "\r\x1b"s);
    EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{700});
    EXPECT_EQ(ScreenRow(5), Padded("Type Record Number to edit: "s + c.shownAgain));
    EXPECT_EQ(ScreenRow(6), Padded(""));
    EXPECT_EQ(ScreenRow(7), Padded(""));
    EXPECT_FALSE(ScreenHas("Old:"));
    EXPECT_EQ(ScriptKeysLeft(), 0u);
    EXPECT_EQ(ScriptEscapesAfterEnd(), 0);
    EXPECT_EQ(FileBytes(Dbf), table);
    EXPECT_EQ(FileBytes(Dbt), memo);
  }
}

// The keys are the number with Enter, Enter to keep the model as it is, and ESC. The edit is
// abandoned at that point, so both files must stay the same byte for byte.
TEST_F(EditTest, EditScreenShowsTheStoredRecord) {
  std::string table = FileBytes(Dbf), memo = FileBytes(Dbt);
  Edit("1\r\r\x1b");  // ESC at the memo question
  EXPECT_EQ(ScreenText(1, 3, 14), "EDIT FUNCTION ");
  EXPECT_EQ(ScreenRow(25), Padded(" To exit press the <ESC> key..."));
  EXPECT_EQ(ScreenText(76, 1, 3), "  1");
  // Old: the model as stored, its trailing blanks included.
  EXPECT_EQ(ScreenRow(7), Padded(" Old: " + Padded("first", 72)));
  EXPECT_EQ(CellAttr(1, 7), session.attributes.highlight);
  EXPECT_EQ(CellAttr(5, 7), session.attributes.highlight);
  EXPECT_EQ(CellAttr(6, 7), session.attributes.normal);
  EXPECT_EQ(ScreenRow(8), Padded(""));
  EXPECT_EQ(ScreenRow(9), Padded("first line"));
  EXPECT_EQ(ScreenRow(10), Padded("second line"));
  EXPECT_EQ(ScreenRow(11), Padded(""));
  EXPECT_EQ(ScreenRow(22), Padded(" New: first"));
  EXPECT_EQ(CellAttr(5, 22), session.attributes.highlight);
  EXPECT_EQ(CellAttr(6, 22), session.attributes.normal);
  // The key typed is echoed behind the question, so the 42nd cell holds the ESC character itself.
  EXPECT_EQ(ScreenText(1, 24, 42), "Do you want to edit the Memo field (Y/N) \x1b");
  EXPECT_FALSE(ScreenHas("Success!"));
  EXPECT_EQ(FileBytes(Dbf), table);
  EXPECT_EQ(FileBytes(Dbt), memo);
}

// The record number at the top right keeps to row 1 for every record number a table can
// hold: at column 76 while it fits there, further left once it has 6 digits or more.
TEST_F(EditTest, RecordNumberAtTheTopRightKeepsToItsRow) {
  struct Case {
    storage::RecordNo n;
    int column;
  } cases[] = {{5, 78}, {99999, 76}, {100000, 75}, {2147483647, 71}};
  const std::string title = " Q.R.K. ( Quick Reference Keeper ) ver 1.32a ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    StretchTable(c.n);
    Edit(std::to_string(c.n) + "\r\x1b");  // ESC in the " New:" field
    const std::string number = std::to_string(c.n);
    EXPECT_EQ(
        ScreenRow(1),
        Padded(Padded(std::string(15, ' ') + title, static_cast<size_t>(c.column - 1)) + number));
    EXPECT_EQ(ScreenRow(2), Padded(""));
    EXPECT_EQ(ScreenRow(7), Padded(" Old: " + Padded("eleven", 72)));
  }
}

TEST_F(EditTest, MoreOfMemoNoticeFollowsThe11thLine) {
  const std::string notice = " detected, first 11 lines shown.";
  app::ShutDown(session);
  MakeDataSet({{"ten", MemoOfLines(NumberedLines(10))},
               {"eleven", MemoOfLines(NumberedLines(11))},
               {"twelve", MemoOfLines(NumberedLines(12))},
               {"eleventh unended", MemoOfLines(NumberedLines(11, false))}});
  StartShell();
  struct Case {
    const char* number;
    int linesShown;
    bool notice;
  } cases[] = {{"1", 10, false}, {"2", 11, true}, {"3", 11, true}, {"4", 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    Edit(c.number + "\r\x1b"s);
    for (int i = 1; i <= c.linesShown; ++i) {
      EXPECT_EQ(ScreenRow(8 + i), Padded("memo line " + std::to_string(i)));
    }
    EXPECT_EQ(ScreenRow(9 + c.linesShown),
              Padded(c.notice ? "More of memo  " + std::string(c.number) + notice : ""));
  }
}

TEST_F(EditTest, NewModelIsSavedWithoutTheStoredTrailingBlanks) {
  std::string block = StoredBlock(1), memo = StoredMemo(1);
  Edit("1\rX\rNY");
  EXPECT_EQ(StoredModel(1), "firstX");
  EXPECT_EQ(StoredMemo(1), memo);
  EXPECT_EQ(ScreenRow(24),
            Padded("Do you want to accept this entry? (Y/N) Y   Success! Record edit saved."));
  EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{1500});
  ExpectClean();
}

// A description saved byte for byte as it is stored is not written again: the record
// keeps its MEMOFLD and the memo file stays as it was; a save that changes nothing at
// all writes nothing.
TEST_F(EditTest, UnchangedDescriptionIsNotWrittenAgain) {
  const struct {
    const char* what;
    std::string keys;
    const char* model;  // stored afterwards (the cases run in turn on record 1)
    bool tableUnchanged;
  } cases[] = {
      {"model changed, N at the memo question", "1\rX\rNY", "firstX", false},
      {"model changed, the editor left with Esc", "1\rX\rY\x1bY", "firstXX", false},
      {"nothing changed", "1\r\rNY", "firstXX", true},
      {"nothing changed, the editor left with Esc", "1\r\rY\x1bY", "firstXX", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string table = FileBytes(Dbf), memoFile = FileBytes(Dbt);
    const std::string block = StoredBlock(1), memo = StoredMemo(1);
    Edit(c.keys);
    ASSERT_TRUE(ScreenHas("Success! Record edit saved.")) << ScreenDump();
    EXPECT_EQ(StoredModel(1), c.model);
    EXPECT_EQ(StoredBlock(1), block);
    EXPECT_EQ(StoredMemo(1), memo);
    EXPECT_EQ(FileBytes(Dbt), memoFile);
    EXPECT_EQ(FileBytes(Dbf) == table, c.tableUnchanged);
    ExpectClean();
  }
}

// The editor changes no line the user did not touch: a memo left with Esc is saved byte
// for byte as it was (a line longer than typing makes, trailing blanks, a last line
// without its CR LF), and a change to one line leaves the others as they stood, however
// long.
TEST_F(EditTest, LinesTheUserDidNotTouchAreSavedAsTheyWere) {
  std::string digits300;
  for (int i = 0; i < 30; ++i) digits300 += "0123456789";
  const std::string wide = digits300.substr(0, 100) + " tail";  // 105 characters
  struct Case {
    const char* name;
    std::string memo;
    bool secondLine;  // the editor's keys: Down, then X typed at the second line's start
    std::string saved;
  } cases[] = {
      {"wide line left with Esc", wide + "\r\n", false, wide + "\r\n"},
      {"trailing blanks", "abc   \r\ndef  \r\n", false, "abc   \r\ndef  \r\n"},
      {"last line without its line end", "abc\r\nlast", false, "abc\r\nlast"},
      {"wide line beside a changed one", wide + "\r\nsecond\r\n", true, wide + "\r\nXsecond\r\n"},
      {"300 characters beside a changed one", digits300 + "\r\nsecond\r\n", true,
       digits300 + "\r\nXsecond\r\n"},
      {"trailing blanks beside a changed line", "abc   \r\nsecond\r\n", true,
       "abc   \r\nXsecond\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDataSet({{"WIDE-2", c.memo}});
    StartShell();
    ScriptText("1\r\rY");  // the record, its model as it is, the memo question
    if (c.secondLine) {
      ScriptKey(console::Key::Down);
      ScriptText("X");
    }
    ScriptText("\x1bY");
    functions::EditFunction(session);
    EXPECT_EQ(ScriptKeysLeft(), 0u);
    EXPECT_TRUE(ScreenHas("Success! Record edit saved.")) << ScreenDump();
    EXPECT_EQ(StoredMemo(1), c.saved);
    ExpectClean();
    app::CloseDataFiles(session);
  }
}

TEST_F(EditTest, GrownMemoLeavesTheNextRecordsMemoAlone) {
  std::string block1 = StoredBlock(1), next = StoredMemo(2), block2 = StoredBlock(2);
  std::string words;
  for (int i = 0; i < 120; ++i) words += "word" + std::to_string(i % 10) + " ";
  ScriptReset();
  ScriptText("1\r\rY");
  ScriptKey(console::Key::CtrlPgDn);
  ScriptText(words + "\x1bY");
  functions::EditFunction(session);
  ASSERT_TRUE(ScreenHas("Success! Record edit saved.")) << ScreenDump();
  std::string memo = StoredMemo(1);
  EXPECT_GT(memo.size(), 600u);
  EXPECT_EQ(memo.substr(0, 24), "first line\r\nsecond line\r");
  EXPECT_NE(StoredBlock(1), block1);
  EXPECT_EQ(StoredMemo(2), next);
  EXPECT_EQ(StoredBlock(2), block2);
  ExpectClean();
}

TEST_F(EditTest, FailedStepEndsTheEditWithNothingSaved) {
  // How many reads the record and its memo take, and the count refresh before them.
  files.ClearFaults();
  static_cast<void>(session.Table().RefreshRecordCount());
  const int refresh = files.Calls(storage::FileOp::Read);
  const storage::Result<record::Record> first = record::ReadRecord(session.Table(), 1);
  ASSERT_TRUE(first.ok());
  const int recordReads = files.Calls(storage::FileOp::Read) - refresh;
  ASSERT_EQ(record::ReadMemo(session.Memo(), *first, session.MemoBytes()), Status::Ok);
  const int memoReads = files.Calls(storage::FileOp::Read) - refresh - recordReads;
  files.ClearFaults();

  struct Case {
    const char* name;
    storage::FileOp op;
    int nth;
    const char* message;
    bool oldShown;
  } cases[] = {
      {"record read", storage::FileOp::Read, refresh + 1, " - Can`t Get Record! ", false},
      {"memo read", storage::FileOp::Read, refresh + recordReads + 1, " - Can`t Get Record! ",
       false},
      {"memo read again", storage::FileOp::Read, refresh + recordReads + memoReads + 1,
       " - Can`t Get Record! ", true},
      {"memo write", storage::FileOp::Write, 1, "Values Not Put into DBF!", true},
  };
  std::string table = FileBytes(Dbf), memoFile = FileBytes(Dbt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptReset();
    ScriptText("1\rX\rNY");
    ScriptText("\x1b\x1b\x1b");  // left for whatever would ask more
    files.ArmFault(c.op, c.nth, storage::FaultAction::Fail, Status::GeneralFailure);
    functions::EditFunction(session);
    files.ClearFaults();
    EXPECT_EQ(ScreenText(26, 16, static_cast<int>(std::strlen(c.message))), c.message)
        << ScreenDump();
    EXPECT_EQ(ScreenText(34, 14, 12), " Error # 31.");
    EXPECT_EQ(ScreenHas(" Old:"), c.oldShown);
    EXPECT_FALSE(ScreenHas("Success!"));
    EXPECT_EQ(ScriptKeysLeft(), c.op == storage::FileOp::Write ? 3u : 7u);
    EXPECT_EQ(FileBytes(Dbf), table);
    EXPECT_EQ(FileBytes(Dbt), memoFile);
  }
}

}  // namespace

namespace {

// A table past 999 records: the number field takes as many digits as the count has.
class WideNumberTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    std::vector<TestRecord> records;
    for (int i = 1; i <= 1500; ++i)
      records.push_back({"model " + std::to_string(i), MemoOf({"m"})});
    MakeDataSet(records);
    StartShell();
  }
  void Edit(const std::string& keys) {
    ScriptReset();
    ScriptText(keys);
    functions::EditFunction(session);
  }
};

TEST_F(WideNumberTest, RecordOfFourDigitsIsEditedAndOnePastTheCountRefused) {
  Edit("1234\rX\rNY");
  EXPECT_EQ(ScreenRow(5).substr(0, 32), "Type Record Number to edit: 1234");
  EXPECT_EQ(StoredModel(1234), "model 1234X");
  // Had the number been cut to three digits, this record would have been changed instead.
  EXPECT_EQ(StoredModel(123), "model 123");
  EXPECT_EQ(ScriptTones(), 0);
  ExpectClean();

  // Read after the first edit, which changed the table, so that the refusal is compared with the
  // current state.
  const std::string table = FileBytes(Dbf);
  Edit("1501\r\x1b");
  EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{700});
  EXPECT_EQ(ScreenRow(5), Padded("Type Record Number to edit: 1501"));
  EXPECT_EQ(ScriptTones(), 0);
  EXPECT_EQ(FileBytes(Dbf), table);

  // A fifth digit does not fit a field of four: it beeps, and 1234 is taken.
  Edit("12345\rY\rNY");
  EXPECT_EQ(ScriptTones(), 1);
  // Builds on the first edit of this test, which left "model 1234X"; Y is added behind it.
  EXPECT_EQ(StoredModel(1234), "model 1234XY");
}

}  // namespace

// Below 1000 records the field keeps its 3 characters: "1234" is taken as 123 when only
// that many fit, never as a record past the count.
TEST_F(EditTest, NumberFieldOfThreeRefusesAFourthDigit) {
  // The 4 beeps and is dropped, and 123 is then refused because the table has only five records.
  // ESC leaves the field when it is asked for again.
  Edit("1234\r\x1b");
  EXPECT_EQ(ScriptTones(), 1);
  EXPECT_EQ(ScreenRow(5), Padded("Type Record Number to edit: 123"));
  EXPECT_EQ(DelaysWithoutBeeps(), std::vector<int>{700});
}
