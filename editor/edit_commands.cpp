// The commands of the edit loop. len is the length of the current line and At(i) its
// character in column i (1-based); the cursor may stand past the end of the line, and
// trailing blanks are never stored (the loop removes them before every command).
//
// Every command tests the growth it causes (HasRoom) before it changes the line, so
// StoreLine never carries the text past the capacity. A change that would put a CR
// straight before an LF (possible only with lone CR and LF bytes of a text handed in)
// is refused like a change without room. Typing that is refused sounds the warning, so
// that characters do not vanish unnoticed.
#include <cassert>
#include <cstring>

#include "editor/memo_internal.h"

namespace editor {

namespace {

int Len(const MemoWork& w) { return w.line.len; }
// Character of column i, -1 outside 1 .. len.
int At(const MemoWork& w, int i) {
  return i >= 1 && i <= w.line.len ? console::TextAt(w.line, i) : -1;
}
bool Blank(const MemoWork& w, int i) { return At(w, i) == ' '; }
// Rows of the window below its top row.
int LastRow(const MemoEditor& ed) { return ed.settings.window.bottom - ed.settings.window.top; }

void Warn(const MemoEditor& ed) {
  if (ed.settings.warn != nullptr) ed.settings.warn(*ed.screen);
}

// count copies of ch in front of column at (1 .. len + 1).
void InsertChars(console::ShortText& t, int at, char ch, int count) {
  assert(t.len + count <= console::ShortTextCapacity && at >= 1 && at <= t.len + 1);
  char* column = t.data.data() + at - 1;
  const int moved = t.len - at + 1;
  std::memmove(column + count, column, static_cast<size_t>(moved));
  std::memset(column, ch, static_cast<size_t>(count));
  t.len = static_cast<uint8_t>(t.len + count);
}

// count characters from column at on.
void DeleteChars(console::ShortText& t, int at, int count) {
  assert(at >= 1 && count >= 0 && at + count - 1 <= t.len);
  char* column = t.data.data() + at - 1;
  const int moved = t.len - at + 1 - count;
  std::memmove(column, column + count, static_cast<size_t>(moved));
  t.len = static_cast<uint8_t>(t.len - count);
}

bool PutsNothing(uint8_t ch) {
  // 10 and 26 would break the text's layout. A 0 would end the memo text for the memo
  // file's writer and for every reader of the record functions, losing what follows it.
  return ch == 10 || ch == 26 || ch == 0;
}

// Overwrites column col with ch; false when a character past the line's end found no room
// (the cursor moves on all the same).
bool OverwriteChar(MemoWork& w, uint8_t ch, int col, int len) {
  console::CharAt(w.line, col - 1) = static_cast<char>(ch);
  bool typed = true;
  if (ch != ' ' && col > len) {
    typed = HasRoom(w, col - len);
    if (typed) w.line.len = static_cast<uint8_t>(col);
  }
  SetCurCol(*w.ed, col + 1);
  return typed;
}

// Inserts ch in front of column col; false when it was refused.
bool InsertChar(MemoWork& w, uint8_t ch, int col, int len) {
  MemoEditor& ed = *w.ed;
  if (len >= ed.settings.maxLineLength) return false;  // a full line takes nothing more
  if (col > len) {
    // A blank past the end only moves the cursor: trailing blanks are not kept.
    if (ch != ' ') {
      if (!HasRoom(w, col - len)) return false;
      w.line.len = static_cast<uint8_t>(col);
      console::CharAt(w.line, col - 1) = static_cast<char>(ch);
    }
  } else {
    if (ch == 13 && At(w, col) == 10) return false;
    if (!HasRoom(w, 1)) return false;
    InsertChars(w.line, col, static_cast<char>(ch), 1);
  }
  SetCurCol(ed, col + 1);
  return true;
}

// A line longer than typing makes (one handed in so) is broken before a character goes
// into it (BreakLongLine), until the part the cursor is in is short enough; the cursor
// follows its character. false when a break was refused.
bool BreakBeforeTyping(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  const int max = ed.settings.maxLineLength;
  while (Len(w) > max || w.lineCut) {
    const int before = LineLength(ed, ed.curLine);
    if (!BreakLongLine(w, max)) return false;
    // The next line begins with column next of the line as it was.
    const int next = before - LineLength(ed, ed.curLine + 1) + 1;
    if (ed.curCol < next) break;
    const int col = ed.curCol - next + 1;
    GotoLine(w, ed.curLine + 1, true);
    SetCurCol(ed, col);
    w.savedColumn = col;
  }
  return true;
}

// Puts ch in at the cursor; false when the character was refused: one the text cannot
// hold, the line at its length, no room, or a line break it would make.
bool TypeChar(MemoWork& w, uint8_t ch) {
  MemoEditor& ed = *w.ed;
  const int margin = ed.settings.margin;
  if (PutsNothing(ch) || !BreakBeforeTyping(w)) return false;
  int col = ed.curCol;
  int len = Len(w);
  if (col > ed.settings.maxLineLength) return false;
  // Column c is line.data[c - 1]; a cursor past the end is padded with blanks.
  for (int i = len + 1; i <= col; ++i) console::CharAt(w.line, i - 1) = ' ';
  // Overwriting a CR before an LF changes nothing, so there is nothing to wrap either.
  if (!ed.insertMode && ch == 13 && At(w, col + 1) == 10) return false;
  bool typed = ed.insertMode ? InsertChar(w, ch, col, len) : OverwriteChar(w, ch, col, len);
  if (ed.wordWrap && ed.curCol > margin && Len(w) > margin) {
    WrapLine(w, true);
    w.redrawAll = true;
  }
  return typed;
}

// Breaks the line at the cursor (insert) or moves to the next line; false when the break
// was refused.
bool NewLine(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  int indent = LeadingBlanks(w.line);
  bool indented = ed.autoIndent;
  if (ed.insertMode) {
    if (ed.autoIndent && ed.curCol <= Len(w) && indent > 0) {
      // The indentation counts against the capacity; when it does not fit the line is
      // broken without it.
      if (Len(w) + indent <= console::ShortTextCapacity && HasRoom(w, indent)) {
        InsertChars(w.line, ed.curCol, ' ', indent);
      } else {
        indented = false;
      }
    }
    StoreLine(w, true);
    int col = ed.curCol;
    if (ed.curCol > Len(w)) SetCurCol(ed, Len(w) + 1);
    SplitLine(w, ed.curLine, ed.curCol);
    if (!w.stepOk) {
      SetCurCol(ed, col);  // a refused break leaves the cursor where it was
      return false;
    }
  }
  GotoLine(w, ed.curLine + 1, true);
  SetCurCol(ed, indented && ed.insertMode ? indent + 1 : 1);
  w.savedColumn = ed.curCol;
  if (ed.insertMode) w.redrawAll = true;
  return true;
}

void PageUp(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  int h = LastRow(ed);
  if (ed.topLine == 1) {
    GotoLine(w, 1, true);
  } else if (ed.curLine < h) {
    SetTopLine(w, 1);
    GotoLine(w, 1, true);
  } else {
    int r = ed.curLine - ed.topLine;
    SetTopLine(w, ed.topLine - h < 1 ? 1 : ed.topLine - h);
    GotoLine(w, ed.topLine + r, true);
  }
}

void PageDown(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  int n = LastRow(ed) + 1;
  if (ed.lineCount <= n && ed.readOnly) return;
  if (ed.topLine >= ed.lineCount) return;
  if (ed.lineCount <= n) {
    SetTopLine(w, ed.lineCount);
    GotoLine(w, ed.lineCount, true);
    return;
  }
  int r = ed.curLine - ed.topLine;
  SetTopLine(w, ed.topLine + n - 1);  // held to lineCount
  GotoLine(w, ed.topLine + r, true);  // likewise
}

void WordLeft(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  if (ed.curCol > 1) {
    int c = ed.curCol - 1;
    while (c >= 1 && (c > Len(w) || Blank(w, c))) --c;
    while (c >= 1 && !Blank(w, c)) --c;
    SetCurCol(ed, c + 1);
  } else if (ed.curLine > 1) {
    GotoLine(w, ed.curLine - 1, true);
    SetCurCol(ed, Len(w) + 1);
    w.savedColumn = ed.curCol;
  }
}

void WordRight(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  if (ed.curCol <= Len(w)) {
    int c = ed.curCol + 1;
    while (c <= Len(w) && !Blank(w, c)) ++c;
    while (c <= Len(w) && Blank(w, c)) ++c;
    SetCurCol(ed, c);
  } else if (ed.curLine < ed.lineCount) {
    GotoLine(w, ed.curLine + 1, true);
    ed.curCol = 1;
    w.savedColumn = 1;
  }
}

void JoinNextLine(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  // A cut line ends past the bytes held: the next line would not join at the cursor.
  if (w.lineCut) return;
  if (ed.curLine >= ed.lineCount || !HasRoom(w, ed.curCol - Len(w))) return;
  if (ed.curCol == Len(w) + 1 && FormsLineBreak(At(w, Len(w)), LineFirstByte(ed, ed.curLine + 1))) {
    return;
  }
  while (Len(w) < ed.curCol - 1) console::TextAppend(w.line, ' ');
  int c = ed.curCol;
  StoreLine(w, false);
  JoinLine(w, ed.curLine + 1);
  LoadLine(w, ed.curLine);
  BreakLongLine(w, ed.settings.maxLineLength);  // the joined line, when it is too long
  SetCurCol(ed, c);
  w.redrawAll = true;
  w.savedColumn = ed.curCol;
}

void Backspace(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  if (ed.curCol > 1) {
    int col = ed.curCol - 1;
    if (col <= Len(w)) {
      if (FormsLineBreak(At(w, col - 1), At(w, col + 1))) return;
      DeleteChars(w.line, col, 1);
    }
    SetCurCol(ed, col);
  } else if (ed.curLine > 1) {
    if (FormsLineBreak(LineLastByte(ed, ed.curLine - 1), At(w, 1))) return;
    GotoLine(w, ed.curLine - 1, true);
    SetCurCol(ed, Len(w) + 1);
    JoinLine(w, ed.curLine + 1);
    LoadLine(w, ed.curLine);
    BreakLongLine(w, ed.settings.maxLineLength);  // the joined line, when it is too long
    w.redrawAll = true;
    w.savedColumn = ed.curCol;
  }
}

void DeleteChar(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  int col = ed.curCol;
  if (col <= Len(w)) {
    if (FormsLineBreak(At(w, col - 1), At(w, col + 1))) return;
    DeleteChars(w.line, col, 1);
  } else if (ed.settings.deleteJoinsLines) {
    JoinNextLine(w);
  }
}

void DeleteLine(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  if (ed.curLine >= ed.lineCount) {
    // The last line is emptied, never removed; all of it, also past its first 255 bytes.
    w.line.len = 0;
    ed.curCol = 1;
    w.lineCut = false;
    StoreLine(w, true);
  } else {
    RemoveLine(w, ed.curLine);  // unsaved changes of the line go with it
    ed.curCol = 1;
    LoadLine(w, ed.curLine);
    w.redrawAll = true;
  }
}

void DeleteWord(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  int col = ed.curCol;
  if (col <= Len(w)) {
    int p = col;
    if (!Blank(w, col)) {
      while (p <= Len(w) && !Blank(w, p)) ++p;
    }
    while (p <= Len(w) && Blank(w, p)) ++p;
    if (FormsLineBreak(At(w, col - 1), At(w, p))) return;
    DeleteChars(w.line, col, p - col);
  } else {
    JoinNextLine(w);
  }
}

void Tab(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  if (ed.settings.tabSize == 0) return;
  int next = ed.settings.tabSize * ((ed.curCol - 1) / ed.settings.tabSize + 1) + 1;
  if (!ed.insertMode || ed.curCol > Len(w)) {
    SetCurCol(ed, next);
    return;
  }
  // Blanks go in only while the line stays shorter than the margin; on a line already
  // at or past it the key does nothing.
  int k = next - ed.curCol;
  if (Len(w) + k < ed.settings.margin && HasRoom(w, k)) {
    InsertChars(w.line, ed.curCol, ' ', k);
    SetCurCol(ed, next);
  }
}

void DeleteToLineEnd(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  if (Len(w) < ed.curCol) return;
  w.line.len = static_cast<uint8_t>(ed.curCol - 1);
  if (w.lineCut) {
    // The end of the line lies past the bytes held: store the cut at once.
    w.lineCut = false;
    StoreLine(w, true);
  }
}

void TextTop(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  SetTopLine(w, 1);
  GotoLine(w, 1, true);
  ed.curCol = 1;
  w.savedColumn = 1;
  DrawWindow(w);
}

void TextBottom(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  const int h = LastRow(ed);
  if (ed.curLine < ed.lineCount - h) SetTopLine(w, ed.lineCount - h);
  GotoLine(w, ed.lineCount, true);
  SetCurCol(ed, Len(w) + 1);
  w.savedColumn = ed.curCol;
}

void ScrollDown(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  if (ed.topLine <= 1) return;
  const int h = LastRow(ed);
  ScrollLines(w, -1);
  if (ed.curLine > ed.topLine + h) GotoLine(w, ed.topLine + h, true);
}

void ScrollUp(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  if (ed.topLine >= ed.lineCount) return;
  // The cursor line may leave the window above: it is stored first, since a store of a
  // line before the top line would move the top line's start.
  StoreLine(w, true);
  ScrollLines(w, 1);
  if (ed.curLine < ed.topLine) GotoLine(w, ed.topLine, true);
}

// The commands that move the cursor in the line or to another line: false for any other.
bool MovesCursor(MemoWork& w, Cmd command) {
  MemoEditor& ed = *w.ed;
  switch (command) {
    case Cmd::LineStart: ed.curCol = 1; break;
    case Cmd::LineEnd: SetCurCol(ed, Len(w) + 1); break;
    case Cmd::Left:
      if (ed.curCol > 1) --ed.curCol;
      break;
    case Cmd::Right:
      SetCurCol(ed, ed.curCol + 1);  // RefreshWindow stops it after the longest line
      break;
    case Cmd::Up:
      if (ed.curLine > 1) GotoLine(w, ed.curLine - 1, true);
      break;
    case Cmd::Down:
      if (ed.curLine < ed.lineCount) GotoLine(w, ed.curLine + 1, true);
      break;
    case Cmd::WordLeft: WordLeft(w); break;
    case Cmd::WordRight: WordRight(w); break;
    default: return false;
  }
  return true;
}

// The commands that move the window over the text (the cursor with it where it would
// leave the window): false for any other.
bool MovesWindow(MemoWork& w, Cmd command) {
  MemoEditor& ed = *w.ed;
  switch (command) {
    case Cmd::ScrollDown: ScrollDown(w); break;
    case Cmd::ScrollUp: ScrollUp(w); break;
    case Cmd::PageUp: PageUp(w); break;
    case Cmd::PageDown: PageDown(w); break;
    case Cmd::WindowTop: GotoLine(w, ed.topLine, true); break;
    case Cmd::WindowBottom:
      GotoLine(w, ed.topLine + LastRow(ed), true);  // held to lineCount
      break;
    case Cmd::TextTop: TextTop(w); break;
    case Cmd::TextBottom: TextBottom(w); break;
    default: return false;
  }
  return true;
}

// The commands that change the text: false for any other.
bool ChangesText(MemoWork& w, Cmd command) {
  MemoEditor& ed = *w.ed;
  switch (command) {
    case Cmd::Char:
      if (!TypeChar(w, w.ch)) Warn(ed);
      break;
    case Cmd::NewLine:
      if (!NewLine(w)) Warn(ed);
      break;
    case Cmd::RestoreLine:
      w.line = w.snapshot;
      ed.curCol = w.savedColumn;
      break;
    case Cmd::Backspace: Backspace(w); break;
    case Cmd::DeleteChar: DeleteChar(w); break;
    case Cmd::DeleteToLineEnd: DeleteToLineEnd(w); break;
    case Cmd::DeleteLine: DeleteLine(w); break;
    case Cmd::DeleteWord: DeleteWord(w); break;
    case Cmd::Tab: Tab(w); break;
    case Cmd::Reformat:
      ReformatParagraph(w);
      CheckLineCount(w);
      break;
    case Cmd::ReformatAll:
      ReformatAll(w);
      CheckLineCount(w);
      break;
    default: return false;
  }
  return true;
}

}  // namespace

void RunCommand(MemoWork& w, Cmd command) {
  if (MovesCursor(w, command) || MovesWindow(w, command) || ChangesText(w, command)) return;
  MemoEditor& ed = *w.ed;
  switch (command) {
    case Cmd::Exit:
      StoreLine(w, true);
      w.done = true;
      break;
    case Cmd::ToggleInsert:
      ed.insertMode = !ed.insertMode;
      ApplyInsertMode(ed);
      break;
    case Cmd::ToggleIndent: ed.autoIndent = !ed.autoIndent; break;
    case Cmd::ToggleWrap: ed.wordWrap = !ed.wordWrap; break;
    case Cmd::Help:
      if (ed.settings.onHelp != nullptr) ed.settings.onHelp(ed);
      break;
    default: break;  // Cmd::None; Cmd::Literal, made a Cmd::Char or nothing by NextCommand
  }
}

}  // namespace editor
