// Keys to commands: ReadCommand over the shipped key table, the letter folding of the
// later keys of a sequence, and the table's own shape.
#include <string>
#include <vector>

#include "tests/editor/editor_test.h"

namespace {

struct ReadCase {
  const char* name;
  std::vector<TestKey> keys;  // pressed in order; all of them make one command
  Cmd command;
  uint8_t lowByte;   // the character of the last key
  bool fold = true;  // foldControlKeys
};

class ReadCommandCase : public EditorTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadCommandCase, CommandAndKeysUsed) {
  const ReadCase& c = GetParam();
  for (TestKey k : c.keys) ScriptKey(k);
  ScriptKey('z');  // must be left for the next command
  KeyCommand read = ReadCommand(TestScreen(), nullptr, c.fold);
  EXPECT_EQ(read.command, c.command);
  EXPECT_EQ(KeyChar(read.lastKey), c.lowByte);
  EXPECT_EQ(ScriptKeysLeft(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Editor, ReadCommandCase,
    testing::Values(ReadCase{"Letter", {'a'}, Cmd::Char, 'a'},
                    ReadCase{"HighCharacter", {200}, Cmd::Char, 200},
                    ReadCase{"UnboundControl", {31}, Cmd::None, 31},
                    ReadCase{"CtrlBackspace", {127}, Cmd::Backspace, 127},
                    ReadCase{"Enter", {Key::Enter}, Cmd::NewLine, 13},
                    ReadCase{"CtrlM", {Ctrl('M')}, Cmd::NewLine, 13},
                    ReadCase{"Tab", {Key::Tab}, Cmd::Tab, 9},
                    ReadCase{"CtrlI", {Ctrl('I')}, Cmd::Tab, 9},
                    ReadCase{"Backspace", {Key::Backspace}, Cmd::Backspace, 8},
                    ReadCase{"CtrlH", {Ctrl('H')}, Cmd::Backspace, 8},
                    ReadCase{"Esc", {Key::Esc}, Cmd::Exit, 27},
                    ReadCase{"CtrlLeftBracket", {27}, Cmd::Exit, 27},
                    ReadCase{"CtrlBreak", {Key::CtrlBreak}, Cmd::Exit, 0},
                    ReadCase{"AltR", {AltKey('R')}, Cmd::ReformatAll, 0},
                    ReadCase{"CtrlPgUp", {Key::CtrlPgUp}, Cmd::TextTop, 0},
                    ReadCase{"F2Alone", {Key::F2}, Cmd::None, 0},
                    ReadCase{"CtrlQLetter", {Ctrl('Q'), 'x'}, Cmd::WindowBottom, 'x'},
                    ReadCase{"CtrlQShiftLetter", {Ctrl('Q'), 'X'}, Cmd::WindowBottom, 'X'},
                    ReadCase{"CtrlQCtrlLetter", {Ctrl('Q'), Ctrl('X')}, Cmd::WindowBottom, 24},
                    ReadCase{"CtrlQF2", {Ctrl('Q'), Key::F2}, Cmd::None, 0},
                    ReadCase{"CtrlQUnboundLetter", {Ctrl('Q'), 'q'}, Cmd::None, 'q'},
                    ReadCase{"CtrlOWaitsForSecondKey", {Ctrl('O'), 'w'}, Cmd::ToggleWrap, 'w'},
                    ReadCase{"CtrlOTab", {Ctrl('O'), Key::Tab}, Cmd::ToggleIndent, 9},
                    ReadCase{"CtrlQLetterWithoutFolding", {Ctrl('Q'), 'x'}, Cmd::None, 'x', false},
                    ReadCase{"CtrlQCtrlLetterWithoutFolding",
                             {Ctrl('Q'), Ctrl('Y')},
                             Cmd::DeleteToLineEnd,
                             25,
                             false}),
    [](const testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

TEST_F(EditorTest, FoldControlLetter) {
  struct {
    uint8_t in, out;
  } cases[] = {{'a', 1},   {'x', 24},  {'X', 24},  {'z', 26},  {'[', 27}, {'_', 31},
               {'@', '@'}, {'`', '`'}, {'{', '{'}, {'1', '1'}, {24, 24},  {200, 200}};
  for (const auto& c : cases) EXPECT_EQ(FoldControlLetter(c.in), c.out) << int(c.in);
}

// Every binding is reached by its own keys, and no binding's keys begin another's: the
// full keys give the binding's command, each shorter start a prefix match.
TEST_F(EditorTest, KeyTableEntriesAreDistinct) {
  int entry = 0;
  for (const EditorKeyBinding& b : EditorKeyTable()) {
    std::span<const Key> keys = b.keys.View();
    KeyLookup full = MatchKeys(keys);
    EXPECT_EQ(full.match, KeyMatch::Full) << "entry " << entry;
    EXPECT_EQ(full.command, b.command) << "entry " << entry;
    for (size_t n = 1; n < keys.size(); ++n) {
      EXPECT_EQ(MatchKeys(keys.first(n)).match, KeyMatch::Prefix) << "entry " << entry;
    }
    ++entry;
  }
  EXPECT_EQ(entry, 50);
}

}  // namespace
