// The memo editor's inner operations, shared by its files and used by its tests: the
// working state of one EditMemo call, the line changes, drawing, wrapping and keys.
//
// During EditMemo the current line exists twice: LineBuffer holds its edited state and
// the buffer the state of the last StoreLine (SnapshotLine is that state). StoreLine runs
// before every operation that moves to another line, scrolls by a page, reformats or
// ends the edit, and LoadLine after it for the line that becomes current.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "console/short_text.h"
#include "editor/memo_editor.h"

// Working state of one EditMemo call; a fixed-size value, never on the heap.
struct MemoWork {
  MemoEditor* Ed;           // the record being edited
  ShortText LineBuffer;     // the current line in its edited state
  ShortText SnapshotLine;   // the current line as last loaded from or stored into the buffer
  uint8_t SavedColumn;      // cursor column when the line was loaded; restore goes back here
  bool EditChanged;         // changed in this call, or Modified was set when it began
  bool RedrawAll;           // the whole window must be drawn again before the next key
  bool StepOk;              // true before each command; a refused line break clears it
  bool LineCut;             // the line is longer than 255 bytes and could not be broken:
                            // LineBuffer holds its first 255, the rest stays in the buffer
  const uint8_t* Commands;  // the command string, or nullptr
  int CommandPos;           // index of its current byte
  bool LiteralRun;          // inside a literal run of the command string
  uint16_t KeyWord;         // the last key word read
  uint8_t Char;             // the character of a CmdChar
  bool Done;                // an exit command was carried out
  uint16_t LoadedTextEnd;   // TextEnd when the call began (for the capacity check)
  int LoadedLoneLineFeeds;  // LF bytes outside CR LF pairs when the call began
};

// ---- Buffer and lines (memo_text.cpp) ----

// Byte at position p (1-based).
inline uint8_t& BufferAt(MemoEditor& ed, int p) { return ed.Buffer[p - 1]; }

// Prepares w for editing ed: the part of EditMemo before the first key (remembered line
// start reset, EditChanged from Modified, ReadOnly set, line CurLine loaded, RedrawAll,
// CheckLineCount). Draws nothing else and does not touch the cursor.
void StartMemoWork(MemoWork& w, MemoEditor& ed, bool readOnly, const uint8_t* commands);

// The room test: true when the text with the unsaved change of the current line and n
// more bytes leaves TextEnd + 2 <= BufferSize; otherwise reports code 1.
bool HasRoom(MemoWork& w, int n);
// The line limit test: true (code 3 reported, StepOk := false) when LineCount >= MaxLines.
bool AtLineLimit(MemoWork& w);
// Writes LineBuffer (without trailing blanks when trim is set) into the buffer in place of
// the current line when it differs from SnapshotLine. Tests no room: callers test the
// growth they cause before they change LineBuffer.
void StoreLine(MemoWork& w, bool trim);
// Makes line n current and copies it into LineBuffer. A line longer than MaxLineLength
// (limit set) or 255 is broken at its last blank in reach (code 2); when the break is
// refused the line stays long, and above 255 bytes only its first 255 are edited.
void LoadLine(MemoWork& w, int16_t n, bool limit);
// Breaks line n in front of its column c (1 .. length + 1), dropping the blanks directly
// before the break. Refused by the line limit or the room test (StepOk := false).
void SplitLine(MemoWork& w, int16_t n, int c);
// Removes the CR LF in front of line n (2 <= n <= LineCount, TopLine < n).
void JoinLine(MemoWork& w, int16_t n);
// The same with one blank in place of the CR LF: the join of the reformatting.
void JoinLineWithBlank(MemoWork& w, int16_t n);
// A text handed in may hold lone CR and LF bytes; they are ordinary characters of their
// lines. A change that would put such a CR straight before such an LF would make a line
// break of its own, so the commands refuse it; these tell them.
inline bool FormsLineBreak(int before, int after) { return before == 13 && after == 10; }
// First and last byte of line n (not the current line's unsaved state); -1 when empty.
int LineFirstByte(MemoEditor& ed, int16_t n);
int LineLastByte(MemoEditor& ed, int16_t n);
// Removes line n (< LineCount) with its CR LF.
void RemoveLine(MemoWork& w, int16_t n);
// Tells MemoErrorHook, when one is installed.
void ReportMemoError(MemoEditor& ed, uint16_t code);
// CurCol := col, held to 1 .. 255 (RefreshWindow lowers it further).
void SetCurCol(MemoEditor& ed, int col);

