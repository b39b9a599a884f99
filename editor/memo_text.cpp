// The text buffer and its lines: the settings, InitMemoEditor and InitMemoText, line
// lookup with the remembered line start, and the primitive changes.
//
// Lines are never indexed as a whole. LineStart walks from the remembered pair
// (CacheLine, CachePos) forwards or backwards, so drawing the window row by row or
// copying the text out line by line costs one line's scan per step. The pair is a pure
// cache that must be right at the start of every lookup: StoreLine and JoinLine reset it
// to the top line (which never lies after the current line); SplitLine and RemoveLine only
// move bytes after the start of the line they looked up, which is then the remembered one.
//
// A line ends at a CR LF pair. A text handed in may hold CR or LF bytes outside pairs;
// they are characters of their lines (shown as letters), so line starts are found by the
// pair, like line lengths and the line count.
//
// Every change moves the tail of the text with one block move.
#include <cassert>
#include <cstdio>
#include <cstring>

#include "console/screen_kit.h"
#include "editor/memo_internal.h"

namespace {

constexpr uint8_t EndMark = 26;
constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;
constexpr int16_t NoLineLimit = 32767;

constexpr std::array<bool, 256> MakeReadOnlyBlocked() {
  std::array<bool, 256> set{};
  set[CmdChar] = set[CmdLiteral] = set[CmdNewLine] = set[CmdRestoreLine] = true;
  for (int c = CmdBackspace; c <= CmdReformatAll; ++c) set[c] = true;
  return set;
}

// Moves the bytes from position from up to and including TextEnd to position to.
void MoveTail(MemoEditor& ed, int from, int to) {
  int count = ed.TextEnd - from + 1;
  assert(count >= 1 && from >= 1 && to >= 1 && to + count - 1 <= ed.BufferSize);
  std::memmove(&BufferAt(ed, to), &BufferAt(ed, from), static_cast<size_t>(count));
}

void MarkChanged(MemoWork& w) {
  w.Ed->Modified = true;
  w.EditChanged = true;
}

void ResetCacheToTop(MemoEditor& ed) {
  ed.CacheLine = ed.TopLine;
  ed.CachePos = ed.TopLinePos;
}

int CountLoneLineFeeds(const MemoEditor& ed) {
  int count = 0;
  for (int p = 1; p < ed.TextEnd; ++p) {
    if (ed.Buffer[p - 1] == LF && (p == 1 || ed.Buffer[p - 2] != CR)) ++count;
  }
  return count;
}

}  // namespace

uint8_t MaxLineLength = 80;
bool IndentEndsParagraph = false;
bool DeleteJoinsLines = true;
bool FoldControlKeys = true;
MemoKeyReaderFn MemoKeyReader = KitReadKeyWord;
MemoHelpHookFn MemoHelpHook = nullptr;
MemoStatusHookFn MemoStatusHook = nullptr;
MemoErrorHookFn MemoErrorHook = nullptr;
std::array<bool, 256> ReadOnlyBlocked = MakeReadOnlyBlocked();

void InitMemoEditor(MemoEditor& ed, uint8_t winLeft, uint8_t winTop, uint8_t winRight,
                    uint8_t winBottom, uint8_t textAttribute, uint8_t controlAttribute,
                    bool insertMode, bool autoIndent, bool wordWrap, uint8_t tabSize,
                    uint16_t helpIndex, uint8_t wrapMargin, int16_t maxLines,
                    uint16_t bufferSize, uint8_t* buffer) {
  assert(winLeft >= 1 && winLeft <= winRight && winRight <= ScreenWidth);
  assert(winTop >= 1 && winTop <= winBottom && winBottom <= ScreenHeight);
  ed.WinLeft = winLeft;
  ed.WinTop = winTop;
  ed.WinRight = winRight;
  ed.WinBottom = winBottom;
  ed.TextAttribute = textAttribute;
  ed.ControlAttribute = controlAttribute;
  ed.InsertMode = insertMode;
  ed.AutoIndent = autoIndent;
  ed.WordWrap = wordWrap;
  ed.TabSize = tabSize;
  ed.HelpIndex = helpIndex;
  ed.ReadOnly = false;
  // The margin never lies past the longest line typing can make.
  int margin = wrapMargin == 0 ? winRight - winLeft + 1 : wrapMargin;
  if (margin > MaxLineLength) margin = MaxLineLength;
  ed.WrapMargin = static_cast<uint8_t>(margin);
  ed.MaxLines = maxLines > 0 ? maxLines : NoLineLimit;
  InitMemoText(ed, bufferSize, buffer);
}

