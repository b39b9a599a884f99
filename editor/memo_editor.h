// The memo editor: a full-screen editor for a memo text of a few kilobytes, working in
// place on the caller's buffer inside a rectangular window of the screen.
//
// Buffer layout (positions 1-based, position p is the byte at offset p - 1): the text
// fills positions 1 .. TextEnd - 1 and the end mark 26 stands at TextEnd. Lines are
// separated by CR LF; the last line has none and ends at the end mark, so a text ending
// with CR LF has an empty last line and the empty text (26 alone) is one empty line.
// LineCount is the number of CR LF pairs + 1. Any other byte may stand in a line;
// bytes below 32 are shown as letters in ControlAttribute.
//
// Capacity: a change is made only when the text with it still leaves the end mark and
// two further bytes inside the buffer, so an edited text never grows past
// BufferSize - 3 bytes. A text that was handed in longer than that is kept whole and
// only shrinks until it fits again.
//
// Use: InitMemoEditor once, EditMemo to let the user edit, then GetMemoLine for lines
// 1 .. LineCount to copy the text out. The editor allocates nothing; between calls its
// whole state is in the MemoEditor record, and the buffer is complete and consistent.
#pragma once
#include <array>
#include <cstdint>

#include "console/short_text.h"

// The caller-owned control record. Fields in this order; the editor reads and changes
// them, the caller reads LineCount, Modified and the cursor fields.
struct MemoEditor {
  uint8_t WinLeft;          // left screen column of the window, 1-based
  uint8_t WinTop;           // top screen row of the window
  uint8_t WinRight;         // right screen column
  uint8_t WinBottom;        // bottom screen row
  uint8_t* Buffer;          // the caller's text buffer
  uint16_t BufferSize;      // its size in bytes
  int16_t MaxLines;         // no line break is made while the text has this many lines
  uint16_t TextEnd;         // position of the end mark (text length + 1)
  int16_t LineCount;        // number of lines, at least 1
  int16_t TopLine;          // line shown in the window's top row
  uint16_t TopLinePos;      // buffer position where TopLine starts
  int16_t CurLine;          // line holding the cursor
  uint16_t CurLinePos;      // buffer position where CurLine starts, taken when loaded
  uint8_t CurCol;           // cursor column in the line, 1-based; may lie past its end
  uint8_t ColOffset;        // line columns scrolled out to the left of the window
  int16_t CacheLine;        // line number of the remembered line start
  uint16_t CachePos;        // buffer position where CacheLine starts
  uint8_t TextAttribute;    // screen attribute of the text
  uint8_t ControlAttribute; // attribute of control characters; equal to TextAttribute:
                            // they show as plain screen characters and cannot be typed
  bool InsertMode;          // typing inserts (true) or overwrites (false)
  bool AutoIndent;          // new lines take over the indentation of their origin line
  bool ReadOnly;            // set by EditMemo from its argument; blocks changing commands
  bool WordWrap;            // typing past the wrap margin moves the last word down
  bool Modified;            // the text was changed since InitMemoEditor/InitMemoText
  uint8_t TabSize;          // distance between tab stops
  uint8_t WrapMargin;       // column after which wrapping and reformatting break lines
  uint16_t HelpIndex;       // handed to the help hook
};

// Command numbers: what the key table and the command string hold.
constexpr uint8_t CmdNone = 0;
constexpr uint8_t CmdChar = 1;           // puts the character into the line
constexpr uint8_t CmdLiteral = 2;        // puts the next key's character in, controls too
constexpr uint8_t CmdNewLine = 3;        // breaks the line (insert) or goes to the next one
constexpr uint8_t CmdExit = 4;           // ends editing
constexpr uint8_t CmdRestoreLine = 5;    // undoes the changes to the current line
constexpr uint8_t CmdLineStart = 6;      // cursor to column 1
constexpr uint8_t CmdLineEnd = 7;        // cursor after the last character
constexpr uint8_t CmdLeft = 8;
constexpr uint8_t CmdRight = 9;
constexpr uint8_t CmdUp = 10;
constexpr uint8_t CmdDown = 11;
constexpr uint8_t CmdScrollDown = 12;    // the text moves down one row in the window
constexpr uint8_t CmdScrollUp = 13;      // the text moves up one row in the window
constexpr uint8_t CmdPageUp = 14;
constexpr uint8_t CmdPageDown = 15;
constexpr uint8_t CmdWindowTop = 16;     // cursor to the window's top row
constexpr uint8_t CmdWindowBottom = 17;  // cursor to the window's bottom row
constexpr uint8_t CmdTextTop = 18;
constexpr uint8_t CmdTextBottom = 19;
constexpr uint8_t CmdWordLeft = 20;
constexpr uint8_t CmdWordRight = 21;
constexpr uint8_t CmdBackspace = 22;     // deletes left of the cursor, or joins upwards
constexpr uint8_t CmdDeleteChar = 23;    // deletes under the cursor, or joins the next line
constexpr uint8_t CmdDeleteToEnd = 24;
constexpr uint8_t CmdDeleteLine = 25;
constexpr uint8_t CmdDeleteWord = 26;
constexpr uint8_t CmdTab = 27;
constexpr uint8_t CmdToggleInsert = 28;
constexpr uint8_t CmdToggleIndent = 29;
constexpr uint8_t CmdToggleWrap = 30;
constexpr uint8_t CmdReformat = 31;      // reformats the paragraph from the cursor line
constexpr uint8_t CmdReformatAll = 32;   // reformats the whole text
constexpr uint8_t CmdHelp = 33;          // calls MemoHelpHook
constexpr uint8_t CmdUserExitFirst = 35; // 35 .. 54 end editing like CmdExit and are
constexpr uint8_t CmdUserExitLast = 54;  // returned as themselves; 34, 55 .. 255 do nothing

