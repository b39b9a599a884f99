// The dBASE III memo engine: 512-byte blocks, block 0 holding the next free block, each
// memo its text and one 0x1A from the start of a block.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "table/dos_file.h"
#include "table/engine_status.h"

constexpr int MemoBlockSize = 512;
constexpr int BlockTextLength = 10;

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
BlockText MakeBlockText(int32_t block);
// The block named by a block-number text; false for a text that is not a plain decimal
// number (empty, blanks only, a sign, letters, blanks after the digits) or too large.
bool ParseBlockText(std::string_view text, int64_t& block);

// Creates an empty memo file of 513 bytes (next free block 1), replacing any file.
EngineStatus CreateMemoFile(std::string_view name);
// Opens an existing memo file; handle is nullptr on any status other than 0.
EngineStatus OpenMemoFile(std::string_view name, int openMode, MemoHandle*& handle);
// Closes the file and always releases the handle.
EngineStatus CloseMemoFile(MemoHandle*& handle);
// nextFreeBlock := block 0 bytes 0-3 as the file has them.
EngineStatus ReadMemoHeader(MemoHandle& memo);
// Writes block 0 from nextFreeBlock.
EngineStatus WriteMemoHeader(MemoHandle& memo);

// Reads up to MemoLimit bytes from the memo's first block into buffer.
EngineStatus ReadMemoText(MemoHandle& memo, uint8_t* buffer, std::string_view blockText);
// Terminates the buffer's text in place and writes it at the next free block; block
// receives the new memo's block-number text.
EngineStatus AppendMemoText(MemoHandle& memo, uint8_t* buffer, BlockText& block);
// Terminates the buffer's text in place and writes it over the memo at blockText when it
// fits the blocks that memo occupies; otherwise stores it as a new memo. newBlock
// receives where the text now is (blockText itself when it was rewritten in place).
EngineStatus RewriteMemoText(MemoHandle& memo, uint8_t* buffer, std::string_view blockText,
                             BlockText& newBlock);
