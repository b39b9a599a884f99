// The dBASE III table engine: the table file, its in-memory handle, the field
// descriptors and the hashed name index, and record and field access.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "table/dos_file.h"
#include "table/engine_status.h"

constexpr int FieldIndexCells = 167;   // 0..126 buckets, 127..166 overflow cells
constexpr int FieldIndexBuckets = 127;
constexpr int MaxFields = 127;
constexpr uint8_t LockFlagHeader = 2;
constexpr uint8_t LockFlagRecord = 4;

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

// Opens an existing table. On 0, handle is a new open handle owned by the caller; on any
// other status no handle exists and handle is nullptr. 501 for a file that is not a
// dBASE III table or whose layout cannot be used. In the shared modes the header is
// read under the header lock.
EngineStatus OpenTable(std::string_view name, int openMode, TableHandle*& handle);
// Closes and releases the handle (nullptr afterwards). Writes the header back when a
// record was written. A failed positioning or header write leaves the handle open.
EngineStatus CloseTable(TableHandle*& handle);
// Writes the 32 header bytes at offset 0.
EngineStatus WriteTableHeader(TableHandle& table);
// Looks a field up by name (any letter case, cut to 10). 515 when there is none.
EngineStatus FindField(const TableHandle& table, std::string_view name, FieldInfo& info);

// The field's bytes inside record (all of them, trailing blanks included). 515 and text
// untouched when there is no such field.
EngineStatus GetField(const TableHandle& table, std::string_view name, const uint8_t* record,
                      char& type, std::string_view& text);
// Fills the field with blanks, then copies the first min(len, field length) bytes.
EngineStatus PutField(const TableHandle& table, std::string_view name, uint8_t* record,
                      std::string_view value, char& type);

// Reads record n into buffer (record length bytes, zero-filled first); deleted is 0 for
// ' ', 1 for '*', -1 otherwise. 502 outside 1..recordCount.
EngineStatus ReadRecord(TableHandle& table, RecordNumber n, uint8_t* buffer, int16_t& deleted);
// Writes record n (1..recordCount + 1) from buffer.
EngineStatus WriteRecord(TableHandle& table, RecordNumber n, const uint8_t* buffer);
// Appends buffer as a new last record; the new record's number is recordCount afterwards.
EngineStatus AppendRecord(TableHandle& table, const uint8_t* buffer);
// Sets the deletion mark of record n.
EngineStatus MarkDeleted(TableHandle& table, RecordNumber n);
// Takes record n out of the file; later records move down by one.
EngineStatus RemoveRecord(TableHandle& table, RecordNumber n);
