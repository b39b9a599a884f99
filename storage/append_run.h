// A run of records appended together and counted once, for a writer that appends many at
// a time (qrkdb's add, fill and import): the records are written after the last counted
// one and synced, and only then is the count written, once. A failure, a signal or a cut
// at any moment before that leaves the table as it was (the run's records at most an
// uncounted tail, which the next append or start-up cuts); after it the table holds all of
// them.
//
//   begin:    header lock exclusive (wait) -> the count and the size read again (the file
//             must hold the counted records) -> a tail that is more than end bytes cut ->
//             header lock shared
//   Add:      each record after the last one, in batches; nothing counted
//   Commit:   the last batch and one end byte -> sync -> header lock exclusive (wait, in
//             place) -> memo-file lock -> one journal entry: the header with the count
//             raised by the run and block 0 of the memo file past the run's memos ->
//             the entry made and synced (storage/journal.h) -> released
//   Abandon:  the run's records cut off again and the tail as it was put back -> released
//
// Between its begin and its end the run holds the header lock, shared: no other station
// can take it exclusively, so no append writes over the run's records and no start-up
// cuts them as an uncounted tail; but a station that only reads the count takes it shared
// beside the run (every screen of qrk and qrkfind: their finds, edits and prints go on).
//
// The memos the records name are the caller's: it appends them first in a run of the memo
// file (MemoFile::AppendText with MemoHeader::AtRunEnd, under the memo-file lock, which
// ranks after the header lock: block 0 stays as it is) and syncs the memo file before
// Commit, so that no counted record ever names a memo the disk does not hold; Commit then
// moves block 0 past them in the entry that counts the records, so that a power cut
// leaves both old or both new. Every write of the run goes through the table's journal
// (storage/journal.h), the settling of a cut-off save first.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/memo_file.h"
#include "storage/record_no.h"
#include "storage/status.h"
#include "storage/table.h"

namespace storage {

class AppendRun {
 public:
  // Begins a run on a table opened for writing, shared or not. status(): Ok, or the lock's
  // status, NotTable when the file no longer holds the counted records, the statuses of
  // the reads and of the cut; the run is over then and holds nothing.
  explicit AppendRun(Table& table);
  AppendRun(const AppendRun&) = delete;
  AppendRun& operator=(const AppendRun&) = delete;
  // Abandons a run that was not committed.
  ~AppendRun();

  explicit operator bool() const { return IsOk(status_); }
  Status status() const { return status_; }
  // The number the run's first record gets, and how many it has.
  RecordNo First() const { return before_ + 1; }
  RecordNo Added() const { return added_; }
  // How many records the record numbers still have room for after the run's.
  RecordNo Room() const { return MaxRecordNo - before_ - added_; }

  // Adds record (record length bytes) as the next one of the run. RecordRange when the
  // record numbers have no room (nothing added); the status of a batch's write, the run
  // then abandoned.
  Status Add(std::span<const uint8_t> record);
  // Counts the run's records and, when memo is given, moves its block 0 past the memos of
  // its run (MemoFile::StageRunEnd), in one journal entry. Ok: the header names them all
  // and is on the disk. Any other status: the count is the old one, in the table and in
  // the file, and the run's records are cut off again. The run is over either way.
  Status Commit(MemoFile* memo = nullptr);
  // Cuts the run's records off and puts the tail back as it was (what a failure there
  // leaves is an uncounted tail), then releases the header lock. The run is over.
  void Abandon();

 private:
  Status Flush();
  void Release();

  Table& table_;
  Status status_ = Status::Ok;
  bool open_ = false;         // begun and not over yet
  RecordNo before_ = 0;       // the count when the run began
  RecordNo added_ = 0;        // records of the run
  RecordNo written_ = 0;      // of them, in the file
  std::size_t endBytes_ = 0;  // end bytes after the counted records when the run began
  std::vector<uint8_t> batch_;
  std::size_t batched_ = 0;  // bytes of records waiting in batch_
};

}  // namespace storage