void InitMemoText(MemoEditor& ed, uint16_t bufferSize, uint8_t* buffer) {
  assert(buffer != nullptr && bufferSize >= 3 && bufferSize <= 65534);
  ed.Modified = false;
  ed.Buffer = buffer;
  ed.BufferSize = bufferSize;
  ed.CurLinePos = 1;
  ed.TopLinePos = 1;
  ed.CacheLine = 1;
  ed.CachePos = 1;
  ed.CurLine = 1;
  ed.CurCol = 1;
  ed.ColOffset = 0;
  ed.TopLine = 1;
  const void* mark = std::memchr(buffer, EndMark, bufferSize);
  if (mark == nullptr || mark == buffer) {
    ed.TextEnd = 1;
    ed.LineCount = 1;
    buffer[0] = EndMark;
    return;
  }
  ed.TextEnd = static_cast<uint16_t>(static_cast<const uint8_t*>(mark) - buffer + 1);
  int lines = 1;
  for (int p = 1; p + 1 < ed.TextEnd; ++p) {
    if (buffer[p - 1] == CR && buffer[p] == LF) {
      ++lines;
      ++p;
    }
  }
  ed.LineCount = static_cast<int16_t>(lines);
}

uint16_t LineStart(MemoEditor& ed, int16_t n) {
  assert(n >= 1 && n <= ed.LineCount);
  assert(ed.CacheLine >= 1 && ed.CachePos >= 1 && ed.CachePos <= ed.TextEnd);
  if (n <= 1) {
    ed.CacheLine = 1;
    ed.CachePos = 1;
    return 1;
  }
  const uint8_t* text = ed.Buffer;
  if (n >= ed.CacheLine) {
    while (ed.CacheLine < n) {
      // The next LF that ends a pair; a lone LF is passed over.
      int p = ed.CachePos;
      for (;;) {
        const void* hit = std::memchr(text + p - 1, LF, static_cast<size_t>(ed.TextEnd - p));
        if (hit == nullptr) {
          assert(false && "line start past the end of the text");
          return ed.CachePos;
        }
        p = static_cast<int>(static_cast<const uint8_t*>(hit) - text) + 1;
        if (p > 1 && text[p - 2] == CR) break;
        ++p;
      }
      ed.CachePos = static_cast<uint16_t>(p + 1);
      ++ed.CacheLine;
    }
  } else {
    while (ed.CacheLine > n) {
      // Back from the CR that ends the line before to the pair before that.
      int p = ed.CachePos - 2;
      while (p >= 2 && !(text[p - 1] == LF && text[p - 2] == CR)) --p;
      ed.CachePos = static_cast<uint16_t>(p >= 2 ? p + 1 : 1);
      --ed.CacheLine;
    }
  }
  return ed.CachePos;
}

uint16_t LineLength(MemoEditor& ed, int16_t n) {
  if (n < 1 || n > ed.LineCount) return 0;
  int s = LineStart(ed, n);
  const uint8_t* text = ed.Buffer;
  int p = s;
  while (p < ed.TextEnd) {
    const void* hit = std::memchr(text + p - 1, CR, static_cast<size_t>(ed.TextEnd - p));
    if (hit == nullptr) break;
    p = static_cast<int>(static_cast<const uint8_t*>(hit) - text) + 1;
    if (text[p] == LF) return static_cast<uint16_t>(p - s);  // byte p + 1 exists: <= TextEnd
    ++p;
  }
  return static_cast<uint16_t>(ed.TextEnd - s);
}

void GetMemoLine(MemoEditor& ed, ShortText& line, int16_t n) {
  line.len = 0;
  if (n < 1 || n > ed.LineCount) return;
  int len = LineLength(ed, n);
  const char* start = reinterpret_cast<const char*>(&BufferAt(ed, ed.CachePos));
  TextAssign(line, std::string_view(start, static_cast<size_t>(len)));
}

int LeadingBlanks(const ShortText& text) {
  int k = 0;
  while (k < text.len && text.data[k] == ' ') ++k;
  return k == text.len ? 0 : k;
}

int LineFirstByte(MemoEditor& ed, int16_t n) {
  if (LineLength(ed, n) == 0) return -1;
  return BufferAt(ed, ed.CachePos);
}

int LineLastByte(MemoEditor& ed, int16_t n) {
  int len = LineLength(ed, n);
  if (len == 0) return -1;
  return BufferAt(ed, ed.CachePos + len - 1);
}

void StartMemoWork(MemoWork& w, MemoEditor& ed, bool readOnly, const uint8_t* commands) {
  assert(ed.CurLine >= 1 && ed.CurLine <= ed.LineCount);
  w = MemoWork{};
  w.Ed = &ed;
  w.Commands = commands;
  ed.CacheLine = 1;
  ed.CachePos = 1;
  w.EditChanged = ed.Modified;
  ed.ReadOnly = readOnly;
  w.LoadedTextEnd = ed.TextEnd;
  w.LoadedLoneLineFeeds = CountLoneLineFeeds(ed);
  w.StepOk = true;
  LoadLine(w, ed.CurLine, true);
  w.RedrawAll = true;
  CheckLineCount(w);
}

