// The enter function's memo import (EnterFunction itself is in functions/user_functions.h).
#pragma once
#include <cstdint>
#include <span>

#include "editor/memo_editor.h"
#include "storage/file_system.h"

namespace functions {

// Asks for a file name at row 8 ("NAME OF FILE: ", a field from column 15 to the end of
// the row; a relative name is taken from the current directory) until a file opens, then
// fills memo with its lines, each ended by CR LF, and 26. A name that is not there shows
// "FILE NOT FOUND" for 1500 ms and the prompt again. The lines are read up to CR LF, LF or
// a lone CR; a Ctrl-Z (26) ends the file; zero bytes are dropped. A file that is valid
// UTF-8 with a character past ASCII is converted to code page 437 (a character code page
// 437 lacks becomes '?', and the warning tone sounds once at the end; a byte order mark
// at its start is left out); any other file is taken byte for byte. A line longer than
// the editor's maxLineLength is broken as word wrap at its margin would break it: after
// the last blank within the margin, or at the margin; no byte is lost at a break. Lines
// 1 to 22 are echoed from row 9, and after the 22nd comes the notice "More to imported
// file detected, showing first 22 lines only." and an empty line. Lines go in while they
// fit with their CR LF and the end byte; the line that does not is cut to the room left,
// and the rest of the file is dropped: "The description is full: the last N bytes of the
// file were left out." and an empty line follow the echo, and the warning tone sounds
// (once, also when a character became '?'). An empty file gives the memo 13, 10, 26.
//
// true when memo was filled. false when the user left the name prompt (ESC, or an empty
// name), memo unchanged; false too for a name that is there but cannot be opened for
// reading (a directory, a device, a FIFO, a file without read permission) and after a read
// error, either shown in the error panel (bell, " ERROR WITH FILE ", the file's name, ".";
// " Error #" and the status; "Import File Not Read !") with a 2000 ms pause, memo then
// holding a partial text.
[[nodiscard]] bool ImportMemoFile(console::Screen& screen, storage::FileSystem& files,
                                  std::span<uint8_t> memo, const editor::EditorSettings& editor);

}  // namespace functions
