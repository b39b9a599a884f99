// Keys to commands: ReadCommand over the shipped key table, the letter folding of the
// later keys of a sequence, and the table's own shape.
#include <string>
#include <vector>

#include "tests/editor/editor_test.h"

using console::Key;

namespace {

struct ReadCase {
  const char* name;
  std::vector<console::TestKey> keys;  // pressed in order; all of them make one command
  editor::Cmd command;
  uint8_t lowByte;   // the character of the last key
  bool fold = true;  // foldControlKeys
};

class ReadCommandCase : public EditorTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadCommandCase, CommandAndKeysUsed) {
  const ReadCase& c = GetParam();
  for (console::TestKey k : c.keys) ScriptKey(k);
  ScriptKey('z');  // must be left for the next command
  editor::KeyCommand read = editor::ReadCommand(TestScreen(), nullptr, c.fold);
  EXPECT_EQ(read.command, c.command);
  EXPECT_EQ(console::KeyChar(read.lastKey), c.lowByte);
  EXPECT_EQ(ScriptKeysLeft(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Editor, ReadCommandCase,
    testing::Values(
        ReadCase{"Letter", {'a'}, editor::Cmd::Char, 'a'},
        ReadCase{"HighCharacter", {200}, editor::Cmd::Char, 200},
        ReadCase{"UnboundControl", {31}, editor::Cmd::None, 31},
        ReadCase{"CtrlBackspace", {127}, editor::Cmd::Backspace, 127},
        ReadCase{"Enter", {Key::Enter}, editor::Cmd::NewLine, 13},
        ReadCase{"CtrlM", {Ctrl('M')}, editor::Cmd::NewLine, 13},
        ReadCase{"Tab", {Key::Tab}, editor::Cmd::Tab, 9},
        ReadCase{"CtrlI", {Ctrl('I')}, editor::Cmd::Tab, 9},
        ReadCase{"Backspace", {Key::Backspace}, editor::Cmd::Backspace, 8},
        ReadCase{"CtrlH", {Ctrl('H')}, editor::Cmd::Backspace, 8},
        ReadCase{"Esc", {Key::Esc}, editor::Cmd::Exit, 27},
        ReadCase{"CtrlLeftBracket", {27}, editor::Cmd::Exit, 27},
        ReadCase{"CtrlBreak", {Key::CtrlBreak}, editor::Cmd::Exit, 0},
        ReadCase{"AltR", {console::AltKey('R')}, editor::Cmd::ReformatAll, 0},
        ReadCase{"CtrlPgUp", {Key::CtrlPgUp}, editor::Cmd::TextTop, 0},
        ReadCase{"F2Alone", {Key::F2}, editor::Cmd::None, 0},
        ReadCase{"CtrlQLetter", {Ctrl('Q'), 'x'}, editor::Cmd::WindowBottom, 'x'},
        ReadCase{"CtrlQShiftLetter", {Ctrl('Q'), 'X'}, editor::Cmd::WindowBottom, 'X'},
        ReadCase{"CtrlQCtrlLetter", {Ctrl('Q'), Ctrl('X')}, editor::Cmd::WindowBottom, 24},
        ReadCase{"CtrlQF2", {Ctrl('Q'), Key::F2}, editor::Cmd::None, 0},
        ReadCase{"CtrlQUnboundLetter", {Ctrl('Q'), 'q'}, editor::Cmd::None, 'q'},
        ReadCase{"CtrlOWaitsForSecondKey", {Ctrl('O'), 'w'}, editor::Cmd::ToggleWrap, 'w'},
        ReadCase{"CtrlOTab", {Ctrl('O'), Key::Tab}, editor::Cmd::ToggleIndent, 9},
        ReadCase{"CtrlQLetterWithoutFolding", {Ctrl('Q'), 'x'}, editor::Cmd::None, 'x', false},
        ReadCase{"CtrlQCtrlLetterWithoutFolding",
                 {Ctrl('Q'), Ctrl('Y')},
                 editor::Cmd::DeleteToLineEnd,
                 25,
                 false}),
    [](const testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

TEST_F(EditorTest, FoldControlLetter) {
  struct {
    uint8_t in, out;
  } cases[] = {{'a', 1},   {'x', 24},  {'X', 24},  {'z', 26},  {'[', 27}, {'_', 31},
               {'@', '@'}, {'`', '`'}, {'{', '{'}, {'1', '1'}, {24, 24},  {200, 200}};
  for (const auto& c : cases) EXPECT_EQ(editor::FoldControlLetter(c.in), c.out) << int(c.in);
}

// Every binding is reached by its own keys, and no binding's keys begin another's: the
// full keys give the binding's command, each shorter start a prefix match.
TEST_F(EditorTest, KeyTableEntriesAreDistinct) {
  int entry = 0;
  for (const editor::EditorKeyBinding& b : editor::EditorKeyTable()) {
    std::span<const Key> keys = b.keys.View();
    editor::KeyLookup full = editor::MatchKeys(keys);
    EXPECT_EQ(full.match, editor::KeyMatch::Full) << "entry " << entry;
    EXPECT_EQ(full.command, b.command) << "entry " << entry;
    for (size_t n = 1; n < keys.size(); ++n) {
      EXPECT_EQ(editor::MatchKeys(keys.first(n)).match, editor::KeyMatch::Prefix)
          << "entry " << entry;
    }
    ++entry;
  }
  EXPECT_EQ(entry, 50);
}

}  // namespace
