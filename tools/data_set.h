// The data-set tools behind `qrkdb`, as library functions so that tests can call them
// in-process: create an empty data set, check one, list it, and fill it with records.
// Unlike the engines and the programs, these may use std::string and std::vector.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/engine_status.h"

struct TableHandle;
struct MemoHandle;

constexpr std::string_view DataTableName = "QRK.DBF";
constexpr std::string_view DataMemoName = "QRK.DBT";

// dir/name; an empty dir means the current directory (the name alone).
std::string DataSetPath(std::string_view dir, std::string_view name);

// Creates an empty data set in dir: "QRK.DBF" (version 0x83, today's date, no records,
// header length 97, record length 83, MODEL C 72 and MEMOFLD M 10, the 0x0D terminator
// and one 0x1A) and "QRK.DBT" as CreateMemoFile makes it. Never overwrites: 80 (file
// exists) when either file is there, and nothing is created. Any other failure removes
// what this call created. message receives a line for the user on failure.
EngineStatus InitDataSet(std::string_view dir, std::string& message);

// Reads both files without changing them and appends one line per problem found: a file
// the engines refuse, fields that do not fit the application's record image, a header
// count the file size cannot hold, a record whose deletion flag is neither ' ' nor '*';
// for live records: MEMOFLD not a block number, a block at or past the next free block,
// a memo without 0x1A before the end of the file, two memos that overlap (a memo's extent
// is its first block through the block holding its first 0x1A); a next free block below
// 1 or before the end of the last memo. true when no problem was found.
bool CheckDataSet(std::string_view dbf, std::string_view dbt, std::vector<std::string>& problems);

// One record of a listing.
struct DumpEntry {
  int32_t number;
  char flag;            // the deletion flag byte
  std::string model;    // MODEL, trailing blanks dropped
  std::string block;    // MEMOFLD as stored (10 characters)
  int64_t memoLength;   // text bytes before the memo's first 0x1A; -1 when unreadable
};
// Lists every record. 0, or the first engine status that stopped the listing.
EngineStatus DumpDataSet(std::string_view dbf, std::string_view dbt, std::vector<DumpEntry>& entries);
// The text of record n's memo (the bytes before its first 0x1A, however long).
EngineStatus ReadMemoOfRecord(std::string_view dbf, std::string_view dbt, int32_t n, std::string& text);

// Appends one record with its memo as the application does: the memo first (memo-file
// lock, AppendMemoText, unlock), then the record naming the block the memo really got
// (record lock of the new record, AppendRecord, unlock). The memo text is cut to
// MemoLimit - 1 bytes. number receives the new record's number. The handles may be
// shared or not.
EngineStatus AppendRecordWithMemo(TableHandle& table, MemoHandle& memo, std::string_view model,
                                  std::string_view memoText, int32_t& number);

// Generated records for tests and benchmarks: a model naming i, and a memo of about
// bytes bytes of CR LF lines (at most MemoLimit - 1) that names i too.
std::string GeneratedModel(int32_t i);
std::string GeneratedMemo(int32_t i, int32_t bytes);
// Appends count generated records (numbers first .. first + count - 1 in their texts) to
// the data set in dir, shared, through AppendRecordWithMemo.
EngineStatus FillDataSet(std::string_view dir, int32_t first, int32_t count, int32_t memoBytes);
