// The data-set tools behind `qrkdb`, as library functions so that tests can call them
// in-process: create an empty data set, check one, list it, walk its records, and fill it
// with records. Unlike the engines and the programs, these may use std::string and
// std::vector. Every file goes through the caller's file system; the names given are those
// of the data set (relative to its data directory), and a data set's other files are
// looked for beside its table.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "record/record.h"
#include "storage/file_system.h"
#include "storage/memo_file.h"
#include "storage/record_no.h"
#include "storage/status.h"
#include "storage/table.h"

namespace tools {

// dir/name; an empty dir means the data directory itself (the name alone).
std::string DataSetPath(std::string_view dir, std::string_view name);

// The bytes of an empty table of the application's layout, dated today (what InitDataSet
// writes): the header, a descriptor for each field of storage::QrkFields, 0x0D and one end
// byte (98 bytes).
std::vector<uint8_t> EmptyTableBytes();

// Creates an empty data set in dir, both files and the directory synced: "QRK.DBF" (version 0x83,
// today's date, no records, header length 97, record length 83, byte 29 the code page 437 mark
// 0x01, MODEL C 72 and MEMOFLD M 10, the 0x0D terminator and one end byte) and "QRK.DBT" as
// MemoFile::Create makes it, and the journal "QRK.JNL" (storage/journal.h) empty: made, or, when
// an earlier data set left one there, emptied. Never overwrites a table or memo file: FileExists
// when either file is there, and nothing is created. Any other failure removes what this call
// created. message receives a line for the user on failure.
storage::Status InitDataSet(storage::FileSystem& files, std::string_view dir, std::string& message);

// Reads the files without changing them and appends one line per problem found, naming
// the file or record: leftover files of a cut-off pack (and whether qrk finishes that pack
// at its next start or which file to remove; while qrk would finish it, nothing else is
// checked); a save a power cut left unfinished in the journal (nothing else is checked
// either: qrk's start-up or check --repair finishes it), a journal that is a link or no
// plain file; a file the engines refuse; a header that ends early, lacks the 0x0D after the
// descriptors or gives a header length its descriptors do not end at (other than by bytes
// of 0 after the 0x0D, a padded header the engines open); fields that do not
// fit the application's record (each field that is missing or of another type, length or
// place; the record length); a header count the file cannot hold; bytes of records after
// the counted ones; a next free block below 1, at the limit of the block numbers, or
// before the end of the last memo; a record whose deletion flag is neither ' ' nor '*';
// for live records: MEMOFLD not a block number, a block at or past the next free block, a
// memo without an end byte before the end of the file, a memo longer than the programs
// keep (4095 bytes), two memos that overlap (a memo's extent is its first block through
// the block holding its first end byte). true when no problem was found.
// Each problem goes to report as soon as it is found; records in a row with the same
// fault are one line ("records 5 to 9: ..."), and records of zero bytes are passed over
// where the file has a hole, so a table of any size and count is checked in little memory
// and time.
bool CheckDataSet(storage::FileSystem& files, std::string_view dbf, std::string_view dbt,
                  const std::function<void(std::string)>& report);
// The same, the lines appended to problems.
bool CheckDataSet(storage::FileSystem& files, std::string_view dbf, std::string_view dbt,
                  std::vector<std::string>& problems);

// The reading below (DumpDataSet, ReadMemoOfRecord, WalkRecords) opens both files for
// reading only and shared, and reads each record under its record lock and each memo under
// the memo-file lock, through record/. A table not of the application's layout
// (storage::HasQrkLayout) is NotTable.

// One record of a listing.
struct DumpEntry {
  storage::RecordNo number;
  char flag;           // the deletion flag byte
  std::string model;   // MODEL, trailing blanks dropped
  std::string block;   // MEMOFLD as stored (10 characters)
  int64_t memoLength;  // text bytes before the memo's first end byte; -1 when unreadable
};
// Hands each record to visit in turn, one at a time. Ok, or the first status that
// stopped the listing.
storage::Status DumpDataSet(storage::FileSystem& files, std::string_view dbf, std::string_view dbt,
                            const std::function<void(const DumpEntry&)>& visit);
// The same, the entries appended to entries.
storage::Status DumpDataSet(storage::FileSystem& files, std::string_view dbf, std::string_view dbt,
                            std::vector<DumpEntry>& entries);
// The text of record n's memo (the bytes before its first end byte, however long).
storage::Status ReadMemoOfRecord(storage::FileSystem& files, std::string_view dbf,
                                 std::string_view dbt, storage::RecordNo n, std::string& text);

// A record and its memo as stored, as WalkRecords hands them on.
struct RecordWithMemo {
  record::Record record;
  std::string memo;          // the memo's bytes before its first end byte, however long
  storage::Status memoRead;  // Ok, or why the memo could not be read (memo then empty)
};
// Calls visit with each record in turn, for reading only, until it answers false. Ok, or
// the status of the open or read that stopped the walk.
storage::Status WalkRecords(storage::FileSystem& files, std::string_view dbf, std::string_view dbt,
                            const std::function<bool(const RecordWithMemo&)>& visit);

// Appends one record with its memo as the application does (record::AppendNewRecord): the
// memo text cut to MemoBufferSize - 1 bytes. The new record's number, or the status of the
// step that failed. The files may be shared or not.
storage::Result<storage::RecordNo> AppendRecordWithMemo(storage::Table& table,
                                                        storage::MemoFile& memo,
                                                        std::string_view model,
                                                        std::string_view memoText);

// Generated records for tests and benchmarks: a model naming i, and a memo of about
// bytes bytes of CR LF lines (at most MemoBufferSize - 1) that names i too.
std::string GeneratedModel(int32_t i);
std::string GeneratedMemo(int32_t i, int32_t bytes);
// Appends count generated records (numbers first .. first + count - 1 in their texts) to
// the data set in dir, shared, all or none, as qrkdb fill does (tools/record_appender.h).
// RecordRange when the table has no room for them.
storage::Status FillDataSet(storage::FileSystem& files, std::string_view dir,
                            storage::RecordNo first, storage::RecordNo count, int32_t memoBytes);

}  // namespace tools
