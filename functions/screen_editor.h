// The memo editor as the enter and edit functions use it: the editor on a buffer of its
// own, loaded from and copied back into the memo buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "editor/memo_editor.h"
#include "functions/session.h"

namespace functions {

// Copies memo up to its text's end into editor from its first byte, ended by 26: the
// bytes copied. The text ends at the first 26 or 0 (a 0 would end the text for the memo
// file's writer, so the editor must not show more); a memo without either ends at its
// last byte, which becomes the 26. editor is at least as long as memo.
std::size_t LoadEditorBuffer(std::span<const uint8_t> memo, std::span<uint8_t> editor);

// The editor's settings in the enter and edit functions: the window 1,9 to 78,22 with the
// normal attribute for the text and the highlight one for control characters, insert,
// auto-indent and word wrap on, tab 8, margin 76, at most 100 lines, the session's key
// source, and the warning tone.
editor::EditorSettings MemoEditorSettings(const Session& session);

// Lets the user type or change the memo in the memo editor and puts the result into the
// memo buffer. Row 7 becomes the editor's heading line; newMemo starts on an empty text,
// otherwise on the text now in the memo buffer. Afterwards the memo buffer holds every
// line of the editor, whole, ended by CR LF and then 26, but not the editor's empty last
// line (the one after the last CR LF); an empty text gives the one empty line 13, 10, 26.
// A text from the memo buffer that the user did not change is left there as it was, byte
// for byte.
void ScreenEditorInput(Session& session, bool newMemo);

}  // namespace functions
