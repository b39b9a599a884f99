// The edit loop: show the window, read one command from the keys, carry it out, until
// an exit command. Ctrl-Q and Ctrl-O wait for a second key inside ReadCommand, and
// Cmd::Literal waits for one more key with the block cursor shown and types its
// character, whatever it is (an extended key's is 0, which TypeChar refuses).
#include <cassert>

#include "console/keys.h"
#include "console/screen.h"
#include "editor/memo_internal.h"

namespace editor {

void ApplyInsertMode(const MemoEditor& ed) {
  // The terminal has no insert flag of its own: the cursor shape alone shows the mode.
  ed.screen->SetCursorShape(ed.insertMode ? console::CursorShape::Fat
                                          : console::CursorShape::Normal);
}

Cmd NextCommand(MemoWork& w) {
  const MemoEditor& ed = *w.ed;
  const EditorSettings& s = ed.settings;
  console::Screen& screen = *ed.screen;
  KeyCommand read = ReadCommand(screen, s.readKey, s.foldControlKeys);
  Cmd command = read.command;
  w.ch = console::KeyChar(read.lastKey);
  if (ed.readOnly && BlockedWhenReadOnly(command)) return Cmd::None;
  if (command == Cmd::Literal) {
    if (s.controlAttribute == s.textAttribute) return Cmd::None;
    screen.SetCursorShape(console::CursorShape::Block);
    w.ch = console::KeyChar(s.readKey != nullptr ? s.readKey() : screen.ReadKey());
    ApplyInsertMode(ed);
    command = Cmd::Char;
  }
  return command;
}

void EditMemo(MemoEditor& ed, MemoAccess access) {
  console::Screen& screen = *ed.screen;
  console::CursorState cursor = screen.SaveCursor();
  ApplyInsertMode(ed);
  MemoWork w;
  StartMemoWork(w, ed, access);
  assert(MemoTextSound(w));
  while (!w.done) {
    w.stepOk = true;
    RefreshWindow(w);
    assert(MemoWindowSound(w));
    // Trailing blanks are not kept on a line the user changed; an untouched line keeps
    // its own.
    if (!w.lineCut && !console::TextEquals(w.line, w.snapshot)) {
      while (w.line.len > 0 && console::CharAt(w.line, w.line.len - 1) == ' ') --w.line.len;
    }
    ed.modified = w.editChanged || !console::TextEquals(w.line, w.snapshot);
    if (ed.settings.onStatus != nullptr) {
      ed.settings.onStatus(ed, ed.textEnd + w.line.len - w.snapshot.len);
    }
    RunCommand(w, NextCommand(w));
    assert(MemoTextSound(w));
  }
  DrawWindow(w);
  screen.RestoreCursor(cursor);
}

}  // namespace editor