// Checks of the text and of the working state; used in asserts after every command.
// The text: 26 at TextEnd and nowhere before it, TextEnd + 2 <= BufferSize (or not
// grown since it was handed in longer), LineCount = CR LF pairs + 1, no more lone LF
// bytes than at the start; the remembered line start, TopLinePos and CurLinePos right;
// SnapshotLine equal to the current line; the unsaved change of LineBuffer inside the
// capacity.
bool MemoTextSound(const MemoWork& w);
// The window and cursor after RefreshWindow.
bool MemoWindowSound(const MemoEditor& ed);

// ---- Window and drawing (memo_window.cpp) ----

// Draws text as line n on its window row (nothing when n is not in the window).
void DrawMemoLine(const MemoEditor& ed, const ShortText& text, int n);
// Writes text at row, col: bytes below 32 as byte + 64 in controlAttr, others as they
// stand in textAttr; cut at the right edge of the screen.
void WriteWithControls(std::string_view text, int row, int col, uint8_t textAttr,
                       uint8_t controlAttr);
void DrawCurrentLine(MemoWork& w);
void DrawWindow(MemoWork& w);
// Scrolls the window contents and TopLine by n lines (TopLine + n must be a line).
void ScrollLines(MemoWork& w, int n);
// Stores the line, puts line n (held to 1 .. LineCount) in the top row and redraws.
void SetTopLine(MemoWork& w, int n);
// Stores the line (trimmed when tidy), scrolls so that line n (at most LineCount) is in
// the window and loads it (limit MaxLineLength when tidy, else 255).
void GotoLine(MemoWork& w, int n, bool tidy);
// Keeps the cursor column visible, draws what is needed, places the screen cursor.
void RefreshWindow(MemoWork& w);
// Reports a text with more lines than MaxLines (code 4) after drawing it.
void CheckLineCount(MemoWork& w);

// ---- Word wrap and reformatting (word_wrap.cpp) ----

// Cuts s at the last word boundary at or before margin: first part and rest, the blanks
// between them dropped; with fill the first part is padded with blanks to margin.
void WordWrapSplit(const ShortText& s, int margin, bool fill, ShortText& first,
                   ShortText& rest);
// Moves the part of the current line past WrapMargin to a new line after it; the cursor
// follows. Refused (StepOk := false, line unchanged) by the line limit or the room.
void WrapLine(MemoWork& w, bool tidy);
// Rewraps from the current line to the end of its paragraph; cursor to the line after.
void ReformatParagraph(MemoWork& w);
// Rewraps every paragraph of the text.
void ReformatAll(MemoWork& w);

// ---- Keys (memo_keys.cpp) ----

constexpr int MemoKeyTableSize = 251;
constexpr int MaxKeySequence = 6;
using MemoKeyTableBytes = std::array<uint8_t, MemoKeyTableSize>;
// Entries of (L, L - 1 key bytes, command), searched in order, ended by a 0 byte.
extern const MemoKeyTableBytes MemoKeyTable;

enum class KeyMatch : uint8_t { None, Prefix, Full };
// Compares the count key bytes read so far with the table's entries; on a full match
// command receives the entry's command.
KeyMatch MatchKeys(const MemoKeyTableBytes& table, const uint8_t* keys, int count,
                   uint8_t& command);
// Upper case (a to z only), then 65 .. 95 become 1 .. 31.
uint8_t FoldControlLetter(uint8_t ch);
// Reads keys from source until they form a command and returns its number; keyWord
// receives the last key word (for CmdChar its low byte is the character).
uint8_t ReadCommand(const MemoKeyTableBytes& table, MemoKeyReaderFn source,
                    uint16_t& keyWord);

// ---- Edit loop (edit_loop.cpp, edit_commands.cpp) ----

// Takes the command of one turn: from the command string, or else from the keys; applies
// the read-only block and the character rules, and reads the key after CmdLiteral.
uint8_t NextCommand(MemoWork& w);
// Carries out one command (for CmdChar with character w.Char).
void RunCommand(MemoWork& w, uint8_t command);
// The cursor shape of the current mode: fat in insert mode, normal in overwrite mode.
void ApplyInsertMode(const MemoEditor& ed);
