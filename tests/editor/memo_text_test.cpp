// The buffer and its lines: taking a text in, line lookup with the remembered line start,
// copying lines out, the settings as opened and the room test at its limit.
#include <string>
#include <vector>

#include "tests/editor/editor_test.h"

using console::Key;

namespace {

struct TextCase {
  const char* name;
  std::string bytes;  // the buffer's first bytes; the rest is zero
  int textEnd;        // the text's length
  int lineCount;
  std::vector<std::string> lines;
};

class LoadMemoTextCase : public EditorTest, public testing::WithParamInterface<TextCase> {};

TEST_P(LoadMemoTextCase, FindsEndAndLines) {
  const TextCase& c = GetParam();
  // The buffer is filled by hand, not through Open, which would add an end mark and so hide the
  // cases that lack one.
  buffer.assign(4096, 0);
  std::copy(c.bytes.begin(), c.bytes.end(), buffer.begin());
  ed = editor::OpenMemoEditor(TestScreen(), SettingsOf({}), buffer);
  EXPECT_EQ(ed.textEnd, c.textEnd);
  EXPECT_EQ(ed.lineCount, c.lineCount);
  // The cases without a mark rely on opening to write one: a buffer with no 26 in it counts as
  // empty, and the mark then stands at index 0.
  EXPECT_EQ(buffer[static_cast<size_t>(ed.textEnd)], 26);
  EXPECT_FALSE(ed.modified);
  for (int n = 1; n <= ed.lineCount; ++n) {
    EXPECT_EQ(std::string(console::TextView(editor::MemoLine(ed, n))),
              c.lines[static_cast<size_t>(n - 1)])
        << "line " << n;
  }
  // A line number past the last gives an empty line.
  EXPECT_EQ(editor::MemoLine(ed, ed.lineCount + 1).len, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Editor, LoadMemoTextCase,
    testing::Values(TextCase{"ZeroBuffer", "", 0, 1, {""}},
                    TextCase{"EndMarkFirst",
                             "\x1a"
                             "abc",
                             0,
                             1,
                             {""}},
                    TextCase{"NoEndMarkIsEmpty", "abc", 0, 1, {""}},
                    TextCase{"TwoLines", "ab\r\ncd\x1a", 6, 2, {"ab", "cd"}},
                    TextCase{"EndsWithLineBreak", "ab\r\n\x1a", 4, 2, {"ab", ""}},
                    TextCase{"LoneCrAndLf", "a\rb\nc\r\nd\x1a", 8, 2, {"a\rb\nc", "d"}},
                    TextCase{"CrBeforeLineBreak", "a\r\r\nb\x1a", 5, 2, {"a\r", "b"}}),
    [](const testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

TEST_F(EditorTest, MemoLineGivesFirst255OfLongLine) {
  std::string text = "x\r\n" + Repeat("0123456789", 30) + "\r\ny";
  Open({.text = text});
  EXPECT_EQ(std::string(console::TextView(editor::MemoLine(ed, 2))),
            Repeat("0123456789", 30).substr(0, 255));
  EXPECT_EQ(std::string(console::TextView(editor::MemoLine(ed, 3))), "y");
  EXPECT_EQ(editor::MemoLine(ed, 0).len, 0);
}

TEST_F(EditorTest, LineStartBackwardsAgreesWithFreshScan) {
  // A lone LF in line 6 must not count as a line start when scanning back.
  std::string text = NumberedLines(5) + "\r\nsix\nstill six\r\n" + NumberedLines(6);
  Open({.text = text});
  std::vector<int> fresh;
  for (int n = 1; n <= ed.lineCount; ++n) {
    ed.cacheLine = 1;
    ed.cacheStart = 0;
    fresh.push_back(editor::LineStart(ed, n));
  }
  ASSERT_EQ(ed.lineCount, 12);
  // Line 6 ("six\nstill six") starts after five lines of 6 bytes and their CR LF.
  EXPECT_EQ(fresh[5], 40);
  editor::LineStart(ed, 9);
  EXPECT_EQ(editor::LineStart(ed, 5), fresh[4]);
  EXPECT_EQ(ed.cacheLine, 5);
  for (int n = ed.lineCount; n >= 1; --n) {
    EXPECT_EQ(editor::LineStart(ed, n), fresh[static_cast<size_t>(n - 1)]) << "line " << n;
  }
  EXPECT_EQ(editor::LineLength(ed, 6), 13);
  EXPECT_EQ(editor::LineLength(ed, 13), 0);
}

struct OpenCase {
  int marginSetting;
  int maxLinesSetting;
  int margin;
  int maxLines;
};

class OpenMemoEditorCase : public EditorTest, public testing::WithParamInterface<OpenCase> {};

TEST_P(OpenMemoEditorCase, MarginAndLineLimit) {
  const OpenCase& c = GetParam();
  buffer.assign(64, 0);
  ed = editor::OpenMemoEditor(
      TestScreen(), SettingsOf({.maxLines = c.maxLinesSetting, .margin = c.marginSetting}), buffer);
  EXPECT_EQ(ed.settings.margin, c.margin);
  EXPECT_EQ(ed.settings.maxLines, c.maxLines);
  EXPECT_FALSE(ed.readOnly);
  EXPECT_EQ(ed.curLine, 1);
  EXPECT_EQ(ed.curCol, 1);
  EXPECT_EQ(ed.topLine, 1);
}

// A margin of 0 becomes 78, the last column of the test window, and 90 is cut to 80, the setup's
// maxLineLength. A line limit of zero, below zero or above 32767 becomes 32767.
INSTANTIATE_TEST_SUITE_P(Editor, OpenMemoEditorCase,
                         testing::Values(OpenCase{0, 100, 78, 100}, OpenCase{90, 100, 80, 100},
                                         OpenCase{76, 100, 76, 100}, OpenCase{76, 0, 76, 32767},
                                         OpenCase{76, -5, 76, 32767},
                                         OpenCase{76, 40000, 76, 32767}));

TEST_F(EditorTest, LeadingBlanks) {
  struct {
    const char* text;
    // A text of nothing but blanks counts as having none, and a control character ends the blanks
    // like a letter does.
    int blanks;
  } cases[] = {{"", 0}, {"   ", 0}, {"  a b", 2}, {"a  ", 0}, {" \x01", 1}};
  for (const auto& c : cases) {
    console::ShortText t;
    console::TextAssign(t, c.text);
    EXPECT_EQ(editor::LeadingBlanks(t), c.blanks) << '"' << c.text << '"';
  }
}

TEST_F(EditorTest, RoomTestAtItsLimit) {
  Open({.text = "abcdefghi", .bufferSize = 12});  // the text, its end mark and two bytes
  Start();
  // A growth of n fits while 9 + n plus 3 bytes (the end mark and two spare) is at most 12, so 0
  // is the limit. Only a refusal reports an error, which is why the list is still empty after two
  // tests that pass.
  EXPECT_TRUE(editor::HasRoom(work, 0));
  EXPECT_TRUE(editor::HasRoom(work, -1));
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(editor::HasRoom(work, 1));
  EXPECT_EQ(errors, std::vector<editor::MemoError>{editor::MemoError::NoRoom});
  // The unsaved change of the current line counts.
  work.line.len = 8;
  EXPECT_TRUE(editor::HasRoom(work, 1));
  EXPECT_FALSE(editor::HasRoom(work, 2));
}

TEST_F(EditorTest, ResumesWhereTheLastCallEnded) {
  Open({.text = NumberedLines(30)});
  Edit({Key::CtrlPgDn, Key::Up, "x", Key::Ins});
  EXPECT_TRUE(ed.modified);
  // Left goes back onto the x, and the Y replaces it because overwriting is still on; in insert
  // mode the line would end in Yx.
  Edit({Key::Left, "Y"});
  EXPECT_EQ(Text(), NumberedLines(28) + "\r\nline 29Y\r\nline 30");
  EXPECT_EQ(ed.curLine, 29);
  EXPECT_EQ(ed.curCol, 9);
  EXPECT_EQ(ed.topLine, 17);
  EXPECT_FALSE(ed.insertMode);
  EXPECT_TRUE(ed.modified);
  // A new text starts over in the same window and modes.
  editor::LoadMemoText(ed, buffer);
  EXPECT_EQ(ed.curLine, 1);
  EXPECT_EQ(ed.topLine, 1);
  EXPECT_FALSE(ed.modified);
  EXPECT_FALSE(ed.insertMode);
}

}  // namespace
