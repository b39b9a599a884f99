// The edit loop around the commands: the modified flag, read-only mode, the hooks and
// the switches of the settings.
#include <string>
#include <vector>

#include "tests/editor/editor_test.h"

using console::Key;

namespace {

TEST_F(EditorTest, TypedTextIsModified) {
  Open({});
  Edit({"abc", Key::Enter, "def"});
  EXPECT_EQ(Text(), "abc\r\ndef");
  EXPECT_EQ(ed.lineCount, 2);
  EXPECT_TRUE(ed.modified);
}

TEST_F(EditorTest, MovingAroundIsNoChange) {
  Open({.text = NumberedLines(20)});
  // The blank typed after the end of a line adds nothing to the text that is kept, so neither the
  // text nor the flag may change.
  Edit({Key::PgDn, Key::End, " ", Key::CtrlLeft, Key::Right, Key::PgUp});
  EXPECT_EQ(Text(), NumberedLines(20));
  EXPECT_FALSE(ed.modified);
}

TEST_F(EditorTest, ReadOnlyBlocksChangesAndEndsWithTheCall) {
  Open({.text = "abc"});
  Edit({"x", Key::Ins, Ctrl('O'), Ctrl('I'), Ctrl('O'), Ctrl('W')}, editor::MemoAccess::ReadOnly);
  EXPECT_EQ(Text(), "abc");
  EXPECT_TRUE(ed.insertMode);
  EXPECT_TRUE(ed.autoIndent);
  EXPECT_TRUE(ed.wordWrap);
  EXPECT_TRUE(ed.readOnly);
  EXPECT_FALSE(ed.modified);
  // The access is given anew with each call and defaults to read and write. The cursor is still in
  // column 1, so the x goes in front.
  Edit({"x"});
  EXPECT_FALSE(ed.readOnly);
  EXPECT_EQ(Text(), "xabc");
}

TEST_F(EditorTest, ModeTogglesChangeNothingElse) {
  Open({.text = "abc"});
  // Ctrl-O takes a second key, and a plain i counts as Ctrl-I there; otherwise the i would be
  // typed into the text.
  Edit({Ctrl('O'), "i", Ctrl('O'), Ctrl('W'), Ctrl('V')});
  EXPECT_FALSE(ed.autoIndent);
  EXPECT_FALSE(ed.wordWrap);
  EXPECT_FALSE(ed.insertMode);
  EXPECT_EQ(Text(), "abc");
}

// The hooks are plain functions without a fixture to write to, so they record in these vectors,
// which outlive a test and are cleared by each test that uses them.
std::vector<int> statusLengths;
void NoteStatus(const editor::MemoEditor&, int textLength) { statusLengths.push_back(textLength); }
std::vector<int> helpCalls;  // the help index of each call
void NoteHelp(const editor::MemoEditor& e) { helpCalls.push_back(e.settings.helpIndex); }

TEST_F(EditorTest, StatusHookSeesTheLengthWithTheUnsavedLine) {
  statusLengths.clear();
  Open({.text = "ab"});
  ed.settings.onStatus = NoteStatus;
  Edit({"xy"});
  // The length is 2 before the first key, 3 after the x and 4 after the y.
  EXPECT_EQ(statusLengths, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(ed.textEnd, 4);
}

TEST_F(EditorTest, HelpHookGetsTheHelpIndex) {
  helpCalls.clear();
  Open({});
  ed.settings.helpIndex = 42;
  // No help hook is set yet, since SettingsOf leaves it out, so this F1 must pass without a call;
  // the list below therefore holds one 42.
  Edit({Key::F1});
  ed.settings.onHelp = NoteHelp;
  Edit({Key::F1});
  EXPECT_EQ(helpCalls, std::vector<int>{42});
}

TEST_F(EditorTest, DelAtLineEndJoinsOnlyWhenSwitchedOn) {
  Open({.text = "ab\r\ncd", .deleteJoinsLines = false});
  Edit({Key::End, Key::Del});
  // The cursor stays in column 3 between the calls, so the Ctrl-T below starts at the line's end
  // without another End.
  EXPECT_EQ(Text(), "ab\r\ncd");
  Edit({Ctrl('T')});  // the delete-word command joins regardless
  EXPECT_EQ(Text(), "abcd");
}

TEST_F(EditorTest, IndentedLineEndsParagraphWhenSwitchedOn) {
  Open({.text = "one\r\ntwo\r\n  three\r\nfour", .indentEndsParagraph = true});
  Edit({Ctrl('B')});
  EXPECT_EQ(Text(), "one two\r\n  three\r\nfour");
  EXPECT_EQ(ed.curLine, 2);
  // With the switch left off, the indented line is joined like the others and loses its leading
  // blanks.
  Open({.text = "one\r\ntwo\r\n  three\r\nfour"});
  Edit({Ctrl('B')});
  EXPECT_EQ(Text(), "one two three four");
}

}  // namespace
