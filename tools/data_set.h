// The data-set tools behind `qrkdb`, as library functions so that tests can call them
// in-process: create an empty data set, check one, list it, and fill it with records.
// Unlike the engines and the programs, these may use std::string and std::vector. Every
// file goes through the caller's file system.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_system.h"
#include "storage/memo_file.h"
#include "storage/record_no.h"
#include "storage/status.h"
#include "storage/table.h"

// dir/name; an empty dir means the current directory (the name alone).
std::string DataSetPath(std::string_view dir, std::string_view name);

// Creates an empty data set in dir: "QRK.DBF" (version 0x83, today's date, no records,
// header length 97, record length 83, MODEL C 72 and MEMOFLD M 10, the 0x0D terminator
// and one end byte) and "QRK.DBT" as MemoFile::Create makes it. Never overwrites:
// FileExists when either file is there, and nothing is created. Any other failure
// removes what this call created. message receives a line for the user on failure.
storage::Status InitDataSet(storage::FileSystem& files, std::string_view dir, std::string& message);

// Reads both files without changing them and appends one line per problem found: a file
// the engines refuse, fields that do not fit the application's record image, a header
// count the file size cannot hold, a record whose deletion flag is neither ' ' nor '*';
// for live records: MEMOFLD not a block number, a block at or past the next free block,
// a memo without an end byte before the end of the file, two memos that overlap (a memo's
// extent is its first block through the block holding its first end byte); a next free
// block below 1 or before the end of the last memo. true when no problem was found.
bool CheckDataSet(storage::FileSystem& files, std::string_view dbf, std::string_view dbt,
                  std::vector<std::string>& problems);

// One record of a listing.
struct DumpEntry {
  storage::RecordNo number;
  char flag;           // the deletion flag byte
  std::string model;   // MODEL, trailing blanks dropped
  std::string block;   // MEMOFLD as stored (10 characters)
  int64_t memoLength;  // text bytes before the memo's first end byte; -1 when unreadable
};
// Lists every record. Ok, or the first status that stopped the listing.
storage::Status DumpDataSet(storage::FileSystem& files, std::string_view dbf, std::string_view dbt,
                            std::vector<DumpEntry>& entries);
// The text of record n's memo (the bytes before its first end byte, however long).
storage::Status ReadMemoOfRecord(storage::FileSystem& files, std::string_view dbf,
                                 std::string_view dbt, storage::RecordNo n, std::string& text);

// Appends one record with its memo as the application does: the memo first (memo-file
// lock, AppendText, unlock), then the record naming the block the memo really got
// (record lock of the new record, AppendRecord, unlock). The memo text is cut to
// MemoBufferSize - 1 bytes. The new record's number. The files may be shared or not.
storage::Result<storage::RecordNo> AppendRecordWithMemo(storage::Table& table,
                                                        storage::MemoFile& memo,
                                                        std::string_view model,
                                                        std::string_view memoText);

// Generated records for tests and benchmarks: a model naming i, and a memo of about
// bytes bytes of CR LF lines (at most MemoBufferSize - 1) that names i too.
std::string GeneratedModel(int32_t i);
std::string GeneratedMemo(int32_t i, int32_t bytes);
// Appends count generated records (numbers first .. first + count - 1 in their texts) to
// the data set in dir, shared, through AppendRecordWithMemo.
storage::Status FillDataSet(storage::FileSystem& files, std::string_view dir,
                            storage::RecordNo first, storage::RecordNo count, int32_t memoBytes);