// Codes given to MemoErrorHook.
constexpr uint16_t MemoErrorNoRoom = 1;      // no room in the buffer for the change
constexpr uint16_t MemoErrorLineBroken = 2;  // an over-long line was broken when loaded
constexpr uint16_t MemoErrorLineLimit = 3;   // MaxLines reached; no line break was made
constexpr uint16_t MemoErrorTooManyLines = 4;// the text has more lines than MaxLines

// The help hook's kind value for a call from the editor.
constexpr uint8_t MemoHelpKind = 6;

using MemoKeyReaderFn = uint16_t (*)();
using MemoHelpHookFn = void (*)(uint8_t kind, MemoEditor& ed, uint16_t helpIndex);
using MemoStatusHookFn = void (*)(MemoEditor& ed);
using MemoErrorHookFn = void (*)(MemoEditor& ed, uint16_t code);

// Unit-wide settings, one set for every MemoEditor record.
extern uint8_t MaxLineLength;       // longest line typing makes (80); 1 .. 254
extern bool IndentEndsParagraph;    // reformatting also ends a paragraph before an
                                    // indented line (false)
extern bool DeleteJoinsLines;       // Del at or past a line's end joins the next (true)
extern bool FoldControlKeys;        // later keys of a sequence may be letters (true)
extern MemoKeyReaderFn MemoKeyReader;   // the key source (KitReadKeyWord)
extern MemoHelpHookFn MemoHelpHook;     // optional; none installed
extern MemoStatusHookFn MemoStatusHook; // optional, called before each command is read
extern MemoErrorHookFn MemoErrorHook;   // optional, told of refused or forced changes
extern std::array<bool, 256> ReadOnlyBlocked; // commands ignored while ReadOnly is set:
                                              // 1, 2, 3, 5 and 22 to 32

// Fills the record and takes the text with InitMemoText. The window must lie on the
// screen (1 <= left <= right <= 80, 1 <= top <= bottom <= 25); tabSize should be at least
// 1 (a tab does nothing otherwise). wrapMargin 0 means the window width, and a margin
// above MaxLineLength is lowered to it; maxLines 0 or below means 32767.
// 3 <= bufferSize <= 65534.
void InitMemoEditor(MemoEditor& ed, uint8_t winLeft, uint8_t winTop, uint8_t winRight,
                    uint8_t winBottom, uint8_t textAttribute, uint8_t controlAttribute,
                    bool insertMode, bool autoIndent, bool wordWrap, uint8_t tabSize,
                    uint16_t helpIndex, uint8_t wrapMargin, int16_t maxLines,
                    uint16_t bufferSize, uint8_t* buffer);

// Takes a new text into an initialised record: the text is the bytes before the first 26
// in the buffer's bufferSize bytes; with no 26, or 26 first, it is the empty text and 26
// is written at position 1. Cursor to line 1, column 1, top line 1; Modified := false.
void InitMemoText(MemoEditor& ed, uint16_t bufferSize, uint8_t* buffer);

// Lets the user edit until an exit command (Esc, Ctrl-Break, or 35 .. 54 from the
// command string) and returns that command. readOnly blocks the changing commands.
// commands: bytes run one per turn before keys are read, ended by 0 (nullptr: none);
// a byte 1 starts or ends a literal run of characters typed as they stand. On return the
// buffer holds the whole text, the window shows it, and the screen cursor is back where
// and as it was.
uint8_t EditMemo(MemoEditor& ed, bool readOnly, const uint8_t* commands);

// line := line n without its CR LF, at most 255 bytes; empty when n is not a line.
void GetMemoLine(MemoEditor& ed, ShortText& line, int16_t n);

// Buffer position where line n starts, 1 <= n <= LineCount. Moves the remembered line
// start (CacheLine, CachePos) to n, so lookups in order cost one line's scan each.
uint16_t LineStart(MemoEditor& ed, int16_t n);
// Bytes of line n without its CR LF; 0 when n > LineCount.
uint16_t LineLength(MemoEditor& ed, int16_t n);
// Blanks before the first other character; 0 for an empty or all-blank text.
int LeadingBlanks(const ShortText& text);
