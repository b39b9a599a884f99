// The commands of the edit loop. len is the length of LineBuffer and At(i) its i-th
// character (1-based); the cursor may stand past the end of the line, and trailing
// blanks are never stored (the loop removes them before every command).
//
// Every command tests the growth it causes (HasRoom) before it changes LineBuffer, so
// StoreLine never carries the text past the capacity. A change that would put a CR
// straight before an LF (possible only with lone CR and LF bytes of a text handed in)
// is refused like a change without room.
#include <cassert>

#include "editor/memo_internal.h"

namespace {

int Len(const MemoWork& w) { return w.LineBuffer.len; }
// Character i of LineBuffer, -1 outside 1 .. len.
int At(const MemoWork& w, int i) {
  return i >= 1 && i <= w.LineBuffer.len ? TextAt(w.LineBuffer, i) : -1;
}
bool Blank(const MemoWork& w, int i) { return At(w, i) == ' '; }
int LastRow(const MemoEditor& ed) { return ed.WinBottom - ed.WinTop; }  // height - 1

void InsertChars(ShortText& t, int at, char ch, int count) {
  assert(t.len + count <= ShortTextCapacity && at >= 1 && at <= t.len + 1);
  for (int i = t.len; i >= at; --i) t.data[i - 1 + count] = t.data[i - 1];
  for (int i = 0; i < count; ++i) t.data[at - 1 + i] = ch;
  t.len = static_cast<uint8_t>(t.len + count);
}

void DeleteChars(ShortText& t, int at, int count) {
  assert(at >= 1 && count >= 0 && at + count - 1 <= t.len);
  for (int i = at + count; i <= t.len; ++i) t.data[i - 1 - count] = t.data[i - 1];
  t.len = static_cast<uint8_t>(t.len - count);
}

void TypeChar(MemoWork& w, uint8_t ch) {
  MemoEditor& ed = *w.Ed;
  int col = ed.CurCol;
  int len = Len(w);
  if (col > MaxLineLength) return;
  ShortText& line = w.LineBuffer;
  if (col > len) {
    for (int i = len + 1; i <= col; ++i) line.data[i - 1] = ' ';
  }
  if (!ed.InsertMode) {
    if (ch == 13 && At(w, col + 1) == 10) return;
    line.data[col - 1] = static_cast<char>(ch);
    if (ch != ' ' && col > len && HasRoom(w, col - len)) line.len = static_cast<uint8_t>(col);
    SetCurCol(ed, col + 1);
  } else if (len >= MaxLineLength) {
    // A full line takes nothing more.
  } else if (col > len) {
    if (ch == ' ') {
      SetCurCol(ed, col + 1);
    } else if (HasRoom(w, col - len)) {
      line.len = static_cast<uint8_t>(col);
      line.data[col - 1] = static_cast<char>(ch);
      SetCurCol(ed, col + 1);
    }
  } else if (!(ch == 13 && At(w, col) == 10) && HasRoom(w, 1)) {
    InsertChars(line, col, static_cast<char>(ch), 1);
    SetCurCol(ed, col + 1);
  }
  if (ed.WordWrap && ed.CurCol > ed.WrapMargin && Len(w) > ed.WrapMargin) {
    WrapLine(w, true);
    w.RedrawAll = true;
  }
}

void NewLine(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  int indent = LeadingBlanks(w.LineBuffer);
  bool indented = ed.AutoIndent;
  if (ed.InsertMode) {
    if (ed.AutoIndent && ed.CurCol <= Len(w) && indent > 0) {
      // The indentation counts against the capacity; when it does not fit the line is
      // broken without it.
      if (Len(w) + indent <= ShortTextCapacity && HasRoom(w, indent)) {
        InsertChars(w.LineBuffer, ed.CurCol, ' ', indent);
      } else {
        indented = false;
      }
    }
    StoreLine(w, true);
    int col = ed.CurCol;
    if (ed.CurCol > Len(w)) SetCurCol(ed, Len(w) + 1);
    SplitLine(w, ed.CurLine, ed.CurCol);
    if (!w.StepOk) SetCurCol(ed, col);  // a refused break leaves the cursor where it was
  }
  if (w.StepOk) {
    GotoLine(w, ed.CurLine + 1, true);
    SetCurCol(ed, indented && ed.InsertMode ? indent + 1 : 1);
    w.SavedColumn = ed.CurCol;
    if (ed.InsertMode) w.RedrawAll = true;
  }
}

void PageUp(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  int h = LastRow(ed);
  if (ed.TopLine == 1) {
    GotoLine(w, 1, true);
  } else if (ed.CurLine < h) {
    SetTopLine(w, 1);
    GotoLine(w, 1, true);
  } else {
    int r = ed.CurLine - ed.TopLine;
    SetTopLine(w, ed.TopLine - h < 1 ? 1 : ed.TopLine - h);
    GotoLine(w, ed.TopLine + r, true);
  }
}

void PageDown(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  int n = LastRow(ed) + 1;
  if (ed.LineCount <= n && ed.ReadOnly) return;
  if (ed.TopLine >= ed.LineCount) return;
  if (ed.LineCount <= n) {
    SetTopLine(w, ed.LineCount);
    GotoLine(w, ed.LineCount, true);
    return;
  }
  int r = ed.CurLine - ed.TopLine;
  SetTopLine(w, ed.TopLine + n - 1);  // held to LineCount
  GotoLine(w, ed.TopLine + r, true);  // likewise
}

void WordLeft(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  if (ed.CurCol > 1) {
    int c = ed.CurCol - 1;
    while (c >= 1 && (c > Len(w) || Blank(w, c))) --c;
    while (c >= 1 && !Blank(w, c)) --c;
    SetCurCol(ed, c + 1);
  } else if (ed.CurLine > 1) {
    GotoLine(w, ed.CurLine - 1, true);
    SetCurCol(ed, Len(w) + 1);
    w.SavedColumn = ed.CurCol;
  }
}

void WordRight(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  if (ed.CurCol <= Len(w)) {
    int c = ed.CurCol + 1;
    while (c <= Len(w) && !Blank(w, c)) ++c;
    while (c <= Len(w) && Blank(w, c)) ++c;
    SetCurCol(ed, c);
  } else if (ed.CurLine < ed.LineCount) {
    GotoLine(w, ed.CurLine + 1, true);
    ed.CurCol = 1;
    w.SavedColumn = 1;
  }
}

void JoinNextLine(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  // A cut line ends past the bytes held: the next line would not join at the cursor.
  if (w.LineCut) return;
  if (ed.CurLine >= ed.LineCount || !HasRoom(w, ed.CurCol - Len(w))) return;
  if (ed.CurCol == Len(w) + 1 &&
      FormsLineBreak(At(w, Len(w)), LineFirstByte(ed, ed.CurLine + 1))) {
    return;
  }
  while (Len(w) < ed.CurCol - 1) TextAppend(w.LineBuffer, ' ');
  int c = ed.CurCol;
  StoreLine(w, false);
  JoinLine(w, ed.CurLine + 1);
  LoadLine(w, ed.CurLine, true);
  SetCurCol(ed, c);
  w.RedrawAll = true;
  w.SavedColumn = ed.CurCol;
}

void Backspace(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  if (ed.CurCol > 1) {
    int col = ed.CurCol - 1;
    if (col <= Len(w)) {
      if (FormsLineBreak(At(w, col - 1), At(w, col + 1))) return;
      DeleteChars(w.LineBuffer, col, 1);
    }
    SetCurCol(ed, col);
  } else if (ed.CurLine > 1) {
    if (FormsLineBreak(LineLastByte(ed, ed.CurLine - 1), At(w, 1))) return;
    GotoLine(w, ed.CurLine - 1, true);
    SetCurCol(ed, Len(w) + 1);
    JoinLine(w, ed.CurLine + 1);
    LoadLine(w, ed.CurLine, true);  // breaks the joined line again when it is too long
    w.RedrawAll = true;
    w.SavedColumn = ed.CurCol;
  }
}

void DeleteChar(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  int col = ed.CurCol;
  if (col <= Len(w)) {
    if (FormsLineBreak(At(w, col - 1), At(w, col + 1))) return;
    DeleteChars(w.LineBuffer, col, 1);
  } else if (DeleteJoinsLines) {
    JoinNextLine(w);
  }
}

void DeleteLine(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  if (ed.CurLine >= ed.LineCount) {
    // The last line is emptied, never removed; all of it, also past its first 255 bytes.
    w.LineBuffer.len = 0;
    ed.CurCol = 1;
    w.LineCut = false;
    StoreLine(w, true);
  } else {
    RemoveLine(w, ed.CurLine);  // unsaved changes of the line go with it
    ed.CurCol = 1;
    LoadLine(w, ed.CurLine, true);
    w.RedrawAll = true;
  }
}

void DeleteWord(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  int col = ed.CurCol;
  if (col <= Len(w)) {
    int p = col;
    if (!Blank(w, col)) {
      while (p <= Len(w) && !Blank(w, p)) ++p;
    }
    while (p <= Len(w) && Blank(w, p)) ++p;
    if (FormsLineBreak(At(w, col - 1), At(w, p))) return;
    DeleteChars(w.LineBuffer, col, p - col);
  } else {
    JoinNextLine(w);
  }
}

void Tab(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  if (ed.TabSize == 0) return;
  int next = ed.TabSize * ((ed.CurCol - 1) / ed.TabSize + 1) + 1;
  if (!ed.InsertMode || ed.CurCol > Len(w)) {
    SetCurCol(ed, next);
    return;
  }
  // Blanks go in only while the line stays shorter than the margin; on a line already
  // at or past it the key does nothing.
  int k = next - ed.CurCol;
  if (Len(w) + k < ed.WrapMargin && HasRoom(w, k)) {
    InsertChars(w.LineBuffer, ed.CurCol, ' ', k);
    SetCurCol(ed, next);
  }
}

}  // namespace

