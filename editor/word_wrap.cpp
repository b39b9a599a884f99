// Word wrap and reformatting. Both rest on WordWrapSplit, which cuts a line at the last
// word boundary at or before the margin: a word ending exactly at the margin stays, a
// word crossing it moves whole, a single word longer than the margin is cut there, and
// the blanks between the two parts belong to neither.
//
// A wrap grows the text by its line break and by the indentation put in front of the
// moved part, less the blanks dropped between the parts; it is tested for that whole
// growth before anything changes, so the text never passes the buffer's capacity.
#include <cassert>

#include "editor/memo_internal.h"

namespace editor {

namespace {

void TrimTrailingBlanks(console::ShortText& t) {
  while (t.len > 0 && console::CharAt(t, t.len - 1) == ' ') --t.len;
}

void DeleteAt(console::ShortText& t, int at) {
  for (int i = at; i < t.len; ++i) console::CharAt(t, i - 1) = console::CharAt(t, i);
  --t.len;
}

}  // namespace

WrapParts WordWrapSplit(const console::ShortText& text, int margin, bool fill) {
  if (margin < 1) margin = 1;
  // Columns are 1-based: column i is text.data[i - 1].
  auto blank = [&](int i) { return console::CharAt(text, i - 1) == ' '; };
  int n = text.len;
  int e = n;
  if (n > margin) {
    e = margin;
    while (e <= n && !blank(e)) ++e;
    if (e > n) e = n;
    while (e > 0 && blank(e)) --e;
    if (e > margin) {
      while (e > 0 && !blank(e)) --e;
      if (e == 0) {
        e = margin;
      } else {
        while (e > 0 && blank(e)) --e;
      }
    }
  }
  int b = e + 1;
  while (b <= n && blank(b)) ++b;
  WrapParts parts;
  console::TextAssign(parts.first, console::TextView(text).substr(0, static_cast<size_t>(e)));
  if (b <= n)
    console::TextAssign(parts.rest, console::TextView(text).substr(static_cast<size_t>(b - 1)));
  if (fill) {
    while (parts.first.len < margin && console::TextAppend(parts.first, ' ')) {
    }
  }
  return parts;
}

void WrapLine(MemoWork& w, bool tidy) {
  MemoEditor& ed = *w.ed;
  if (AtLineLimit(w)) return;
  if (w.lineCut) {
    // Only the head of the line is held: its end is not the line's end.
    w.stepOk = false;
    return;
  }
  const console::ShortText saved = w.line;
  auto [first, rest] = WordWrapSplit(saved, ed.settings.margin, false);
  int dropped = saved.len - first.len - rest.len;
  int indent = ed.autoIndent ? LeadingBlanks(first) : 0;
  // The whole growth, the rest moving back in included; the indentation is dropped when
  // only it does not fit.
  if (indent > 0 && !HasRoom(w, 2 + indent - dropped)) indent = 0;
  if (!HasRoom(w, 2 - dropped)) {
    w.stepOk = false;
    StoreLine(w, true);
    return;
  }
  if (indent > 0) {
    assert(indent + rest.len <= console::ShortTextCapacity);
    console::ShortText indented;
    for (int i = 0; i < indent; ++i) console::TextAppend(indented, ' ');
    for (int i = 0; i < rest.len; ++i) console::TextAppend(indented, console::CharAt(rest, i));
    rest = indented;
  }
  int col = rest.len - (saved.len - ed.curCol);
  if (col < 1) col = 1;
  w.line = first;
  StoreLine(w, true);
  DrawCurrentLine(w);
  SplitLine(w, ed.curLine, w.line.len + 1);
  if (w.stepOk) {
    GotoLine(w, ed.curLine + 1, tidy);
    w.line = rest;
    StoreLine(w, true);
    ed.colOffset = 0;
    SetCurCol(ed, col);
    w.savedColumn = ed.curCol;
  } else {
    w.line = saved;
    StoreLine(w, true);
  }
}

void ReformatParagraph(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  const int margin = ed.settings.margin;
  StoreLine(w, true);
  if (w.line.len == 0) {
    GotoLine(w, ed.curLine + 1, true);
    return;
  }
  // Only the first 255 bytes of a longer line are held: it is broken there first, so
  // that the rest can be wrapped.
  BreakLongLine(w, console::ShortTextCapacity);
  // The line limit is lifted while reformatting; CheckLineCount reports the result.
  const int keep = w.lineLimit;
  for (;;) {
    w.lineLimit = NoLineLimit;
    if (ed.curLine >= ed.lineCount || !w.stepOk) break;
    while (w.line.len > margin && w.stepOk) WrapLine(w, false);
    if (w.stepOk) w.stepOk = LineLength(ed, ed.curLine + 1) != 0;
    if (w.stepOk && ed.settings.indentEndsParagraph) {
      w.stepOk = LineFirstByte(ed, ed.curLine + 1) != ' ';
    }
    if (w.stepOk && w.line.len + 1 + LineLength(ed, ed.curLine + 1) > console::ShortTextCapacity) {
      // Joined, the line would pass 255 bytes, and the load would break it again where it
      // was joined, round after round. The paragraph goes on from the next line instead.
      GotoLine(w, ed.curLine + 1, false);
      BreakLongLine(w,
                    console::ShortTextCapacity);  // a line past 255 bytes cannot be wrapped whole
      continue;
    }
    if (w.stepOk) {
      // Join the next line with exactly one blank: the blanks it began with go.
      int j = w.line.len + 2;
      StoreLine(w, false);
      JoinLineWithBlank(w, ed.curLine + 1);
      LoadLine(w, ed.curLine);
      while (w.line.len > j && console::CharAt(w.line, j - 1) == ' ') DeleteAt(w.line, j);
      TrimTrailingBlanks(w.line);
    }
  }
  w.stepOk = true;
  while (w.line.len > margin && w.stepOk) WrapLine(w, false);
  DrawWindow(w);
  GotoLine(w, ed.curLine + 1, true);
  SetCurCol(ed, ed.curLine == ed.lineCount ? w.line.len + 1 : 1);
  w.savedColumn = ed.curCol;
  w.lineLimit = keep;
}

void ReformatAll(MemoWork& w) {
  MemoEditor& ed = *w.ed;
  if (ed.textEnd == 0) return;
  SetTopLine(w, 1);
  GotoLine(w, 1, true);
  ed.curCol = 1;
  w.savedColumn = 1;
  DrawWindow(w);
  while (ed.curLine < ed.lineCount) ReformatParagraph(w);
}

}  // namespace editor
