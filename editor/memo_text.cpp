// The text buffer and its lines: opening the editor and taking a text in, line lookup
// with the remembered line start, and the primitive changes.
//
// Lines are never indexed as a whole. LineStart walks from the remembered pair
// (cacheLine, cacheStart) forwards or backwards, so drawing the window row by row or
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
#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>

#include "console/screen.h"
#include "editor/memo_internal.h"

namespace editor {

namespace {

constexpr uint8_t EndMark = 26;
constexpr uint8_t CR = 13;
constexpr uint8_t LF = 10;
// The end mark and two bytes stay free behind the text.
constexpr int Reserve = 3;

int BufferSize(const MemoEditor& ed) { return static_cast<int>(ed.buffer.size()); }

// The byte at offset p of the buffer. Offsets are ints, as the line and column arithmetic
// that finds them is; one outside the buffer is a fault of that arithmetic.
uint8_t& ByteAt(std::span<uint8_t> buffer, int p) {
  assert(p >= 0 && static_cast<std::size_t>(p) < buffer.size());
  return buffer[static_cast<std::size_t>(p)];
}

// Moves the bytes from offset from up to and including the end mark to offset to.
void MoveTail(MemoEditor& ed, int from, int to) {
  int count = ed.textEnd - from + 1;
  assert(count >= 1 && from >= 0 && to >= 0 && to + count <= BufferSize(ed));
  std::memmove(ed.buffer.data() + to, ed.buffer.data() + from, static_cast<size_t>(count));
}

void MarkChanged(MemoWork& w) {
  w.ed->modified = true;
  w.editChanged = true;
}

void ResetCacheToTop(MemoEditor& ed) {
  ed.cacheLine = ed.topLine;
  ed.cacheStart = ed.topLineStart;
}

int CountLoneLineFeeds(const MemoEditor& ed) {
  int count = 0;
  for (int p = 0; p < ed.textEnd; ++p) {
    if (ByteAt(ed.buffer, p) == LF && (p == 0 || ByteAt(ed.buffer, p - 1) != CR)) ++count;
  }
  return count;
}

}  // namespace

MemoEditor OpenMemoEditor(console::Screen& screen, const EditorSettings& settings,
                          std::span<uint8_t> buffer) {
  const EditorWindow& win = settings.window;
  assert(win.left >= 1 && win.left <= win.right && win.right <= console::ScreenWidth);
  assert(win.top >= 1 && win.top <= win.bottom && win.bottom <= console::ScreenHeight);
  assert(settings.maxLineLength >= 1 && settings.maxLineLength <= 254);
  MemoEditor ed;
  ed.screen = &screen;
  ed.settings = settings;
  // The margin never lies past the longest line typing can make.
  int margin = settings.margin <= 0 ? win.right - win.left + 1 : settings.margin;
  if (margin > settings.maxLineLength) margin = settings.maxLineLength;
  ed.settings.margin = margin;
  int maxLines = settings.maxLines;
  ed.settings.maxLines = maxLines > 0 && maxLines < NoLineLimit ? maxLines : NoLineLimit;
  ed.insertMode = settings.insertMode;
  ed.autoIndent = settings.autoIndent;
  ed.wordWrap = settings.wordWrap;
  LoadMemoText(ed, buffer);
  return ed;
}

void LoadMemoText(MemoEditor& ed, std::span<uint8_t> buffer) {
  assert(buffer.size() >= 3 && buffer.size() <= 65534);
  ed.modified = false;
  ed.buffer = buffer;
  ed.curLineStart = 0;
  ed.topLineStart = 0;
  ed.cacheLine = 1;
  ed.cacheStart = 0;
  ed.curLine = 1;
  ed.curCol = 1;
  ed.colOffset = 0;
  ed.topLine = 1;
  const void* mark = std::memchr(buffer.data(), EndMark, buffer.size());
  if (mark == nullptr || mark == buffer.data()) {
    ed.textEnd = 0;
    ed.lineCount = 1;
    buffer[0] = EndMark;
    return;
  }
  ed.textEnd = static_cast<int>(static_cast<const uint8_t*>(mark) - buffer.data());
  int lines = 1;
  for (int p = 0; p + 1 < ed.textEnd; ++p) {
    if (ByteAt(buffer, p) == CR && ByteAt(buffer, p + 1) == LF) {
      ++lines;
      ++p;
    }
  }
  ed.lineCount = lines;
}

int LineStart(MemoEditor& ed, int n) {
  assert(n >= 1 && n <= ed.lineCount);
  assert(ed.cacheLine >= 1 && ed.cacheStart >= 0 && ed.cacheStart <= ed.textEnd);
  if (n <= 1) {
    ed.cacheLine = 1;
    ed.cacheStart = 0;
    return 0;
  }
  const uint8_t* text = ed.buffer.data();
  if (n >= ed.cacheLine) {
    while (ed.cacheLine < n) {
      // The next LF that ends a pair; a lone LF is passed over.
      int p = ed.cacheStart;
      for (;;) {
        const void* hit = std::memchr(text + p, LF, static_cast<size_t>(ed.textEnd - p));
        if (hit == nullptr) {
          assert(false && "line start past the end of the text");
          return ed.cacheStart;
        }
        p = static_cast<int>(static_cast<const uint8_t*>(hit) - text);
        if (p > 0 && text[p - 1] == CR) break;
        ++p;
      }
      ed.cacheStart = p + 1;
      ++ed.cacheLine;
    }
  } else {
    while (ed.cacheLine > n) {
      // Back from the CR that ends the line before to the pair before that.
      int p = ed.cacheStart - 2;
      while (p >= 1 && !(text[p] == LF && text[p - 1] == CR)) --p;
      ed.cacheStart = p >= 1 ? p + 1 : 0;
      --ed.cacheLine;
    }
  }
  return ed.cacheStart;
}

int LineLength(MemoEditor& ed, int n) {
  if (n < 1 || n > ed.lineCount) return 0;
  int s = LineStart(ed, n);
  const uint8_t* text = ed.buffer.data();
  int p = s;
  while (p < ed.textEnd) {
    const void* hit = std::memchr(text + p, CR, static_cast<size_t>(ed.textEnd - p));
    if (hit == nullptr) break;
    p = static_cast<int>(static_cast<const uint8_t*>(hit) - text);
    if (text[p + 1] == LF) return p - s;  // p + 1 is at most the end mark's offset
    ++p;
  }
  return ed.textEnd - s;
}

std::string_view LineView(MemoEditor& ed, int n) {
  if (n < 1 || n > ed.lineCount) return {};
  int len = LineLength(ed, n);
  const char* start = reinterpret_cast<const char*>(ed.buffer.data() + ed.cacheStart);
  return {start, static_cast<size_t>(len)};
}

console::ShortText MemoLine(MemoEditor& ed, int n) {
  console::ShortText line;
  console::TextAssign(line, LineView(ed, n));
  return line;
}

int LeadingBlanks(const console::ShortText& text) {
  int k = 0;
  while (k < text.len && console::CharAt(text, k) == ' ') ++k;
  return k == text.len ? 0 : k;
}

int LineFirstByte(MemoEditor& ed, int n) {
  if (LineLength(ed, n) == 0) return -1;
  return ByteAt(ed.buffer, ed.cacheStart);
}

int LineLastByte(MemoEditor& ed, int n) {
  int len = LineLength(ed, n);
  if (len == 0) return -1;
  return ByteAt(ed.buffer, ed.cacheStart + len - 1);
}

void StartMemoWork(MemoWork& w, MemoEditor& ed, MemoAccess access) {
  assert(ed.curLine >= 1 && ed.curLine <= ed.lineCount);
  w = MemoWork{};
  w.ed = &ed;
  ed.cacheLine = 1;
  ed.cacheStart = 0;
  w.editChanged = ed.modified;
  ed.readOnly = access == MemoAccess::ReadOnly;
  w.lineLimit = ed.settings.maxLines;
  w.loadedTextEnd = ed.textEnd;
  w.loadedLoneLineFeeds = CountLoneLineFeeds(ed);
  w.stepOk = true;
  LoadLine(w, ed.curLine);
  w.redrawAll = true;
  CheckLineCount(w);
}

bool HasRoom(MemoWork& w, int n) {
  const MemoEditor& ed = *w.ed;
  if (ed.textEnd + Reserve + (w.line.len - w.snapshot.len) + n <= BufferSize(ed)) return true;
  ReportMemoError(ed, MemoError::NoRoom);
  return false;
}

bool AtLineLimit(MemoWork& w) {
  if (w.ed->lineCount < w.lineLimit) return false;
  ReportMemoError(*w.ed, MemoError::LineLimit);
  w.stepOk = false;
  return true;
}

void StoreLine(MemoWork& w, bool trim) {
  MemoEditor& ed = *w.ed;
  console::ShortText& line = w.line;
  // A line the user did not change stays as it is, its trailing blanks too.
  if (console::TextEquals(line, w.snapshot)) return;
  // A cut line's buffer ends inside the line: its blanks there are not trailing.
  if (trim && !w.lineCut) {
    while (line.len > 0 && console::CharAt(line, line.len - 1) == ' ') --line.len;
  }
  if (console::TextEquals(line, w.snapshot)) return;
  // The buffer holds the snapshot; of a cut line only the head held is replaced.
  int old = w.lineCut ? w.snapshot.len : LineLength(ed, ed.curLine);
  assert(old >= w.snapshot.len);
  int delta = line.len - old;
  if (ed.textEnd + delta >= BufferSize(ed)) {
    assert(false && "StoreLine past the buffer: a change was not tested for room");
    return;
  }
  MoveTail(ed, ed.curLineStart + old, ed.curLineStart + line.len);
  std::memcpy(ed.buffer.data() + ed.curLineStart, line.data.data(), line.len);
  ed.textEnd += delta;
  ResetCacheToTop(ed);
  w.snapshot = line;
  MarkChanged(w);
}

void LoadLine(MemoWork& w, int n) {
  MemoEditor& ed = *w.ed;
  ed.curLineStart = LineStart(ed, n);
  ed.curLine = n;
  const int len = LineLength(ed, n);
  // Past 255 bytes only the head is edited; the rest stays in the buffer.
  w.lineCut = len > console::ShortTextCapacity;
  const char* start = reinterpret_cast<const char*>(ed.buffer.data() + ed.curLineStart);
  console::TextAssign(w.line, std::string_view(start, static_cast<size_t>(len)));
  w.snapshot = w.line;
  w.savedColumn = ed.curCol;
  ed.modified = w.editChanged;
}

bool BreakLongLine(MemoWork& w, int max) {
  MemoEditor& ed = *w.ed;
  StoreLine(w, true);
  const int n = ed.curLine;
  if (LineLength(ed, n) <= max) return true;
  // At the last blank in reach (column c is at offset curLineStart + c - 1), else at max.
  int b = max;
  for (int c = max; c >= 2; --c) {
    if (ByteAt(ed.buffer, ed.curLineStart + c - 1) == ' ') {
      b = c;
      break;
    }
  }
  // One forced break is allowed even when the text is exactly at its line limit.
  const int keep = w.lineLimit;
  if (w.lineLimit < NoLineLimit) ++w.lineLimit;
  SplitLine(w, n, b);
  w.lineLimit = keep;
  ReportMemoError(ed, MemoError::LineBroken);
  w.redrawAll = true;
  LoadLine(w, n);
  return w.stepOk;
}

void SplitLine(MemoWork& w, int n, int c) {
  MemoEditor& ed = *w.ed;
  if (AtLineLimit(w)) return;
  int s = LineStart(ed, n);
  assert(c >= 1 && c <= LineLength(ed, n) + 1);
  int p = s + c - 1;
  int q = p;
  while (q > 0 && ByteAt(ed.buffer, q - 1) == ' ') --q;
  int dropped = p - q;
  if (!HasRoom(w, 2 - dropped)) {
    w.stepOk = false;
    return;
  }
  MoveTail(ed, p, q + 2);
  ByteAt(ed.buffer, q) = CR;
  ByteAt(ed.buffer, q + 1) = LF;
  ++ed.lineCount;
  ed.textEnd += 2 - dropped;
  MarkChanged(w);
}

void JoinLine(MemoWork& w, int n) {
  MemoEditor& ed = *w.ed;
  assert(n >= 2 && n <= ed.lineCount && ed.topLine < n);
  int s = LineStart(ed, n);
  MoveTail(ed, s, s - 2);
  --ed.lineCount;
  ed.textEnd -= 2;
  MarkChanged(w);
  ResetCacheToTop(ed);
}

void JoinLineWithBlank(MemoWork& w, int n) {
  MemoEditor& ed = *w.ed;
  assert(n >= 2 && n <= ed.lineCount && ed.topLine < n);
  int s = LineStart(ed, n);
  ByteAt(ed.buffer, s - 2) = ' ';
  MoveTail(ed, s, s - 1);
  --ed.lineCount;
  ed.textEnd -= 1;
  MarkChanged(w);
  ResetCacheToTop(ed);
}

void RemoveLine(MemoWork& w, int n) {
  MemoEditor& ed = *w.ed;
  assert(n >= 1 && n < ed.lineCount);
  int s = LineStart(ed, n);
  int d = LineLength(ed, n) + 2;
  MoveTail(ed, s + d, s);
  --ed.lineCount;
  ed.textEnd -= d;
  MarkChanged(w);
}

void ReportMemoError(const MemoEditor& ed, MemoError error) {
  if (ed.settings.onError != nullptr) ed.settings.onError(ed, error);
}

void SetCurCol(MemoEditor& ed, int col) {
  if (col < 1) col = 1;
  if (col > console::ShortTextCapacity) col = console::ShortTextCapacity;
  ed.curCol = col;
}

bool MemoTextSound(const MemoWork& w) {
  // Says which check failed, for the assert that follows in a test or fuzz run.
  auto unsound = [](const char* why) {
    std::fprintf(stderr, "memo text unsound: %s\n", why);
    return false;
  };
  const MemoEditor& ed = *w.ed;
  const uint8_t* text = ed.buffer.data();
  const int size = BufferSize(ed);
  const int end = ed.textEnd;
  if (text == nullptr || end < 0 || end >= size || text[end] != EndMark) {
    return unsound("no end mark at textEnd");
  }
  if (std::memchr(text, EndMark, static_cast<size_t>(end)) != nullptr) {
    return unsound("end mark inside the text");
  }
  if (end + Reserve > size && end > w.loadedTextEnd) return unsound("text past capacity");
  int unsaved = end + w.line.len - w.snapshot.len;
  if (unsaved + Reserve > size && unsaved > w.loadedTextEnd) {
    return unsound("unsaved line past capacity");
  }
  // Walk the lines once, noting where the lines the record names begin.
  int line = 1, lone = 0;
  int topStart = -1, curStart = -1, cacheStart = -1, curLen = -1;
  int start = 0;
  auto noteStart = [&](int n, int offset) {
    if (n == ed.topLine) topStart = offset;
    if (n == ed.curLine) curStart = offset;
    if (n == ed.cacheLine) cacheStart = offset;
  };
  noteStart(1, 0);
  for (int p = 0; p < end; ++p) {
    if (text[p] == CR && p + 1 < end && text[p + 1] == LF) {
      if (line == ed.curLine) curLen = p - start;
      ++line;
      start = p + 2;
      noteStart(line, start);
      ++p;
    } else if (text[p] == LF) {
      ++lone;
    }
  }
  if (line == ed.curLine) curLen = end - start;
  if (line != ed.lineCount) return unsound("lineCount is not the CR LF pairs + 1");
  if (lone > w.loadedLoneLineFeeds) return unsound("a lone LF was made");
  if (ed.curLine < 1 || ed.curLine > ed.lineCount || ed.topLine < 1 || ed.topLine > ed.curLine) {
    return unsound("curLine or topLine out of range");
  }
  if (ed.cacheLine < 1 || ed.cacheLine > ed.lineCount) return unsound("cacheLine out of range");
  if (topStart != ed.topLineStart) return unsound("topLineStart");
  if (curStart != ed.curLineStart) return unsound("curLineStart");
  if (cacheStart != ed.cacheStart) return unsound("cacheStart");
  // The snapshot is the current line as the buffer holds it; of a cut line, the head
  // that is held, with the rest of the line after it.
  int held = w.snapshot.len;
  if (w.lineCut ? held >= curLen : held != curLen) return unsound("snapshot length");
  if (std::memcmp(w.snapshot.data.data(), text + curStart, static_cast<size_t>(held)) != 0) {
    return unsound("snapshot bytes");
  }
  return true;
}

bool MemoWindowSound(const MemoWork& w) {
  const MemoEditor& ed = *w.ed;
  const EditorWindow& win = ed.settings.window;
  int width = win.right - win.left + 1;
  const int lastCol = std::min(std::max(ed.settings.maxLineLength, int{w.line.len}) + 1,
                               console::ShortTextCapacity);
  return ed.topLine >= 1 && ed.topLine <= ed.curLine &&
         ed.curLine <= ed.topLine + (win.bottom - win.top) && ed.curLine <= ed.lineCount &&
         ed.colOffset < ed.curCol && ed.curCol <= ed.colOffset + width && ed.curCol <= lastCol;
}

}  // namespace editor
