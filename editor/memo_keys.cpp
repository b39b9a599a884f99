// Keys to commands. A keystroke contributes its character byte, or 0 and its scan code
// for an extended key; the bytes read so far are looked up in the key table until they
// match an entry in full or begin none. No entry's keys begin another entry's keys, so
// every sequence ends after at most as many bytes as the longest entry.
#include <cstring>

#include "console/keys.h"
#include "editor/memo_internal.h"

namespace {

// Walks the table's entries; false when it is not well formed.
constexpr bool CountEntries(const MemoKeyTableBytes& table, int& entries, int& used) {
  entries = 0;
  size_t i = 0;
  while (i < table.size() && table[i] != 0) {
    if (table[i] < 2 || i + table[i] >= table.size()) return false;
    i += table[i] + 1u;
    ++entries;
  }
  used = static_cast<int>(i);
  for (; i < table.size(); ++i) {
    if (table[i] != 0) return false;
  }
  return true;
}

}  // namespace

// Entry: L (key bytes + 1), the key bytes, the command.
constexpr MemoKeyTableBytes MemoKeyTable = {
    // Extended keys: 0 and the scan code.
    3, 0, 0, CmdExit,              // Ctrl-Break
    3, 0, 19, CmdReformatAll,      // Alt-R
    3, 0, 59, CmdHelp,             // F1
    3, 0, 71, CmdLineStart,        // Home
    3, 0, 72, CmdUp,               // Up
    3, 0, 73, CmdPageUp,           // PgUp
    3, 0, 75, CmdLeft,             // Left
    3, 0, 77, CmdRight,            // Right
    3, 0, 79, CmdLineEnd,          // End
    3, 0, 80, CmdDown,             // Down
    3, 0, 81, CmdPageDown,         // PgDn
    3, 0, 82, CmdToggleInsert,     // Ins
    3, 0, 83, CmdDeleteChar,       // Del
    3, 0, 115, CmdWordLeft,        // Ctrl-Left
    3, 0, 116, CmdWordRight,       // Ctrl-Right
    3, 0, 117, CmdWindowBottom,    // Ctrl-End
    3, 0, 118, CmdTextBottom,      // Ctrl-PgDn
    3, 0, 119, CmdWindowTop,       // Ctrl-Home
    3, 0, 132, CmdTextTop,         // Ctrl-PgUp
    // Single keys.
    2, 1, CmdWordLeft,             // Ctrl-A
    2, 2, CmdReformat,             // Ctrl-B
    2, 3, CmdPageDown,             // Ctrl-C
    2, 4, CmdRight,                // Ctrl-D
    2, 5, CmdUp,                   // Ctrl-E
    2, 6, CmdWordRight,            // Ctrl-F
    2, 7, CmdDeleteChar,           // Ctrl-G
    2, 8, CmdBackspace,            // Ctrl-H, Backspace
    2, 9, CmdTab,                  // Ctrl-I, Tab
    2, 13, CmdNewLine,             // Ctrl-M, Enter
    2, 16, CmdLiteral,             // Ctrl-P
    2, 18, CmdPageUp,              // Ctrl-R
    2, 19, CmdLeft,                // Ctrl-S
    2, 20, CmdDeleteWord,          // Ctrl-T
    2, 22, CmdToggleInsert,        // Ctrl-V
    2, 23, CmdScrollDown,          // Ctrl-W
    2, 24, CmdDown,                // Ctrl-X
    2, 25, CmdDeleteLine,          // Ctrl-Y
    2, 26, CmdScrollUp,            // Ctrl-Z
    2, 27, CmdExit,                // Esc
    2, 127, CmdBackspace,          // Ctrl-Backspace
    // Two-key sequences.
    3, 15, 9, CmdToggleIndent,     // Ctrl-O Ctrl-I
    3, 15, 23, CmdToggleWrap,      // Ctrl-O Ctrl-W
    3, 17, 3, CmdTextBottom,       // Ctrl-Q Ctrl-C
    3, 17, 4, CmdLineEnd,          // Ctrl-Q Ctrl-D
    3, 17, 5, CmdWindowTop,        // Ctrl-Q Ctrl-E
    3, 17, 12, CmdRestoreLine,     // Ctrl-Q Ctrl-L
    3, 17, 18, CmdTextTop,         // Ctrl-Q Ctrl-R
    3, 17, 19, CmdLineStart,       // Ctrl-Q Ctrl-S
    3, 17, 24, CmdWindowBottom,    // Ctrl-Q Ctrl-X
    3, 17, 25, CmdDeleteToEnd,     // Ctrl-Q Ctrl-Y
    0,
};

namespace {
constexpr bool ShippedTableIs(int wantEntries, int wantBytes) {
  int entries = 0, used = 0;
  return CountEntries(MemoKeyTable, entries, used) && entries == wantEntries && used == wantBytes;
}
}  // namespace
static_assert(ShippedTableIs(50, 179), "the key table holds 50 entries in 179 bytes");

KeyMatch MatchKeys(const MemoKeyTableBytes& table, const uint8_t* keys, int count,
                   uint8_t& command) {
  size_t i = 0;
  while (i < table.size() && table[i] != 0) {
    int length = table[i];
    if (length < 2 || i + static_cast<size_t>(length) >= table.size()) return KeyMatch::None;
    int keyBytes = length - 1;
    if (count <= keyBytes && std::memcmp(keys, &table[i + 1], static_cast<size_t>(count)) == 0) {
      if (count < keyBytes) return KeyMatch::Prefix;
      command = table[i + static_cast<size_t>(length)];
      return KeyMatch::Full;
    }
    i += static_cast<size_t>(length) + 1;
  }
  return KeyMatch::None;
}

uint8_t FoldControlLetter(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 32);
  if (ch >= 65 && ch <= 95) ch = static_cast<uint8_t>(ch - 64);
  return ch;
}

uint8_t ReadCommand(const MemoKeyTableBytes& table, MemoKeyReaderFn source, uint16_t& keyWord) {
  uint8_t keys[MaxKeySequence];
  int count = 0;
  for (;;) {
    keyWord = source();
    uint8_t b = KeyChar(keyWord);
    if (b == 0) {
      if (count + 2 > MaxKeySequence) return CmdNone;
      b = KeyScan(keyWord);
      keys[count++] = 0;
      keys[count++] = b;
    } else {
      if (count > 0 && FoldControlKeys) b = FoldControlLetter(b);
      if (count + 1 > MaxKeySequence) return CmdNone;
      keys[count++] = b;
    }
    uint8_t command = CmdNone;
    switch (MatchKeys(table, keys, count, command)) {
      case KeyMatch::Full:
        return command;
      case KeyMatch::Prefix:
        continue;
      case KeyMatch::None:
        return count == 1 && b >= 32 && b != 127 ? CmdChar : CmdNone;
    }
  }
}
