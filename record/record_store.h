// Storing records: a new record with its memo appended, an edited one saved after the
// check that no other station changed it. The write side, which the find-only program
// does not carry.
//
// Both stores make the memo step first: the memo engine decides where a memo goes (fresh
// blocks, for a new memo and for an edited one alike), and the record is then written
// naming that block, so a record never names blocks that hold another memo. A memo stored
// without its record is harmless (the next pack drops it).
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "record/record.h"
#include "storage/memo_file.h"
#include "storage/record_no.h"
#include "storage/status.h"
#include "storage/table.h"

namespace record {

// A live record: each field's text cut to its length, blanks after it (a field given no
// text is blank).
RecordImage ComposeRecord(const FieldTexts& texts);

// The steps of a store.
enum class SaveStep : uint8_t {
  Recheck,  // an edit's reading the record again: the file could not be compared, nothing written
  Memo,     // the memo's append or rewrite: nothing written
  Record,   // the record's append or write, after the memo was stored
};

struct [[nodiscard]] AppendResult {
  storage::Result<storage::RecordNo> number;  // the new record's, or the failed step's status
  SaveStep failedStep = SaveStep::Record;     // on a failure: Memo or Record
};

// Appends memoText (the text in the buffer, ended by its end byte; terminated in place)
// as a new memo under the memo-file lock, then the record of model naming the block the
// memo really went to (Table::AppendRecord: under the header lock, and the record lock of
// the place the count read under it gives). No record is appended when the memo step
// failed. The new record's number, or the first failed step's status and which step it
// was.
AppendResult AppendNewRecord(storage::Table& table, storage::MemoFile& memo, std::string_view model,
                             std::span<uint8_t> memoText);

enum class SaveOutcome : uint8_t {
  Saved,                    // the memo and the record were written
  ChangedByAnotherStation,  // the file no longer holds the record as shown: nothing written
  Failed,                   // a step failed (step, status)
};

struct [[nodiscard]] SaveResult {
  SaveOutcome outcome;
  storage::Status status = storage::Status::Ok;  // Failed: the status of step
  SaveStep step = SaveStep::Recheck;             // Failed: the step that failed
};

// Saves the edit of shown (the record as it was read and shown), all under one record
// lock of shown's record, taken before the comparison and released after the write: the
// record is read again and compared with shown over all 83 bytes; then memoText is stored
// in place of shown's memo under the memo-file lock (at fresh blocks: the old text stays
// whole should the write be cut off), then the record of model naming where the memo now
// is is written. A text byte for byte the stored one is not written again (the record
// keeps its MEMOFLD), and a record that would come out as it is is not written at all:
// a save that changes nothing writes nothing. Each step only after the one before it
// succeeded; the record lock is released after the record's write, whatever happened.
SaveResult SaveEditedRecord(storage::Table& table, storage::MemoFile& memo, const Record& shown,
                            std::string_view model, std::span<uint8_t> memoText);

}  // namespace record
