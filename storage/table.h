// The dBASE III table engine: the table file, its in-memory handle, the field
// descriptors and the hashed name index, and record and field access.
//
// File layout (little-endian): a 32-byte header (version, date, record count at bytes
// 4-7, header length at 8-9, record length at 10-11), 32-byte field descriptors up to a
// 0x0D byte, then the records from the header length on, each a deletion flag (' ' live,
// '*' marked) and the fields in descriptor order. Record n starts at
// header length + (n - 1) * record length.
//
// Invariants of an open handle (status 505):
//   1. recordCount equals header bytes 4-7.
//   2. 32 + 32 * fieldCount + 1 <= header length, 1 <= fieldCount <= 127, and
//      1 + sum of field lengths <= record length; every field lies inside a record.
//   3. fieldIndex holds every field once, and its overflow chains stay in cells 127..166.
//
// Several stations: appends, removals and the header write-back of CloseTable re-read the
// record count under the header lock (bytes 4-7) and keep that lock until the new count is
// written, so two stations appending in turn never write over each other's records.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "storage/dos_file.h"
#include "storage/engine_status.h"

constexpr int FieldIndexCells = 167;   // 0..126 buckets, 127..166 overflow cells
constexpr int FieldIndexBuckets = 127;
constexpr int MaxFields = 127;
constexpr int MaxOverflowCells = FieldIndexCells - FieldIndexBuckets;  // 40
constexpr int TableHeaderSize = 32;
constexpr int FieldDescriptorSize = 32;
constexpr int FieldNameLength = 10;
constexpr uint8_t LockFlagHeader = 2;
constexpr uint8_t LockFlagRecord = 4;
constexpr uint8_t OpenModeFlagUnshared = 1;
constexpr uint8_t OpenModeFlagShared = 32;
constexpr uint8_t OpenModeFlagShared2 = 64;

struct FieldDescriptor {
  std::array<char, 11> name;  // at most 10 characters, zero-terminated
  char type;                  // 'C', 'N', 'M', ...
  uint8_t length;             // field length in bytes
  uint8_t decimals;           // decimal count for 'N', else 0
};

struct TableHandle {
  int16_t status;             // 505 while open, 0 once closed or after a failed open
  DosFile file;               // the table file
  int32_t recordCount;        // records as this handle knows them = header bytes 4-7
  RecordNumber lastRecord;    // record last read or written, 0 after open
  RecordNumber lockedRecord;  // first record of the held record lock, 0 when none
  int32_t lockedCount;        // records that lock covers
  uint8_t lockFlags;          // LockFlagHeader, LockFlagRecord
  uint8_t openMode;           // 1, 32 or 64 for OpenMode 0, 1, 2
  std::array<uint16_t, FieldIndexCells> fieldIndex;  // the name index
  uint8_t hashMethod;         // 1..8
  FieldDescriptor* fields;    // fieldCount descriptors, owned by the handle
  uint16_t* fieldOffsets;     // fieldCount offsets inside a record (field 1 at 1)
  uint8_t fieldCount;         // number of fields
  bool headerDirty;           // a record was written through this handle
  std::array<uint8_t, 32> header;  // copy of the file's header
};

// What FindField reports of a field.
struct FieldInfo {
  char type;
  uint16_t length;
  uint16_t decimals;
  uint16_t offset;   // position inside a record
  uint16_t number;   // 1-based field number, 0 when not found
};

// Header length and record length of an open table, from its header copy.
uint16_t TableHeaderLength(const TableHandle& table);
uint16_t TableRecordLength(const TableHandle& table);

// ---- Opening and closing (table_open.cpp) ----