bool HasRoom(MemoWork& w, int n) {
  long t = static_cast<long>(w.Ed->TextEnd) + 2 + (w.LineBuffer.len - w.SnapshotLine.len) + n;
  if (t <= w.Ed->BufferSize) return true;
  ReportMemoError(*w.Ed, MemoErrorNoRoom);
  return false;
}

bool AtLineLimit(MemoWork& w) {
  if (w.Ed->LineCount < w.Ed->MaxLines) return false;
  ReportMemoError(*w.Ed, MemoErrorLineLimit);
  w.StepOk = false;
  return true;
}

void StoreLine(MemoWork& w, bool trim) {
  MemoEditor& ed = *w.Ed;
  ShortText& line = w.LineBuffer;
  // A cut line's LineBuffer ends inside the line: its blanks there are not trailing.
  if (trim && !w.LineCut) {
    while (line.len > 0 && line.data[line.len - 1] == ' ') --line.len;
  }
  if (TextEquals(line, w.SnapshotLine)) return;
  // The buffer holds the snapshot; of a cut line only the head held is replaced.
  int old = w.LineCut ? w.SnapshotLine.len : LineLength(ed, ed.CurLine);
  assert(old >= w.SnapshotLine.len);
  int delta = line.len - old;
  if (ed.TextEnd + delta > ed.BufferSize) {
    assert(false && "StoreLine past the buffer: a change was not tested for room");
    return;
  }
  MoveTail(ed, ed.CurLinePos + old, ed.CurLinePos + line.len);
  std::memcpy(&BufferAt(ed, ed.CurLinePos), line.data.data(), line.len);
  ed.TextEnd = static_cast<uint16_t>(ed.TextEnd + delta);
  ResetCacheToTop(ed);
  w.SnapshotLine = line;
  MarkChanged(w);
}

void LoadLine(MemoWork& w, int16_t n, bool limit) {
  MemoEditor& ed = *w.Ed;
  // No unsaved change may count in the room test of the break below.
  w.LineBuffer.len = 0;
  w.SnapshotLine.len = 0;
  ed.CurLinePos = LineStart(ed, n);
  ed.CurLine = n;
  int len = LineLength(ed, n);
  int max = limit ? MaxLineLength : ShortTextCapacity;
  if (len > max) {
    int b = max;
    for (int c = max; c >= 2; --c) {
      if (BufferAt(ed, ed.CurLinePos + c - 1) == ' ') {
        b = c;
        break;
      }
    }
    // One forced break is allowed even when the text is exactly at its line limit.
    int16_t keep = ed.MaxLines;
    if (ed.MaxLines < NoLineLimit) ++ed.MaxLines;
    SplitLine(w, n, b);
    ed.MaxLines = keep;
    ReportMemoError(ed, MemoErrorLineBroken);
    w.RedrawAll = true;
    len = LineLength(ed, n);
  }
  // A refused break leaves the line long; past 255 bytes only the head is edited.
  w.LineCut = len > ShortTextCapacity;
  const char* start = reinterpret_cast<const char*>(&BufferAt(ed, ed.CurLinePos));
  TextAssign(w.LineBuffer, std::string_view(start, static_cast<size_t>(len)));
  w.SnapshotLine = w.LineBuffer;
  w.SavedColumn = ed.CurCol;
  ed.Modified = w.EditChanged;
}

void SplitLine(MemoWork& w, int16_t n, int c) {
  MemoEditor& ed = *w.Ed;
  if (AtLineLimit(w)) return;
  int s = LineStart(ed, n);
  assert(c >= 1 && c <= LineLength(ed, n) + 1);
  int p = s + c - 1;
  int q = p;
  while (q > 1 && BufferAt(ed, q - 1) == ' ') --q;
  int dropped = p - q;
  if (!HasRoom(w, 2 - dropped)) {
    w.StepOk = false;
    return;
  }
  MoveTail(ed, p, q + 2);
  BufferAt(ed, q) = CR;
  BufferAt(ed, q + 1) = LF;
  ++ed.LineCount;
  ed.TextEnd = static_cast<uint16_t>(ed.TextEnd + 2 - dropped);
  MarkChanged(w);
}

void JoinLine(MemoWork& w, int16_t n) {
  MemoEditor& ed = *w.Ed;
  assert(n >= 2 && n <= ed.LineCount && ed.TopLine < n);
  int s = LineStart(ed, n);
  MoveTail(ed, s, s - 2);
  --ed.LineCount;
  ed.TextEnd = static_cast<uint16_t>(ed.TextEnd - 2);
  MarkChanged(w);
  ResetCacheToTop(ed);
}

