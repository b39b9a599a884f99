// The edit loop: show the window, take one command (from the command string, else from
// the keys), carry it out, until an exit command.
//
// Input states: running the command string (literal run off or on) until its final 0,
// which stays the current byte; then reading keys, where Ctrl-Q and Ctrl-O wait for a
// second key inside ReadCommand and CmdLiteral waits for one more key with the block
// cursor shown.
#include <cassert>

#include "console/keys.h"
#include "console/screen_kit.h"
#include "editor/memo_internal.h"

namespace {

constexpr uint8_t LiteralMark = 1;

bool PutsNothing(uint8_t ch) {
  // 10 and 26 would break the text's layout. A 0 would end the memo text for the memo
  // file's writer and for every reader of the record functions, losing what follows it.
  return ch == 10 || ch == 26 || ch == 0;
}

}  // namespace

void ApplyInsertMode(const MemoEditor& ed) {
  // The terminal has no insert flag of its own: the cursor shape alone shows the mode.
  KitSetCursorShape(ed.InsertMode ? CursorShape::Fat : CursorShape::Normal);
}

uint8_t NextCommand(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  uint8_t c = w.Commands != nullptr ? w.Commands[w.CommandPos] : 0;
  uint8_t command = CmdNone;
  if (w.LiteralRun) {
    if (c == LiteralMark) {
      w.LiteralRun = false;
      ++w.CommandPos;
    } else if (c == 0) {
      // A run left open ends at the final 0, which stays the current byte.
      w.LiteralRun = false;
    } else {
      command = CmdChar;
      w.Char = c;
      ++w.CommandPos;
    }
  } else if (c == 0) {
    command = ReadCommand(MemoKeyTable, MemoKeyReader, w.KeyWord);
    w.Char = KeyChar(w.KeyWord);
  } else if (c == LiteralMark) {
    w.LiteralRun = true;
    ++w.CommandPos;
  } else {
    command = c;
    ++w.CommandPos;
  }
  if (ed.ReadOnly && ReadOnlyBlocked[command]) command = CmdNone;
  if (command == CmdChar) {
    if (w.Char == 13) {
      command = CmdNewLine;
    } else if (PutsNothing(w.Char)) {
      command = CmdNone;
    }
  }
  if (command == CmdLiteral) {
    if (ed.ControlAttribute == ed.TextAttribute) {
      command = CmdNone;
    } else {
      KitSetCursorShape(CursorShape::Block);
      w.KeyWord = MemoKeyReader();
      ApplyInsertMode(ed);
      w.Char = KeyChar(w.KeyWord);
      command = PutsNothing(w.Char) ? CmdNone : CmdChar;
    }
  }
  return command;
}

uint8_t EditMemo(MemoEditor& ed, bool readOnly, const uint8_t* commands) {
  CursorState cursor = KitSaveCursor();
  ApplyInsertMode(ed);
  MemoWork w;
  StartMemoWork(w, ed, readOnly, commands);
  assert(MemoTextSound(w));
  uint8_t command = CmdNone;
  while (!w.Done) {
    w.StepOk = true;
    RefreshWindow(w);
    assert(MemoWindowSound(ed));
    if (!w.LineCut) {
      while (w.LineBuffer.len > 0 && w.LineBuffer.data[w.LineBuffer.len - 1] == ' ') {
        --w.LineBuffer.len;
      }
    }
    ed.Modified = w.EditChanged || !TextEquals(w.LineBuffer, w.SnapshotLine);
    if (MemoStatusHook != nullptr) {
      // The hook sees the text end as it will be once the line is stored.
      uint16_t end = ed.TextEnd;
      ed.TextEnd = static_cast<uint16_t>(end + w.LineBuffer.len - w.SnapshotLine.len);
      MemoStatusHook(ed);
      ed.TextEnd = end;
    }
    command = NextCommand(w);
    RunCommand(w, command);
    assert(MemoTextSound(w));
  }
  DrawWindow(w);
  KitRestoreCursor(cursor);
  return command;
}