// Opens an existing table for reading and writing. On 0, handle is a new open handle owned
// by the caller; on any other status no handle exists, no file stays open and handle is
// nullptr. openMode 0 unshared (locks answer -1), 1 or 2 shared: the header is then read
// under the header lock (waiting for it).
// Statuses: 12 openMode outside 0..2; 514 no heap; DOS codes of the open (2 missing file);
// 100 file shorter than the header; 501 version byte not dBASE III ((v & 0x7F) != 3), or a
// layout the engine cannot use (negative record count; no fields or more than 127; best
// hash method needing more than 40 overflow cells; header length shorter than
// 32 + 32 * fields + 1; record length shorter than 1 + the sum of the field lengths).
EngineStatus OpenTable(std::string_view name, int openMode, TableHandle*& handle);
// As OpenTable with openMode 0, but the file is opened for reading only: for programs
// that must not change the files (qrkdb check). Every write through it fails (DOS 6).
EngineStatus OpenTableReadOnly(std::string_view name, TableHandle*& handle);
// Closes and releases the handle (nullptr afterwards). When a record was written through
// it, the header is written back first with the record count as the file has it now
// (re-read under the header lock), never a stale one. A failed re-read or header write is
// returned and leaves the handle open, so the caller may try again; otherwise the status
// of the close itself is returned after the handle was released. 506 when not open.
EngineStatus CloseTable(TableHandle*& handle);
// Writes the 32 header bytes of the handle's copy at offset 0. 506 when not open. The
// caller keeps the copy current (AppendRecord and RemoveRecord do, under the header lock).
EngineStatus WriteTableHeader(TableHandle& table);
// recordCount and header bytes 4-7 := the record count the file holds now, read under the
// header lock in the shared modes (taken and released here unless this handle holds it).
// 506 when not open; the read's status (100 short); 501 for a negative count (nothing
// changed). Lets a station see the records other stations appended or removed.
EngineStatus RefreshRecordCount(TableHandle& table);

// ---- Field lookup (field_index.cpp) ----

// Looks a field up by name (letters a-z upper-cased, cut to 10). 515 when there is none:
// info.number is then 0 and the other members are untouched.
EngineStatus FindField(const TableHandle& table, std::string_view name, FieldInfo& info);
// The bucket remainder of a name under hash method 1..8: the sum of the method, remainder
// 127 with the sign of the sum (-126..126). The name is cut to 10 characters.
int16_t FieldNameHash(int method, std::string_view name);

// ---- Record and field access: reading (record_read.cpp) ----

// The field's bytes inside record (all of them, trailing blanks included). 515 and text
// untouched when there is no such field. type receives the field's type letter.
EngineStatus GetField(const TableHandle& table, std::string_view name, const uint8_t* record,
                      char& type, std::string_view& text);
// Reads record n into buffer (record length bytes, zero-filled first); deleted is 0 for
// ' ', 1 for '*', -1 otherwise. 506 when not open (buffer and deleted untouched); 502 when
// n is not a whole number in 1..recordCount (buffer zeros, deleted -1); the read's status
// (100 when the file ends inside the record). Sets lastRecord when the read is made.
EngineStatus ReadRecord(TableHandle& table, RecordNumber n, uint8_t* buffer, int16_t& deleted);

// ---- Record and field access: writing (record_write.cpp) ----

// Fills the field with blanks, then copies the first min(len, field length) bytes. 515 and
// record untouched when there is no such field. type receives the field's type letter.
EngineStatus PutField(const TableHandle& table, std::string_view name, uint8_t* record,
                      std::string_view value, char& type);
// Writes record n from buffer; n a whole number in 1..recordCount + 1 (recordCount + 1
// writes just past the last record and counts nothing), else 502. 506 when not open.
// Sets lastRecord and headerDirty when the write is made, also when it fails.
EngineStatus WriteRecord(TableHandle& table, RecordNumber n, const uint8_t* buffer);
// Appends buffer as a new last record: under the header lock (shared modes), re-reads the
// count, writes the record after the last one, five 0x1A bytes after it and the header
// with the count raised by 1. The new record's number is recordCount afterwards. On any
// failure the count in the file and in the handle stay as they were. 506 when not open.
EngineStatus AppendRecord(TableHandle& table, const uint8_t* buffer);
// Sets the deletion mark of record n ('*'). 514 no heap; 502 as ReadRecord (the record
// is unchanged); the read's or write's status.
EngineStatus MarkDeleted(TableHandle& table, RecordNumber n);
// Takes record n out of the file for good: under the header lock (shared modes), re-reads
// the count; 526 unless n is a whole number in 1..count; 514 no heap; moves every later
// record down by one, writes one 0x1A after the new last record and cuts the file there
// (nothing is moved or cut when n is the last record); lowers the count and writes the
// header. A failed move ends the removal with its status: the records moved so far stay
// moved and the count is unchanged. 506 when not open.
EngineStatus RemoveRecord(TableHandle& table, RecordNumber n);
