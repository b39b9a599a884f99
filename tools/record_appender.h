// Records appended by qrkdb (add, fill, import): all of them, or none.
//
// The rows come one at a time from the caller and go in as one run (storage/append_run.h):
// each row's memo is appended to the memo file under the memo-file lock (block 0 left as
// it is), then its record is written after the last counted one; the memo file is synced,
// then the table, and only then are the count and block 0 written, once, as one journal
// entry, and synced. From the first row to the count the run
// holds the table's header lock (shared, exclusive for the count), so other stations'
// appends wait for it and their finds, edits and prints do not.
//
// Before the count nothing is appended: a failure, a refused row, or a stop asked for (a
// signal) ends the run, the records written are cut off again, and the memos written are
// given back when nobody appended a memo after them (else they stay, unnamed, until the
// next pack drops them). Nothing is written for a row that cannot follow: the record
// numbers' room is asked before its memo goes in, and the memo file refuses a memo past
// its last block number before it writes anything.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "storage/data_set_files.h"
#include "storage/file_system.h"
#include "storage/memo_file.h"
#include "storage/record_no.h"
#include "storage/status.h"
#include "storage/table.h"

namespace tools {

// A record to append: its fields' texts as stored (code page 437), by field; the memo
// field's is the description (its lines ended by CR LF, at most MemoBufferSize - 1
// bytes, no end byte).
struct NewRecord {
  storage::PerField<std::string> texts;

  // The record of a model and a description, any other field blank.
  static NewRecord Of(std::string model, std::string memo) {
    NewRecord record;
    record.texts[storage::QrkField::Model] = std::move(model);
    record.texts[storage::QrkField::Memo] = std::move(memo);
    return record;
  }
};

// What the caller's source of rows answers.
enum class RowStep : uint8_t {
  Row,     // the next record is filled in
  End,     // no more rows
  Refused  // the source cannot go on (it says why itself): nothing is to be appended
};

// Where an append of rows stopped.
enum class AppendStop : uint8_t {
  Done,     // every row is counted
  Table,    // a step of the table failed (status)
  Memo,     // a memo could not be appended (status)
  NoRoom,   // the record numbers have no room for another record
  Refused,  // the source refused a row
  Stopped,  // stop asked for it (signal)
};

// The caller's rows: the next one into the record, which gets the number given.
using RowSource = std::function<RowStep(NewRecord& record, storage::RecordNo number)>;

struct AppendOutcome {
  AppendStop stop = AppendStop::Done;
  storage::Status status = storage::Status::Ok;  // Table, Memo: why
  int signal = 0;                                // Stopped: what stop answered
  storage::RecordNo first = 0;                   // Done: the number of the first record
  storage::RecordNo count = 0;                   // Done: how many were appended
};

// Appends the rows of next to the table and memo file (both opened for writing, shared or
// not) as described above. stop is asked before each row and before the count: an answer
// other than 0 ends the run with nothing appended (Stopped, signal that answer). The syncs
// of each memo's save are deferred: the memo file is synced once, before the count.
AppendOutcome AppendRecords(storage::FileSystem& files, storage::Table& table,
                            storage::MemoFile& memo, const RowSource& next,
                            const std::function<int()>& stop);

}  // namespace tools
