// The bytes of the dBASE III format that both engines and their callers share.
//
// A table: a 32-byte header (version, date, record count at bytes 4-7, header length at
// 8-9, record length at 10-11, code page at 29), 32-byte field descriptors up to a 0x0D
// byte, then the records from the header length on, each a deletion flag (' ' live, '*'
// marked) and the fields in descriptor order, and an end byte after the last record.
// A memo file: 512-byte blocks; block 0 holds the next free block in bytes 0-3, each memo
// its text and an end byte from the start of a block.
#pragma once
#include <cstddef>
#include <cstdint>

namespace storage {

// Ends a table file, and every memo text.
constexpr uint8_t EndByte = 0x1A;

constexpr int TableHeaderSize = 32;
constexpr int FieldDescriptorSize = 32;
constexpr std::size_t FieldNameLength = 10;
constexpr uint8_t DescriptorEnd = 0x0D;
constexpr int CountOffset = 4;          // header bytes 4-7: the record count
constexpr int HeaderLengthOffset = 8;   // bytes 8-9
constexpr int RecordLengthOffset = 10;  // bytes 10-11
// Byte 29 names the code page of the texts; 0x01 is code page 437. The engines keep the
// byte as they find it (the pack copies the header as it is).
constexpr int CodePageOffset = 29;
constexpr uint8_t CodePage437 = 0x01;

// The version byte names dBASE III when its low seven bits are 3 (the high bit says that
// a memo file belongs to the table).
constexpr uint8_t VersionMask = 0x7F;
constexpr uint8_t DbaseThree = 3;
constexpr bool IsDbaseThree(uint8_t version) { return (version & VersionMask) == DbaseThree; }

// The deletion flags a record starts with.
constexpr uint8_t LiveFlag = ' ';
constexpr uint8_t MarkedFlag = '*';
// A record's deletion state as the functions test it: 0 live, 1 marked, -1 any other flag.
constexpr int16_t DeletionOf(uint8_t flag) {
  return static_cast<int16_t>(flag == LiveFlag ? 0 : flag == MarkedFlag ? 1 : -1);
}

constexpr int MemoBlockSize = 512;
constexpr uint64_t MemoBlockOffset(int64_t block) {
  return static_cast<uint64_t>(block) * static_cast<uint64_t>(MemoBlockSize);
}

}  // namespace storage
