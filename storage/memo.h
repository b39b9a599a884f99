// The dBASE III memo engine: 512-byte blocks, block 0 holding the next free block, each
// memo its text and one 0x1A from the start of a block.
//
// A memo of text length L occupies (L + 1) div 512 + 1 blocks from its first block; the
// next appended memo starts right after them. Blocks are never reused: a memo rewritten
// shorter leaves its old tail behind its new 0x1A, and a memo rewritten longer than its
// blocks goes to a new place (the caller then stores the new block number).
//
// Block numbers are held in 64 bits, so a 10-digit block text never overflows an offset.
// A block text that is not a plain number (515), names block 0 (515: that is the header),
// or names a block at or past the end of the file (100) reads and writes nothing.
//
// The callers hold the memo-file lock (locks.h) around every read, append and rewrite.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "storage/dos_file.h"
#include "storage/engine_status.h"

constexpr int MemoBlockSize = 512;
constexpr int BlockTextLength = 10;
constexpr uint8_t MemoEndByte = 0x1A;

// Bounds every memo transfer, the end byte included; 4096 in the programs.
extern int32_t MemoLimit;

struct MemoHandle {
  DosFile file;            // the memo file
  int16_t status;          // 519 until the open succeeded, 505 while open, 0 afterwards
  int32_t nextFreeBlock;   // this handle's copy of header bytes 0-3
  bool lockHeld;           // this handle holds the memo-file lock
  uint8_t openMode;        // 1, 32 or 64 for OpenMode 0, 1, 2
};

// A block-number text: the block as decimal digits right-aligned in 10 with blanks.
using BlockText = std::array<char, BlockTextLength>;
inline std::string_view BlockTextView(const BlockText& b) { return {b.data(), b.size()}; }
// block >= 0.
BlockText MakeBlockText(int32_t block);
// The block named by a block-number text (at most 10 characters; blanks before the digits
// are skipped); false for a text that is not a plain decimal number (empty, blanks only, a
// sign, letters, blanks after the digits) or longer than 10 characters.
bool ParseBlockText(std::string_view text, int64_t& block);

// ---- Files and block 0 (memo_file.cpp, memo_create.cpp) ----

// Creates an empty memo file of 513 bytes (next free block 1), replacing any file.
// 514 no heap; DOS codes of the create and the write.
EngineStatus CreateMemoFile(std::string_view name);
// Opens an existing memo file for reading and writing; handle is nullptr on any status
// other than 0 (and no file stays open). 12 openMode outside 0..2; 514 no heap; DOS codes
// of the open (2 missing); 100 a file shorter than 512 bytes.
EngineStatus OpenMemoFile(std::string_view name, int openMode, MemoHandle*& handle);
// As OpenMemoFile with openMode 0, but for reading only (qrkdb check).
EngineStatus OpenMemoFileReadOnly(std::string_view name, MemoHandle*& handle);
// Closes the file and always releases the handle (nullptr afterwards). 519 for nullptr.
EngineStatus CloseMemoFile(MemoHandle*& handle);
// nextFreeBlock := block 0 bytes 0-3 as the file has them. 514 no heap; the read's status.
EngineStatus ReadMemoHeader(MemoHandle& memo);
// Writes block 0 from nextFreeBlock (bytes 4-511 zero). 514 no heap; the write's status.
EngineStatus WriteMemoHeader(MemoHandle& memo);

// ---- Memo texts (memo_read.cpp, memo_write.cpp) ----

// Reads up to MemoLimit bytes from the memo's first block into buffer (at least MemoLimit
// bytes); reaching the end of the file is no error and the bytes beyond those read keep
// their contents. 514 MemoLimit below 3; 519 handle not open; 515 block text not a block
// number (or block 0); 100 block at or past the end of the file (buffer untouched); the
// read's status.
EngineStatus ReadMemoText(MemoHandle& memo, uint8_t* buffer, std::string_view blockText);
// Where the memo from firstBlock ends: length := its text bytes before the first 0x1A,
// ended := a 0x1A was found. Scans at most limit bytes (length is then limit and ended
// false when none was found in them) and stops at the end of the file. 514 no heap;
// 519 handle not open; 515 block 0 or negative; 100 block at or past the end of the file.
EngineStatus FindMemoEnd(MemoHandle& memo, int64_t firstBlock, int64_t limit, int64_t& length,
                         bool& ended);
// Terminates the buffer's text in place (the text ends at the first 0 or 0x1A, cut to
// MemoLimit - 1 bytes; one 0x1A follows it) and writes text and 0x1A at the next free
// block as block 0 holds it now; block receives the new memo's block-number text and
// block 0 the advanced next free block. 514 MemoLimit below 3 or no heap; 519 handle not
// open; 501 block 0 names no usable free block (below 1); DOS codes of the reads and
// writes (after a failed text write nothing changed; after a failed block 0 write the
// next append reuses the same blocks).
EngineStatus AppendMemoText(MemoHandle& memo, uint8_t* buffer, BlockText& block);
// Terminates the buffer's text in place and writes it over the memo at blockText when it
// fits the blocks that memo occupies in the file (from its first block through the block
// holding its first 0x1A, and not into the next free block); otherwise stores it as a new
// memo as AppendMemoText does. newBlock receives where the text now is (blockText itself
// when it was rewritten in place); the caller then writes the record with it.
// 514, 519, 515, 100 (block at or past the end of the file: nothing written) as above;
// the statuses of AppendMemoText when the text moved.
EngineStatus RewriteMemoText(MemoHandle& memo, uint8_t* buffer, std::string_view blockText,
                             BlockText& newBlock);
