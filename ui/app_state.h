// The process-wide state of the application: the two text attributes, the menu choice,
// the one memo buffer, the data file names and handles, and the key variables that the
// shell, the line field and the record functions share. One instance each, set up by
// StartUp (app/start_up.h) and alive until the process ends.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "console/short_text.h"
#include "storage/data_set_files.h"
#include "storage/memo_file.h"
#include "storage/table.h"

// An 8-bit key code: an ordinary key gives its character code, an extended key its scan
// code + 128 (modulo 256).
using KeyCode = uint8_t;

constexpr KeyCode KeyCodeBackspace = 8;
constexpr KeyCode KeyCodeTab = 9;
constexpr KeyCode KeyCodeEnter = 13;
constexpr KeyCode KeyCodeEsc = 27;
constexpr KeyCode KeyCodeLeft = 203;
constexpr KeyCode KeyCodeRight = 205;
constexpr KeyCode KeyCodeIns = 210;
constexpr KeyCode KeyCodeDel = 211;

// Attributes in colour video mode 3, and on every other mode.
constexpr uint8_t ColourNormalAttr = 0x17;
constexpr uint8_t ColourHighlightAttr = 0x71;
constexpr uint8_t MonoNormalAttr = 0x07;
constexpr uint8_t MonoHighlightAttr = 0x70;

// Size of the memo buffer; every memo transfer is bounded by it.
constexpr int MemoBufferSize = static_cast<int>(storage::MemoBufferSize);

extern uint8_t NormalAttr;     // ordinary text
extern uint8_t HighlightAttr;  // title, menu key labels, find hits
extern KeyCode MenuChoice;     // the key accepted by the last main-menu wait
extern uint8_t* MemoBuffer;    // MemoBufferSize bytes, allocated once by StartUp
extern ShortText TableFileName;  // "QRK.DBF"; the name every error panel shows
extern ShortText MemoFileName;   // "QRK.DBT"
extern std::optional<storage::Table> Table;   // the open table, empty before the open
extern std::optional<storage::MemoFile> Memo; // the open memo file, empty before the open
extern KeyCode CurrentKey;     // the key of the last wait of the shell or a function
extern bool InputAborted;      // the last LineField ended with ESC
extern KeyCode PauseKey;       // the key last read by the find walk and print paging

// The memo buffer as the memo transfers take it.
inline std::span<uint8_t> MemoBufferBytes() { return {MemoBuffer, storage::MemoBufferSize}; }

// Test switch: when set, the memo buffer allocation of StartUp fails as if the heap had
// no 4096-byte block left, so the low-memory stop can be shown. Only tests set it.
extern bool MemoBufferAllocFails;
