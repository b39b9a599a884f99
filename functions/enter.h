// The enter function's memo import (EnterFunction itself is in functions/user_functions.h).
#pragma once
#include <cstdint>
#include <span>

#include "storage/file_system.h"

// Asks for a file name at row 8 ("NAME OF FILE: ", the field of 26 from column 15) until a
// file opens, then fills memo with its lines, each ended by CR LF, and 26. A name that is
// not there shows "FILE NOT FOUND" for 1500 ms and the prompt again. The lines are read up
// to CR LF, LF or a lone CR; a Ctrl-Z (26) ends the file; zero bytes are dropped; a line
// keeps its first 255 characters. Lines 1 to 22 are echoed from row 9, and after the 22nd
// comes the notice "More to imported file detected, showing first 22 lines only." and an
// empty line. The import stops once the text + 256 bytes would pass the memo's size (the
// rest of the file is dropped); a last line that would not fit with its CR LF and the end
// byte is cut. An empty file gives the memo 13, 10, 26.
//
// true when memo was filled. false when the user left the name prompt (ESC, or an empty
// name), memo unchanged; false too for a name that is there but cannot be opened for
// reading (a directory, a device, a FIFO, a file without read permission) and after a read error,
// either shown in the error panel (bell, " ERROR WITH FILE ", the file's name, "."; " Error
// #" and the status; "Import File Not Read !") with a 2000 ms pause, memo then holding a
// partial text.
[[nodiscard]] bool ImportMemoFile(storage::FileSystem& files, std::span<uint8_t> memo);
