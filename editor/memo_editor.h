// The memo editor: a full-screen editor for a memo text of a few kilobytes, working in
// place on the caller's buffer inside a rectangular window of the screen.
//
// Buffer layout (offsets from 0): the text fills offsets 0 .. textEnd - 1 and the end
// mark 26 stands at textEnd, so textEnd is also the text's length. Lines are separated by
// CR LF; the last line has none and ends at the end mark, so a text ending with CR LF has
// an empty last line and the empty text (26 alone) is one empty line. Lines are numbered
// from 1, and lineCount is the number of CR LF pairs + 1. Any other byte may stand in a
// line; bytes below 32 are shown as letters in the control attribute.
//
// Capacity: a change is made only when the text with it still leaves the end mark and
// two further bytes inside the buffer, so an edited text never grows past
// buffer.size() - 3 bytes. A text that was handed in longer than that is kept whole and
// only shrinks until it fits again.
//
// Use: OpenMemoEditor once, EditMemo to let the user edit, then MemoLine for lines
// 1 .. lineCount to copy the text out. The editor allocates nothing; between calls its
// whole state is in the MemoEditor record, and the buffer is complete and consistent.
#pragma once
#include <cstdint>
#include <span>

#include "console/keys.h"
#include "console/screen.h"
#include "console/short_text.h"

namespace editor {

struct MemoEditor;

// What the editor tells its error hook of: refused changes and changes it had to make.
enum class MemoError : uint8_t {
  NoRoom = 1,        // no room in the buffer for the change
  LineBroken = 2,    // a line longer than typing makes was broken before a change
  LineLimit = 3,     // the line limit is reached; no line break was made
  TooManyLines = 4,  // the text has more lines than the limit
};

using MemoErrorHook = void (*)(const MemoEditor& ed, MemoError error);
// Called before each command is read; textLength counts the current line's unsaved change.
using MemoStatusHook = void (*)(const MemoEditor& ed, int textLength);
using MemoHelpHook = void (*)(const MemoEditor& ed);
using WarningSound = void (*)(console::Screen& screen);

// Screen columns and rows of the window, 1-based and inclusive.
struct EditorWindow {
  int left = 1;
  int top = 1;
  int right = console::ScreenWidth;
  int bottom = console::ScreenHeight;
};

// The line limit that stands for none.
constexpr int NoLineLimit = 32767;

struct EditorSettings {
  EditorWindow window;                   // where the text is shown; must lie on the screen
  uint8_t textAttribute = 0x07;          // screen attribute of the text
  uint8_t controlAttribute = 0x70;       // bytes below 32 show as letters in it; when it equals
                                         // textAttribute they show as themselves and Ctrl-P,
                                         // which types them, does nothing
  bool insertMode = true;                // the modes editing starts in; the user toggles them
  bool autoIndent = true;                // new lines take over the indentation of their origin
  bool wordWrap = true;                  // typing past the margin moves the last word down
  int tabSize = 8;                       // distance of the tab stops; 0: Tab does nothing
  int margin = 0;                        // column after which wrapping and reformatting break
                                         // lines; 0: the window's width. Never past maxLineLength
  int maxLines = 0;                      // no line break while the text has this many lines;
                                         // 0 or below: no limit
  int maxLineLength = 80;                // longest line typing makes, 1 .. 254; a longer line
                                         // handed in stays as it is until a character is
                                         // typed into it, which breaks it first
  bool indentEndsParagraph = false;      // reformatting also stops before an indented line
  bool deleteJoinsLines = true;          // Del at or past a line's end joins the next line
  bool foldControlKeys = true;           // the second key of Ctrl-Q and Ctrl-O may be a letter
  console::KeySource readKey = nullptr;  // where the keys come from; null: the screen
  WarningSound warn = nullptr;           // sounded when typing is refused (the line at its
                                         // length, the buffer or the line limit full)
  MemoErrorHook onError = nullptr;       // optional
  MemoStatusHook onStatus = nullptr;     // optional
  MemoHelpHook onHelp = nullptr;         // optional; F1 calls it
  uint16_t helpIndex = 0;                // for the help hook: which help the caller shows
};

// The caller-owned record of one memo editor. The caller reads lineCount, modified and
// the cursor fields; everything else is the editor's.
struct MemoEditor {
  console::Screen* screen =
      nullptr;                // where it draws and, unless settings say otherwise, reads keys
  EditorSettings settings;    // as opened, with margin and maxLines resolved
  std::span<uint8_t> buffer;  // the caller's text buffer
  int textEnd = 0;            // offset of the end mark, the text's length
  int lineCount = 1;          // number of lines, at least 1
  int topLine = 1;            // line shown in the window's top row
  int topLineStart = 0;       // offset where topLine starts
  int curLine = 1;            // line holding the cursor
  int curLineStart = 0;       // offset where curLine starts, taken when it was loaded
  int curCol = 1;             // cursor column in the line, 1-based; may lie past its end
  int colOffset = 0;          // line columns scrolled out to the left of the window
  int cacheLine = 1;          // line of the remembered line start
  int cacheStart = 0;         // offset where cacheLine starts
  bool insertMode = true;     // typing inserts (true) or overwrites (false)
  bool autoIndent = true;     // new lines take over the indentation of their origin line
  bool wordWrap = true;       // typing past the margin moves the last word down
  bool readOnly = false;      // the last EditMemo blocked the changing commands
  bool modified = false;      // the text was changed since it was taken in
};

// The editor on buffer with settings, drawing on screen (which must outlive its use): the
// window must lie on the screen, a margin past maxLineLength is lowered to it, and the text
// is taken in as LoadMemoText does. 3 <= buffer.size() <= 65534.
[[nodiscard]] MemoEditor OpenMemoEditor(console::Screen& screen, const EditorSettings& settings,
                                        std::span<uint8_t> buffer);

// Takes a new text into an opened record: the text is the bytes before the first 26 in
// buffer; with no 26, or 26 first, it is the empty text and 26 is written at offset 0.
// Cursor to line 1, column 1, top line 1; not modified. The modes stay as they are.
void LoadMemoText(MemoEditor& ed, std::span<uint8_t> buffer);

enum class MemoAccess : uint8_t { ReadWrite, ReadOnly };

// Lets the user edit until Esc or Ctrl-Break; ReadOnly blocks the changing commands. On
// return the buffer holds the whole text, the window shows it, and the screen cursor is
// back where and as it was.
void EditMemo(MemoEditor& ed, MemoAccess access = MemoAccess::ReadWrite);

// Line n without its CR LF, at most 255 bytes; empty when n is not a line.
[[nodiscard]] console::ShortText MemoLine(MemoEditor& ed, int n);

// Offset where line n starts, 1 <= n <= lineCount. Moves the remembered line start
// (cacheLine, cacheStart) to n, so lookups in order cost one line's scan each.
int LineStart(MemoEditor& ed, int n);
// Bytes of line n without its CR LF; 0 when n is not a line.
int LineLength(MemoEditor& ed, int n);
// Blanks before the first other character; 0 for an empty or all-blank text.
int LeadingBlanks(const console::ShortText& text);

}  // namespace editor
