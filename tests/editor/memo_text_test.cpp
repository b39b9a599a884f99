// The buffer and its lines: taking a text in, line lookup with the remembered line start,
// copying lines out, the set-up values and the room test at its limit.
#include <string>
#include <vector>

#include "tests/editor/editor_test.h"

namespace {

struct TextCase {
  const char* name;
  std::string bytes;  // the buffer's first bytes; the rest is zero
  int textEnd;
  int lineCount;
  std::vector<std::string> lines;
};

class InitMemoTextCase : public EditorTest, public testing::WithParamInterface<TextCase> {};

TEST_P(InitMemoTextCase, FindsEndAndLines) {
  const TextCase& c = GetParam();
  buffer.assign(4096, 0);
  std::copy(c.bytes.begin(), c.bytes.end(), buffer.begin());
  InitMemoEditor(ed, 1, 9, 78, 22, TestTextAttr, TestControlAttr, true, true, true, 8, 0, 76,
                 100, 4096, buffer.data());
  EXPECT_EQ(ed.TextEnd, c.textEnd);
  EXPECT_EQ(ed.LineCount, c.lineCount);
  EXPECT_EQ(buffer[ed.TextEnd - 1], 26);
  EXPECT_FALSE(ed.Modified);
  ShortText line;
  for (int n = 1; n <= ed.LineCount; ++n) {
    GetMemoLine(ed, line, static_cast<int16_t>(n));
    EXPECT_EQ(std::string(TextView(line)), c.lines[n - 1]) << "line " << n;
  }
  GetMemoLine(ed, line, static_cast<int16_t>(ed.LineCount + 1));
  EXPECT_EQ(line.len, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Editor, InitMemoTextCase,
    testing::Values(
        TextCase{"ZeroBuffer", "", 1, 1, {""}},
        TextCase{"EndMarkFirst", "\x1a" "abc", 1, 1, {""}},
        TextCase{"NoEndMarkIsEmpty", "abc", 1, 1, {""}},
        TextCase{"TwoLines", "ab\r\ncd\x1a", 7, 2, {"ab", "cd"}},
        TextCase{"EndsWithLineBreak", "ab\r\n\x1a", 5, 2, {"ab", ""}},
        TextCase{"LoneCrAndLf", "a\rb\nc\r\nd\x1a", 9, 2, {"a\rb\nc", "d"}},
        TextCase{"CrBeforeLineBreak", "a\r\r\nb\x1a", 6, 2, {"a\r", "b"}}),
    [](const testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

TEST_F(EditorTest, GetMemoLineGivesFirst255OfLongLine) {
  std::string text = "x\r\n" + Repeat("0123456789", 30) + "\r\ny";
  Open({.text = text});
  ShortText line;
  GetMemoLine(ed, line, 2);
  EXPECT_EQ(std::string(TextView(line)), Repeat("0123456789", 30).substr(0, 255));
  GetMemoLine(ed, line, 3);
  EXPECT_EQ(std::string(TextView(line)), "y");
  GetMemoLine(ed, line, 0);
  EXPECT_EQ(line.len, 0);
}

TEST_F(EditorTest, LineStartBackwardsAgreesWithFreshScan) {
  // A lone LF in line 6 must not count as a line start when scanning back.
  std::string text = NumberedLines(5) + "\r\nsix\nstill six\r\n" + NumberedLines(6);
  Open({.text = text});
  std::vector<uint16_t> fresh;
  for (int n = 1; n <= ed.LineCount; ++n) {
    ed.CacheLine = 1;
    ed.CachePos = 1;
    fresh.push_back(LineStart(ed, static_cast<int16_t>(n)));
  }
  ASSERT_EQ(ed.LineCount, 12);
  LineStart(ed, 9);
  EXPECT_EQ(LineStart(ed, 5), fresh[4]);
  EXPECT_EQ(ed.CacheLine, 5);
  for (int n = ed.LineCount; n >= 1; --n) {
    EXPECT_EQ(LineStart(ed, static_cast<int16_t>(n)), fresh[n - 1]) << "line " << n;
  }
  EXPECT_EQ(LineLength(ed, 6), 13);
  EXPECT_EQ(LineLength(ed, 13), 0);
}

struct InitCase {
  uint8_t marginArg;
  int16_t maxLinesArg;
  int margin;
  int maxLines;
};

class InitMemoEditorCase : public EditorTest, public testing::WithParamInterface<InitCase> {};

TEST_P(InitMemoEditorCase, MarginAndLineLimit) {
  const InitCase& c = GetParam();
  buffer.assign(64, 0);
  InitMemoEditor(ed, 1, 9, 78, 22, TestTextAttr, TestControlAttr, true, true, true, 8, 0,
                 c.marginArg, c.maxLinesArg, 64, buffer.data());
  EXPECT_EQ(ed.WrapMargin, c.margin);
  EXPECT_EQ(ed.MaxLines, c.maxLines);
  EXPECT_FALSE(ed.ReadOnly);
  EXPECT_EQ(ed.CurLine, 1);
  EXPECT_EQ(ed.CurCol, 1);
  EXPECT_EQ(ed.TopLine, 1);
}

INSTANTIATE_TEST_SUITE_P(Editor, InitMemoEditorCase,
                         testing::Values(InitCase{0, 100, 78, 100}, InitCase{90, 100, 80, 100},
                                         InitCase{76, 100, 76, 100}, InitCase{76, 0, 76, 32767},
                                         InitCase{76, -5, 76, 32767}));

TEST_F(EditorTest, LeadingBlanks) {
  struct {
    const char* text;
    int blanks;
  } cases[] = {{"", 0}, {"   ", 0}, {"  a b", 2}, {"a  ", 0}, {" \x01", 1}};
  for (const auto& c : cases) {
    ShortText t;
    TextAssign(t, c.text);
    EXPECT_EQ(LeadingBlanks(t), c.blanks) << '"' << c.text << '"';
  }
}

TEST_F(EditorTest, RoomTestAtItsLimit) {
  Open({.text = "abcdefghi", .bufferSize = 12});  // TextEnd + 2 = BufferSize
  Start();
  EXPECT_TRUE(HasRoom(work, 0));
  EXPECT_TRUE(HasRoom(work, -1));
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(HasRoom(work, 1));
  EXPECT_EQ(errors, std::vector<uint16_t>{MemoErrorNoRoom});
  // The unsaved change of the current line counts.
  work.LineBuffer.len = 8;
  EXPECT_TRUE(HasRoom(work, 1));
  EXPECT_FALSE(HasRoom(work, 2));
}

TEST_F(EditorTest, ResumesWhereTheLastCallEnded) {
  Open({.text = NumberedLines(30)});
  Edit({KeyCtrlPgDn, KeyUp, "x", KeyIns});
  EXPECT_TRUE(ed.Modified);
  Edit({KeyLeft, "Y"});
  EXPECT_EQ(Text(), NumberedLines(28) + "\r\nline 29Y\r\nline 30");
  EXPECT_EQ(ed.CurLine, 29);
  EXPECT_EQ(ed.CurCol, 9);
  EXPECT_EQ(ed.TopLine, 17);
  EXPECT_FALSE(ed.InsertMode);
  EXPECT_TRUE(ed.Modified);
  // A new text starts over in the same window and modes.
  InitMemoText(ed, static_cast<uint16_t>(buffer.size()), buffer.data());
  EXPECT_EQ(ed.CurLine, 1);
  EXPECT_EQ(ed.TopLine, 1);
  EXPECT_FALSE(ed.Modified);
  EXPECT_FALSE(ed.InsertMode);
}

}  // namespace