void RunCommand(MemoWork& w, uint8_t command) {
  MemoEditor& ed = *w.Ed;
  int h = LastRow(ed);
  switch (command) {
    case CmdChar:
      TypeChar(w, w.Char);
      break;
    case CmdNewLine:
      NewLine(w);
      break;
    case CmdExit:
      StoreLine(w, true);
      w.Done = true;
      break;
    case CmdRestoreLine:
      w.LineBuffer = w.SnapshotLine;
      ed.CurCol = w.SavedColumn;
      break;
    case CmdLineStart:
      ed.CurCol = 1;
      break;
    case CmdLineEnd:
      SetCurCol(ed, Len(w) + 1);
      break;
    case CmdLeft:
      if (ed.CurCol > 1) --ed.CurCol;
      break;
    case CmdRight:
      SetCurCol(ed, ed.CurCol + 1);  // RefreshWindow stops it at MaxLineLength + 1
      break;
    case CmdUp:
      if (ed.CurLine > 1) GotoLine(w, ed.CurLine - 1, true);
      break;
    case CmdDown:
      if (ed.CurLine < ed.LineCount) GotoLine(w, ed.CurLine + 1, true);
      break;
    case CmdScrollDown:
      if (ed.TopLine > 1) {
        ScrollLines(w, -1);
        if (ed.CurLine > ed.TopLine + h) GotoLine(w, ed.TopLine + h, true);
      }
      break;
    case CmdScrollUp:
      if (ed.TopLine < ed.LineCount) {
        // The cursor line may leave the window above: it is stored first, since a store
        // of a line before the top line would move the top line's start.
        StoreLine(w, true);
        ScrollLines(w, 1);
        if (ed.CurLine < ed.TopLine) GotoLine(w, ed.TopLine, true);
      }
      break;
    case CmdPageUp:
      PageUp(w);
      break;
    case CmdPageDown:
      PageDown(w);
      break;
    case CmdWindowTop:
      GotoLine(w, ed.TopLine, true);
      break;
    case CmdWindowBottom:
      GotoLine(w, ed.TopLine + h, true);  // held to LineCount
      break;
    case CmdTextTop:
      SetTopLine(w, 1);
      GotoLine(w, 1, true);
      ed.CurCol = 1;
      w.SavedColumn = 1;
      DrawWindow(w);
      break;
    case CmdTextBottom:
      if (ed.CurLine < ed.LineCount - h) SetTopLine(w, ed.LineCount - h);
      GotoLine(w, ed.LineCount, true);
      SetCurCol(ed, Len(w) + 1);
      w.SavedColumn = ed.CurCol;
      break;
    case CmdWordLeft:
      WordLeft(w);
      break;
    case CmdWordRight:
      WordRight(w);
      break;
    case CmdBackspace:
      Backspace(w);
      break;
    case CmdDeleteChar:
      DeleteChar(w);
      break;
    case CmdDeleteToEnd:
      if (Len(w) >= ed.CurCol) {
        w.LineBuffer.len = static_cast<uint8_t>(ed.CurCol - 1);
        if (w.LineCut) {
          // The end of the line lies past the bytes held: store the cut at once.
          w.LineCut = false;
          StoreLine(w, true);
        }
      }
      break;
    case CmdDeleteLine:
      DeleteLine(w);
      break;
    case CmdDeleteWord:
      DeleteWord(w);
      break;
    case CmdTab:
      Tab(w);
      break;
    case CmdToggleInsert:
      ed.InsertMode = !ed.InsertMode;
      ApplyInsertMode(ed);
      break;
    case CmdToggleIndent:
      ed.AutoIndent = !ed.AutoIndent;
      break;
    case CmdToggleWrap:
      ed.WordWrap = !ed.WordWrap;
      break;
    case CmdReformat:
      ReformatParagraph(w);
      CheckLineCount(w);
      break;
    case CmdReformatAll:
      ReformatAll(w);
      CheckLineCount(w);
      break;
    case CmdHelp:
      if (MemoHelpHook != nullptr) MemoHelpHook(MemoHelpKind, ed, ed.HelpIndex);
      break;
    default:
      if (command >= CmdUserExitFirst && command <= CmdUserExitLast) {
        StoreLine(w, true);
        w.Done = true;
      }
      break;
  }
}
