// Keys to commands: ReadCommand over the shipped key table, the letter folding of the
// later keys of a sequence, and the table's own shape.
#include <string>
#include <vector>

#include "tests/editor/editor_test.h"

namespace {

struct ReadCase {
  const char* name;
  std::vector<uint16_t> keys;  // pressed in order; all of them make one command
  uint8_t command;
  uint8_t lowByte;             // of the last key word
  bool fold = true;            // FoldControlKeys
};

class ReadCommandCase : public EditorTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(ReadCommandCase, CommandAndKeysUsed) {
  const ReadCase& c = GetParam();
  FoldControlKeys = c.fold;
  for (uint16_t k : c.keys) ScriptKey(k);
  ScriptKey('z');  // must be left for the next command
  uint16_t word = 0xFFFF;
  EXPECT_EQ(ReadCommand(MemoKeyTable, KitReadKeyWord, word), c.command);
  EXPECT_EQ(KeyChar(word), c.lowByte);
  EXPECT_EQ(ScriptKeysLeft(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Editor, ReadCommandCase,
    testing::Values(
        ReadCase{"Letter", {'a'}, CmdChar, 'a'},
        ReadCase{"HighCharacter", {200}, CmdChar, 200},
        ReadCase{"UnboundControl", {31}, CmdNone, 31},
        ReadCase{"CtrlBackspace", {127}, CmdBackspace, 127},
        ReadCase{"Enter", {KeyEnter}, CmdNewLine, 13},
        ReadCase{"Esc", {KeyEsc}, CmdExit, 27},
        ReadCase{"CtrlBreak", {KeyCtrlBreak}, CmdExit, 0},
        ReadCase{"AltR", {AltKey('R')}, CmdReformatAll, 0},
        ReadCase{"CtrlPgUp", {KeyCtrlPgUp}, CmdTextTop, 0},
        ReadCase{"F2Alone", {KeyF2}, CmdNone, 0},
        ReadCase{"CtrlQLetter", {Ctrl('Q'), 'x'}, CmdWindowBottom, 'x'},
        ReadCase{"CtrlQShiftLetter", {Ctrl('Q'), 'X'}, CmdWindowBottom, 'X'},
        ReadCase{"CtrlQCtrlLetter", {Ctrl('Q'), Ctrl('X')}, CmdWindowBottom, 24},
        ReadCase{"CtrlQF2", {Ctrl('Q'), KeyF2}, CmdNone, 0},
        ReadCase{"CtrlQUnboundLetter", {Ctrl('Q'), 'q'}, CmdNone, 'q'},
        ReadCase{"CtrlOWaitsForSecondKey", {Ctrl('O'), 'w'}, CmdToggleWrap, 'w'},
        ReadCase{"CtrlQLetterWithoutFolding", {Ctrl('Q'), 'x'}, CmdNone, 'x', false},
        ReadCase{"CtrlQCtrlLetterWithoutFolding", {Ctrl('Q'), Ctrl('Y')}, CmdDeleteToEnd, 25,
                 false}),
    [](const testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

TEST_F(EditorTest, FoldControlLetter) {
  struct {
    uint8_t in, out;
  } cases[] = {{'a', 1},  {'x', 24}, {'X', 24}, {'z', 26}, {'[', 27}, {'_', 31},
               {'@', '@'}, {'`', '`'}, {'{', '{'}, {'1', '1'}, {24, 24},  {200, 200}};
  for (const auto& c : cases) EXPECT_EQ(FoldControlLetter(c.in), c.out) << int(c.in);
}

// Every entry is reached by its own keys, and no entry's keys begin another's: the full
// keys give the entry's command, each shorter start a prefix match.
TEST_F(EditorTest, KeyTableEntriesAreDistinct) {
  int entries = 0;
  size_t i = 0;
  while (MemoKeyTable[i] != 0) {
    int length = MemoKeyTable[i];
    const uint8_t* keys = &MemoKeyTable[i + 1];
    uint8_t command = 0xFF;
    EXPECT_EQ(MatchKeys(MemoKeyTable, keys, length - 1, command), KeyMatch::Full) << "entry " << entries;
    EXPECT_EQ(command, MemoKeyTable[i + length]) << "entry " << entries;
    for (int n = 1; n < length - 1; ++n) {
      EXPECT_EQ(MatchKeys(MemoKeyTable, keys, n, command), KeyMatch::Prefix) << "entry " << entries;
    }
    i += length + 1;
    ++entries;
  }
}

}  // namespace
