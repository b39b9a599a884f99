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

namespace {

constexpr int16_t NoLineLimit = 32767;

void TrimTrailingBlanks(ShortText& t) {
  while (t.len > 0 && t.data[t.len - 1] == ' ') --t.len;
}

void DeleteAt(ShortText& t, int at) {
  for (int i = at; i < t.len; ++i) t.data[i - 1] = t.data[i];
  --t.len;
}

}  // namespace

void WordWrapSplit(const ShortText& s, int margin, bool fill, ShortText& first,
                   ShortText& rest) {
  const ShortText text = s;  // first or rest may be s itself
  if (margin < 1) margin = 1;
  auto blank = [&](int i) { return text.data[i - 1] == ' '; };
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
  TextAssign(first, TextView(text).substr(0, static_cast<size_t>(e)));
  TextAssign(rest, b <= n ? TextView(text).substr(static_cast<size_t>(b - 1)) : std::string_view());
  if (fill) {
    while (first.len < margin && TextAppend(first, ' ')) {
    }
  }
}

void WrapLine(MemoWork& w, bool tidy) {
  MemoEditor& ed = *w.Ed;
  if (AtLineLimit(w)) return;
  if (w.LineCut) {
    // Only the head of the line is held: its end is not the line's end.
    w.StepOk = false;
    return;
  }
  const ShortText saved = w.LineBuffer;
  ShortText first, rest;
  WordWrapSplit(saved, ed.WrapMargin, false, first, rest);
  int dropped = saved.len - first.len - rest.len;
  int indent = ed.AutoIndent ? LeadingBlanks(first) : 0;
  // The whole growth, the rest moving back in included; the indentation is dropped when
  // only it does not fit.
  if (indent > 0 && !HasRoom(w, 2 + indent - dropped)) indent = 0;
  if (!HasRoom(w, 2 - dropped)) {
    w.StepOk = false;
    StoreLine(w, true);
    return;
  }
  if (indent > 0) {
    assert(indent + rest.len <= ShortTextCapacity);
    ShortText indented;
    for (int i = 0; i < indent; ++i) TextAppend(indented, ' ');
    for (int i = 0; i < rest.len; ++i) TextAppend(indented, rest.data[i]);
    rest = indented;
  }
  int col = rest.len - (saved.len - ed.CurCol);
  if (col < 1) col = 1;
  w.LineBuffer = first;
  StoreLine(w, true);
  DrawCurrentLine(w);
  SplitLine(w, ed.CurLine, w.LineBuffer.len + 1);
  if (w.StepOk) {
    GotoLine(w, ed.CurLine + 1, tidy);
    w.LineBuffer = rest;
    StoreLine(w, true);
    ed.ColOffset = 0;
    SetCurCol(ed, col);
    w.SavedColumn = ed.CurCol;
  } else {
    w.LineBuffer = saved;
    StoreLine(w, true);
  }
}

void ReformatParagraph(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  StoreLine(w, true);
  if (w.LineBuffer.len == 0) {
    GotoLine(w, ed.CurLine + 1, true);
    return;
  }
  int16_t keep = ed.MaxLines;
  for (;;) {
    // The line limit is lifted while reformatting; CheckLineCount reports the result.
    ed.MaxLines = NoLineLimit;
    if (ed.CurLine >= ed.LineCount || !w.StepOk) break;
    while (w.LineBuffer.len > ed.WrapMargin && w.StepOk) WrapLine(w, false);
    if (w.StepOk) w.StepOk = LineLength(ed, ed.CurLine + 1) != 0;
    if (w.StepOk && IndentEndsParagraph) w.StepOk = LineFirstByte(ed, ed.CurLine + 1) != ' ';
    if (w.StepOk && w.LineBuffer.len + 1 + LineLength(ed, ed.CurLine + 1) > ShortTextCapacity) {
      // Joined, the line would pass 255 bytes, and the load would break it again where it
      // was joined, round after round. The paragraph goes on from the next line instead.
      GotoLine(w, ed.CurLine + 1, false);
      continue;
    }
    if (w.StepOk) {
      // Join the next line with exactly one blank: the blanks it began with go.
      int j = w.LineBuffer.len + 2;
      StoreLine(w, false);
      JoinLineWithBlank(w, ed.CurLine + 1);
      LoadLine(w, ed.CurLine, false);
      while (w.LineBuffer.len > j && w.LineBuffer.data[j - 1] == ' ') DeleteAt(w.LineBuffer, j);
      TrimTrailingBlanks(w.LineBuffer);
    }
  }
  w.StepOk = true;
  while (w.LineBuffer.len > ed.WrapMargin && w.StepOk) WrapLine(w, false);
  DrawWindow(w);
  GotoLine(w, ed.CurLine + 1, true);
  SetCurCol(ed, ed.CurLine == ed.LineCount ? w.LineBuffer.len + 1 : 1);
  w.SavedColumn = ed.CurCol;
  ed.MaxLines = keep;
}

void ReformatAll(MemoWork& w) {
  MemoEditor& ed = *w.Ed;
  if (ed.TextEnd == 1) return;
  SetTopLine(w, 1);
  GotoLine(w, 1, true);
  ed.CurCol = 1;
  w.SavedColumn = 1;
  DrawWindow(w);
  while (ed.CurLine < ed.LineCount) ReformatParagraph(w);
}