void JoinLineWithBlank(MemoWork& w, int16_t n) {
  MemoEditor& ed = *w.Ed;
  assert(n >= 2 && n <= ed.LineCount && ed.TopLine < n);
  int s = LineStart(ed, n);
  BufferAt(ed, s - 2) = ' ';
  MoveTail(ed, s, s - 1);
  --ed.LineCount;
  ed.TextEnd = static_cast<uint16_t>(ed.TextEnd - 1);
  MarkChanged(w);
  ResetCacheToTop(ed);
}

void RemoveLine(MemoWork& w, int16_t n) {
  MemoEditor& ed = *w.Ed;
  assert(n >= 1 && n < ed.LineCount);
  int s = LineStart(ed, n);
  int d = LineLength(ed, n) + 2;
  MoveTail(ed, s + d, s);
  --ed.LineCount;
  ed.TextEnd = static_cast<uint16_t>(ed.TextEnd - d);
  MarkChanged(w);
}

void ReportMemoError(MemoEditor& ed, uint16_t code) {
  if (MemoErrorHook != nullptr) MemoErrorHook(ed, code);
}

void SetCurCol(MemoEditor& ed, int col) {
  if (col < 1) col = 1;
  if (col > 255) col = 255;
  ed.CurCol = static_cast<uint8_t>(col);
}

bool MemoTextSound(const MemoWork& w) {
  // Says which check failed, for the assert that follows in a test or fuzz run.
  auto unsound = [](const char* why) {
    std::fprintf(stderr, "memo text unsound: %s\n", why);
    return false;
  };
  const MemoEditor& ed = *w.Ed;
  const uint8_t* text = ed.Buffer;
  int end = ed.TextEnd;
  if (text == nullptr || end < 1 || end > ed.BufferSize || text[end - 1] != EndMark) {
    return unsound("no end mark at TextEnd");
  }
  if (std::memchr(text, EndMark, static_cast<size_t>(end - 1)) != nullptr) {
    return unsound("end mark inside the text");
  }
  if (end + 2 > ed.BufferSize && end > w.LoadedTextEnd) return unsound("text past capacity");
  int unsaved = end + w.LineBuffer.len - w.SnapshotLine.len;
  if (unsaved + 2 > ed.BufferSize && unsaved > w.LoadedTextEnd) {
    return unsound("unsaved line past capacity");
  }
  // Walk the lines once, noting where the lines the record names begin.
  int line = 1, lone = 0;
  int topPos = 0, curPos = 0, cachePos = 0, curLen = -1;
  int start = 1;
  auto noteStart = [&](int n, int pos) {
    if (n == ed.TopLine) topPos = pos;
    if (n == ed.CurLine) curPos = pos;
    if (n == ed.CacheLine) cachePos = pos;
  };
  noteStart(1, 1);
  for (int p = 1; p < end; ++p) {
    if (text[p - 1] == CR && p + 1 < end && text[p] == LF) {
      if (line == ed.CurLine) curLen = p - start;
      ++line;
      start = p + 2;
      noteStart(line, start);
      ++p;
    } else if (text[p - 1] == LF) {
      ++lone;
    }
  }
  if (line == ed.CurLine) curLen = end - start;
  if (line != ed.LineCount) return unsound("LineCount is not the CR LF pairs + 1");
  if (lone > w.LoadedLoneLineFeeds) return unsound("a lone LF was made");
  if (ed.CurLine < 1 || ed.CurLine > ed.LineCount || ed.TopLine < 1 || ed.TopLine > ed.CurLine) {
    return unsound("CurLine or TopLine out of range");
  }
  if (ed.CacheLine < 1 || ed.CacheLine > ed.LineCount) return unsound("CacheLine out of range");
  if (topPos != ed.TopLinePos) return unsound("TopLinePos");
  if (curPos != ed.CurLinePos) return unsound("CurLinePos");
  if (cachePos != ed.CachePos) return unsound("CachePos");
  // The snapshot is the current line as the buffer holds it; of a cut line, the head
  // that is held, with the rest of the line after it.
  int held = w.SnapshotLine.len;
  if (w.LineCut ? held >= curLen : held != curLen) return unsound("snapshot length");
  if (std::memcmp(w.SnapshotLine.data.data(), text + curPos - 1, static_cast<size_t>(held)) != 0) {
    return unsound("snapshot bytes");
  }
  return true;
}

bool MemoWindowSound(const MemoEditor& ed) {
  int width = ed.WinRight - ed.WinLeft + 1;
  return ed.TopLine >= 1 && ed.TopLine <= ed.CurLine &&
         ed.CurLine <= ed.TopLine + (ed.WinBottom - ed.WinTop) && ed.CurLine <= ed.LineCount &&
         ed.ColOffset < ed.CurCol && ed.CurCol <= ed.ColOffset + width &&
         ed.CurCol <= MaxLineLength + 1;
}
