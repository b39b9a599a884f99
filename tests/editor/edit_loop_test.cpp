// The edit loop around the commands: its result, the Modified flag, the command string
// with literal runs, read-only mode, the hooks and the unit-wide switches.
#include <array>
#include <string>
#include <vector>

#include "tests/editor/editor_test.h"

namespace {

TEST_F(EditorTest, TypedTextIsModifiedAndExitReturns4) {
  Open({});
  EXPECT_EQ(Edit({"abc", KeyEnter, "def"}), CmdExit);
  EXPECT_EQ(Text(), "abc\r\ndef");
  EXPECT_EQ(ed.LineCount, 2);
  EXPECT_TRUE(ed.Modified);
}

TEST_F(EditorTest, MovingAroundIsNoChange) {
  Open({.text = NumberedLines(20)});
  Edit({KeyPgDn, KeyEnd, " ", KeyCtrlLeft, KeyRight, KeyPgUp});
  EXPECT_EQ(Text(), NumberedLines(20));
  EXPECT_FALSE(ed.Modified);
}

TEST_F(EditorTest, CommandStringRunsBeforeKeys) {
  // "ab", Enter from the command number, a literal CR (a line break), "c", then the
  // user exit 40: no key is read.
  const std::array<uint8_t, 12> commands = {1, 'a', 'b', 1, CmdNewLine, 1, 'x', 13, 'c', 1,
                                            40, 0};
  Open({});
  ScriptKey('k');
  EXPECT_EQ(EditMemo(ed, false, commands.data()), 40);
  EXPECT_EQ(Text(), "ab\r\nx\r\nc");
  EXPECT_EQ(ScriptKeysLeft(), 1u);
}

TEST_F(EditorTest, CommandStringThenKeys) {
  const std::array<uint8_t, 4> commands = {CmdLineEnd, 1, '!', 1};
  std::array<uint8_t, 5> terminated{};
  std::copy(commands.begin(), commands.end(), terminated.begin());
  Open({.text = "ab"});
  EXPECT_EQ(Edit({"?"}, false, terminated.data()), CmdExit);
  EXPECT_EQ(Text(), "ab!?");
}

TEST_F(EditorTest, UnclosedLiteralRunEndsAtTheFinalZero) {
  // Exactly sized: reading past the 0 would be caught by the address sanitizer.
  const std::array<uint8_t, 4> commands = {1, 'x', 'y', 0};
  Open({});
  EXPECT_EQ(Edit({"z"}, false, commands.data()), CmdExit);
  EXPECT_EQ(Text(), "xyz");
}

TEST_F(EditorTest, ReadOnlyBlocksCommandStringAndKeepsModes) {
  const std::array<uint8_t, 6> commands = {1, 'x', 1, CmdToggleInsert, CmdToggleWrap, 0};
  Open({.text = "abc"});
  Edit({KeyIns, Ctrl('O'), Ctrl('I'), Ctrl('O'), Ctrl('W')}, true, commands.data());
  EXPECT_EQ(Text(), "abc");
  EXPECT_TRUE(ed.InsertMode);
  EXPECT_TRUE(ed.AutoIndent);
  EXPECT_TRUE(ed.WordWrap);
  EXPECT_TRUE(ed.ReadOnly);
  EXPECT_FALSE(ed.Modified);
  Edit({"x"});
  EXPECT_FALSE(ed.ReadOnly);
  EXPECT_EQ(Text(), "xabc");
}

TEST_F(EditorTest, ModeTogglesChangeNothingElse) {
  Open({.text = "abc"});
  Edit({Ctrl('O'), "i", Ctrl('O'), Ctrl('W'), Ctrl('V')});
  EXPECT_FALSE(ed.AutoIndent);
  EXPECT_FALSE(ed.WordWrap);
  EXPECT_FALSE(ed.InsertMode);
  EXPECT_EQ(Text(), "abc");
}

std::vector<uint16_t> statusTextEnds;
void NoteStatus(MemoEditor& e) { statusTextEnds.push_back(e.TextEnd); }
struct HelpCall {
  uint8_t kind;
  uint16_t index;
};
std::vector<HelpCall> helpCalls;
void NoteHelp(uint8_t kind, MemoEditor&, uint16_t index) { helpCalls.push_back({kind, index}); }

TEST_F(EditorTest, StatusHookSeesTheTextEndWithTheUnsavedLine) {
  statusTextEnds.clear();
  MemoStatusHook = NoteStatus;
  Open({.text = "ab"});
  Edit({"xy"});
  EXPECT_EQ(statusTextEnds, (std::vector<uint16_t>{3, 4, 5}));
  EXPECT_EQ(ed.TextEnd, 5);
}

TEST_F(EditorTest, HelpHookGetsKind6AndTheHelpIndex) {
  helpCalls.clear();
  Open({});
  ed.HelpIndex = 42;
  Edit({KeyF1});
  MemoHelpHook = NoteHelp;
  Edit({KeyF1});
  ASSERT_EQ(helpCalls.size(), 1u);
  EXPECT_EQ(helpCalls[0].kind, 6);
  EXPECT_EQ(helpCalls[0].index, 42);
}

TEST_F(EditorTest, DelAtLineEndJoinsOnlyWhenSwitchedOn) {
  DeleteJoinsLines = false;
  Open({.text = "ab\r\ncd"});
  Edit({KeyEnd, KeyDel});
  EXPECT_EQ(Text(), "ab\r\ncd");
  Edit({Ctrl('T')});  // the delete-word command joins regardless
  EXPECT_EQ(Text(), "abcd");
}

TEST_F(EditorTest, IndentedLineEndsParagraphWhenSwitchedOn) {
  IndentEndsParagraph = true;
  Open({.text = "one\r\ntwo\r\n  three\r\nfour"});
  Edit({Ctrl('B')});
  EXPECT_EQ(Text(), "one two\r\n  three\r\nfour");
  EXPECT_EQ(ed.CurLine, 2);
  IndentEndsParagraph = false;
  Open({.text = "one\r\ntwo\r\n  three\r\nfour"});
  Edit({Ctrl('B')});
  EXPECT_EQ(Text(), "one two three four");
}

}  // namespace
