// The memo editor's inner operations, shared by its files and used by its tests: the
// working state of one EditMemo call, the line changes, drawing, wrapping and keys.
//
// During EditMemo the current line exists twice: MemoWork::line holds its edited state
// and the buffer the state of the last StoreLine (MemoWork::snapshot is that state).
// StoreLine runs before every operation that moves to another line, scrolls by a page,
// reformats or ends the edit, and LoadLine after it for the line that becomes current.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "console/keys.h"
#include "console/short_text.h"
#include "editor/memo_editor.h"

namespace editor {

// What a key or a key sequence asks of the editor.
enum class Cmd : uint8_t {
  None,
  Char,         // puts the key's character into the line
  Literal,      // puts the next key's character in, control characters too
  NewLine,      // breaks the line (insert) or goes to the next one (overwrite)
  Exit,         // ends editing
  RestoreLine,  // undoes the changes to the current line
  LineStart,    // cursor to column 1
  LineEnd,      // cursor after the last character
  Left,
  Right,
  Up,
  Down,
  ScrollDown,  // the text moves down one row in the window
  ScrollUp,    // the text moves up one row in the window
  PageUp,
  PageDown,
  WindowTop,     // cursor to the window's top row
  WindowBottom,  // cursor to the window's bottom row
  TextTop,
  TextBottom,
  WordLeft,
  WordRight,
  Backspace,   // deletes left of the cursor, or joins the line to the one above
  DeleteChar,  // deletes under the cursor, or joins the next line at its end
  DeleteToLineEnd,
  DeleteLine,
  DeleteWord,
  Tab,
  ToggleInsert,
  ToggleIndent,
  ToggleWrap,
  Reformat,     // reformats the paragraph from the cursor line
  ReformatAll,  // reformats the whole text
  Help,         // calls the help hook
};

// The commands a read-only edit ignores: those that change the text or the modes.
constexpr bool BlockedWhenReadOnly(Cmd command) {
  switch (command) {
    case Cmd::Char:
    case Cmd::Literal:
    case Cmd::NewLine:
    case Cmd::RestoreLine:
    case Cmd::Backspace:
    case Cmd::DeleteChar:
    case Cmd::DeleteToLineEnd:
    case Cmd::DeleteLine:
    case Cmd::DeleteWord:
    case Cmd::Tab:
    case Cmd::ToggleInsert:
    case Cmd::ToggleIndent:
    case Cmd::ToggleWrap:
    case Cmd::Reformat:
    case Cmd::ReformatAll: return true;
    default: return false;
  }
}

// Working state of one EditMemo call; a fixed-size value, never on the heap.
struct MemoWork {
  MemoEditor* ed = nullptr;     // the record being edited
  console::ShortText line;      // the current line in its edited state
  console::ShortText snapshot;  // the current line as last loaded from or stored into the buffer
  int savedColumn = 1;          // cursor column when the line was loaded; restore goes back here
  bool editChanged = false;     // changed in this call, or modified was set when it began
  bool redrawAll = false;       // the whole window must be drawn again before the next key
  bool stepOk = true;           // true before each command; a refused line break clears it
  bool lineCut = false;         // the line is longer than 255 bytes and could not be broken:
                                // line holds its first 255, the rest stays in the buffer
  bool done = false;            // an exit command was carried out
  uint8_t ch = 0;               // the character of a Cmd::Char
  int lineLimit = NoLineLimit;  // the line limit in force: the setting, lifted while
                                // reformatting and by one for the break of a long line
  int loadedTextEnd = 0;        // textEnd when the call began (for the capacity check)
  int loadedLoneLineFeeds = 0;  // LF bytes outside CR LF pairs when the call began
};

// ---- Buffer and lines (memo_text.cpp) ----

// Prepares w for editing ed: the part of EditMemo before the first key (remembered line
// start reset, editChanged from modified, readOnly set, line curLine loaded, redrawAll,
// CheckLineCount). Draws nothing else and does not touch the cursor.
void StartMemoWork(MemoWork& w, MemoEditor& ed, MemoAccess access);

// The room test: true when the text with the unsaved change of the current line and n
// more bytes leaves the end mark and two bytes in the buffer; otherwise reports NoRoom.
bool HasRoom(MemoWork& w, int n);
// The line limit test: true (LineLimit reported, stepOk := false) at the limit in force.
bool AtLineLimit(MemoWork& w);
// Writes line (without trailing blanks when trim is set) into the buffer in place of the
// current line when it differs from snapshot; a line equal to its snapshot, one the user
// did not change, is left as it stands, trailing blanks included. Tests no room: callers
// test the growth they cause before they change line.
void StoreLine(MemoWork& w, bool trim);
// Makes line n current and copies it into w.line, as it stands: a line longer than
// typing makes stays so until the user changes it, and above 255 bytes only its first 255
// are edited (lineCut).
void LoadLine(MemoWork& w, int n);
// Stores the current line and, when it is longer than max, breaks it at its last blank
// in reach (the next line begins with that blank), else after max - 1 characters, and
// reports LineBroken; one break is allowed past the line limit. The line stays current
// (reloaded), the cursor column unchanged. false (stepOk := false) when the break was
// refused by the room or the line limit: the line then keeps all of its characters.
// stepOk must be true at the call. The break a change makes before it changes a line
// longer than typing makes, and after a join that made one.
bool BreakLongLine(MemoWork& w, int max);
// Breaks line n in front of its column c (1 .. length + 1), dropping the blanks directly
// before the break. Refused by the line limit or the room test (stepOk := false).
void SplitLine(MemoWork& w, int n, int c);
// Removes the CR LF in front of line n (2 <= n <= lineCount, topLine < n).
void JoinLine(MemoWork& w, int n);
// The same with one blank in place of the CR LF: the join of the reformatting.
void JoinLineWithBlank(MemoWork& w, int n);
// A text handed in may hold lone CR and LF bytes; they are ordinary characters of their
// lines. A change that would put such a CR straight before such an LF would make a line
// break of its own, so the commands refuse it; these tell them.
inline bool FormsLineBreak(int before, int after) { return before == 13 && after == 10; }
// The bytes of line n in the buffer, without its CR LF (not the current line's unsaved
// state); empty when n is not a line. Valid until the text changes.
std::string_view LineView(MemoEditor& ed, int n);
// First and last byte of line n (not the current line's unsaved state); -1 when empty.
int LineFirstByte(MemoEditor& ed, int n);
int LineLastByte(MemoEditor& ed, int n);
// Removes line n (< lineCount) with its CR LF.
void RemoveLine(MemoWork& w, int n);
// Tells the error hook, when one is set.
void ReportMemoError(const MemoEditor& ed, MemoError error);
// curCol := col, held to 1 .. 255 (RefreshWindow lowers it further).
void SetCurCol(MemoEditor& ed, int col);

// Checks of the text and of the working state; used in asserts after every command.
// The text: 26 at textEnd and nowhere before it, the end mark and two bytes inside the
// buffer (or not grown since it was handed in longer), lineCount = CR LF pairs + 1, no
// more lone LF bytes than at the start; the remembered line start, topLineStart and
// curLineStart right; snapshot equal to the current line; the unsaved change of line
// inside the capacity.
bool MemoTextSound(const MemoWork& w);
// The window and cursor after RefreshWindow.
bool MemoWindowSound(const MemoWork& w);

// ---- Window and drawing (memo_window.cpp) ----

// Draws text as line n on its window row (nothing when n is not in the window).
void DrawMemoLine(const MemoEditor& ed, std::string_view text, int n);
// Writes text at row, col: bytes below 32 as byte + 64 in controlAttr, others as they
// stand in textAttr; cut at the right edge of the screen.
void WriteWithControls(console::Screen& screen, std::string_view text, int row, int col,
                       uint8_t textAttr, uint8_t controlAttr);
void DrawCurrentLine(MemoWork& w);
void DrawWindow(MemoWork& w);
// Scrolls the window contents and topLine by n lines (topLine + n must be a line).
void ScrollLines(MemoWork& w, int n);
// Stores the line, puts line n (held to 1 .. lineCount) in the top row and redraws.
void SetTopLine(MemoWork& w, int n);
// Stores the line (trimmed when tidy, if the user changed it), scrolls so that line n (at
// most lineCount) is in the window and loads it.
void GotoLine(MemoWork& w, int n, bool tidy);
// Keeps the cursor column visible, draws what is needed, places the screen cursor.
void RefreshWindow(MemoWork& w);
// Reports a text with more lines than the limit (TooManyLines) after drawing it.
void CheckLineCount(MemoWork& w);

// ---- Word wrap and reformatting (word_wrap.cpp) ----

struct WrapParts {
  console::ShortText first;  // up to the last word boundary at or before the margin
  console::ShortText rest;   // after the blanks that follow it
};
// Cuts text at the last word boundary at or before margin, the blanks between the parts
// dropped; with fill the first part is padded with blanks to margin.
WrapParts WordWrapSplit(const console::ShortText& text, int margin, bool fill);
// Moves the part of the current line past the margin to a new line after it; the cursor
// follows. Refused (stepOk := false, line unchanged) by the line limit or the room.
void WrapLine(MemoWork& w, bool tidy);
// Rewraps from the current line to the end of its paragraph; cursor to the line after.
void ReformatParagraph(MemoWork& w);
// Rewraps every paragraph of the text.
void ReformatAll(MemoWork& w);

// ---- Keys (memo_keys.cpp) ----

// The keys of a binding: one key, or a first key that waits for a second.
constexpr int MaxKeySequence = 2;
struct KeySequence {
  std::array<console::Key, MaxKeySequence> keys{};
  int length = 0;
  constexpr KeySequence(std::initializer_list<console::Key> list) {
    for (console::Key k : list) keys[static_cast<size_t>(length++)] = k;
  }
  constexpr std::span<const console::Key> View() const {
    return {keys.data(), static_cast<size_t>(length)};
  }
};

struct EditorKeyBinding {
  KeySequence keys;
  Cmd command;
};

// Every key and key sequence the editor knows, searched in order. No binding's keys
// begin another binding's keys.
std::span<const EditorKeyBinding> EditorKeyTable();

enum class KeyMatch : uint8_t { None, Prefix, Full };
struct KeyLookup {
  KeyMatch match = KeyMatch::None;
  Cmd command = Cmd::None;  // for a full match
};
// Compares the keys read so far with the key table.
KeyLookup MatchKeys(std::span<const console::Key> keys);
// Upper case (a to z only), then 65 .. 95 become 1 .. 31.
uint8_t FoldControlLetter(uint8_t ch);

struct KeyCommand {
  Cmd command;           // what the keys ask for; Cmd::None for keys bound to nothing
  console::Key lastKey;  // the last key read (for Cmd::Char its character)
};
// Reads keys from source until they form a command. With foldControlKeys a letter as the
// second key of a sequence counts as its control key.
KeyCommand ReadCommand(console::Screen& screen, console::KeySource source, bool foldControlKeys);

// ---- Edit loop (edit_loop.cpp, edit_commands.cpp) ----

// Reads the command of one turn from the keys; applies the read-only block and the
// character rules, and reads the key after Cmd::Literal.
Cmd NextCommand(MemoWork& w);
// Carries out one command (for Cmd::Char with character w.ch).
void RunCommand(MemoWork& w, Cmd command);
// The cursor shape of the current mode: fat in insert mode, normal in overwrite mode.
void ApplyInsertMode(const MemoEditor& ed);

}  // namespace editor
