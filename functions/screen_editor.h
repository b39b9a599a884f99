// The memo editor as the enter and edit functions use it: the editor on a buffer of its
// own, loaded from and copied back into the memo buffer.
#pragma once
#include <array>
#include <cstdint>

#include "editor/memo_editor.h"
#include "ui/app_state.h"

// The text buffer lent to the memo editor while ScreenEditorInput runs (the editor's
// layout: lines separated by CR LF, the text ended by 26), and its control record.
extern std::array<uint8_t, MemoBufferSize> EditorBuffer;
extern MemoEditor MemoEdit;
// Where the memo editor takes its keys from: the kit's keystrokes. A test sets another
// source to let a second station work while the first sits in the editor.
extern KeySource EditorKeys;

// Copies MemoBuffer from MemoCursor up to its end into EditorBuffer from its first byte,
// ended by 26; MemoCursor advances over the copied bytes (not over the end). The text
// ends at the first 26 or 0 (a 0 would end the text for the memo file's writer, so the
// editor must not show more); a buffer without either ends at its last byte, which
// becomes the 26. Never reads or writes past the 4096 bytes.
void LoadEditorBuffer();

// Lets the user type or change the memo in the memo editor and puts the result into
// MemoBuffer. Row 7 becomes the editor's heading line; newMemo starts on an empty text,
// otherwise on the text now in MemoBuffer. The editor runs in the window 1,9 to 78,22
// with NormalAttr text, HighlightAttr controls, insert, auto-indent and word wrap on, tab
// 8, margin 76, at most 100 lines, 4096 bytes. Afterwards MemoBuffer holds every line of
// the editor ended by CR LF and then 26, but not the editor's empty last line (the one
// after the last CR LF); an empty text gives the one empty line 13, 10, 26. MemoCursor
// and MemoByteCount end behind the text.
void ScreenEditorInput(bool newMemo);
