// The dBASE III table engine: an open table file with its header and field descriptors,
// and record and field access.
//
// The file's layout is in storage/dbase_format.h. Record n starts at
// header length + (n - 1) * record length.
//
// The file holds the table (checked by Open, before anything is written) when
//   - the field descriptors end with the 0x0D byte at 32 + 32 * fields, inside the header,
//     and every byte after it up to the header length is 0 (a header length that lies
//     would move every record);
//   - its size is at least header length + count * record length: every counted record
//     is whole.
// What follows the last counted record is the tail: one end byte after a create or a
// removal, five after an append, none from some other writers. A tail that is anything
// else holds what a cut left between writing a new record and counting it (an uncounted
// record, whole or in part, without end mark): the engines never read it, the next append
// cuts it before it writes (or writes over it, when it is no longer than the five end
// bytes), and CutUncountedTail cuts it at start-up, so that other dBASE readers never
// take it for a record.
//
// Durability: every write of a table opened for writing goes through its journal
// (storage/journal.h, "QRK.JNL" beside it): WriteRecord (and so MarkDeleted) of a record in
// use, the count of AppendRecord, the header of WriteHeader and Close are in place, so
// they are journaled first and then synced, and a power cut leaves them old or new, never
// a mix; AppendRecord's record goes in the same entry as its count, so that the count is
// never on the disk without the record it names. Writes that change nothing in use
// (CutUncountedTail, a record written as it is) end with File::SaveSync as before (a
// FileSystem that defers the save syncs skips it). A bulk writer appends in a run
// (storage/append_run.h): the count is written once, after the records and their memos
// are on the disk.
//
// Invariants of an open Table (asserted):
//   1. Count() equals the header copy's bytes 4-7.
//   2. 32 + 32 * fields + 1 <= header length, 1 <= fields <= 127, and 1 + the sum of the
//      field lengths <= record length: every field lies inside a record.
//   3. The fields lie one after the other in their descriptors' order: the first at 1,
//      each next where the one before it ends.
//   4. The lock state is one of those of storage/locks.h: a record lock names a record
//      and covers at least one.
//   5. Shared, every write holds its lock (asserted in debug builds): a record's, a
//      record lock over it (or, for the place after the last record, the header lock);
//      the header's and the pack's copy over the file, the header lock; and the
//      journal's entry of it, the journal lock (storage/journal.h).
//
// Several stations: appends and the header write-back of Close re-read the
// record count under the header lock (bytes 4-7) and keep that lock until the new count is
// written, so two stations appending in turn never write over each other's records. Those
// that only read the count (the open, RefreshRecordCount) take the header lock shared, so
// they wait for a change of it but not for each other, nor for a run of appends between
// its steps (storage/append_run.h).
//
// A Table is movable; its destructor closes it (Close, the status dropped). After a move
// or a successful Close it is empty: only IsOpen and the destructor may be used then.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "storage/dbase_format.h"
#include "storage/file_system.h"
#include "storage/journal.h"
#include "storage/lock_mode.h"
#include "storage/record_no.h"
#include "storage/status.h"

namespace storage {

constexpr int MaxFields = 127;

struct FieldDescriptor {
  std::array<char, FieldNameLength + 1> name;  // at most 10 characters, zero-terminated
  char type;                                   // 'C', 'N', 'M', ...
  uint8_t length;                              // field length in bytes
  uint8_t decimals;                            // decimal count for 'N', else 0
  uint16_t offset;                             // position inside a record (the first at 1)

  std::string_view Name() const;
};

// What FindField reports of a field.
struct FieldInfo {
  char type;
  uint16_t length;
  uint16_t decimals;
  uint16_t offset;  // position inside a record
  uint16_t number;  // 1-based field number
};

// A field's bytes inside a record (all of them, trailing blanks included) and its type.
struct FieldText {
  char type;
  std::string_view text;
};

class Table {
 public:
  // ---- Opening and closing (table_open.cpp) ----

  // Opens an existing table for reading and writing, and the journal beside it (made when
  // it is missing: storage/journal.h), through which it writes. Shared: the header and the
  // file's size are read under the header lock. Statuses: those of the open (FileNotFound...)
  // and of the journal's;
  // ShortRead for a file shorter than the header; NotTable for a version byte that is not
  // dBASE III, a layout the engine cannot use (a count above MaxRecordNo; no fields or
  // more than 127; a header shorter than 32 + 32 * fields + 1; a record shorter than 1 +
  // the sum of the field lengths), or a file that does not hold the table (above).
  static Result<Table> Open(FileSystem& files, std::string_view name, Sharing sharing);
  // As Open unshared, but for reading only, and without the check that the file holds the
  // table: for programs that must not change the files and report what is wrong with them
  // (qrkdb check). Reads of records the file does not hold give ShortRead. Every write
  // through it fails (InvalidHandle).
  static Result<Table> OpenReadOnly(FileSystem& files, std::string_view name);
  // As Open shared, but for reading only: every lock it takes is shared (LockKind::Shared),
  // so that it reads files it may not write and still waits while a writer holds a lock.
  // Every write through it fails (InvalidHandle).
  static Result<Table> OpenSharedForReading(FileSystem& files, std::string_view name);

  Table(Table&& other) noexcept = default;
  Table& operator=(Table&& other) noexcept;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  ~Table();

  // Closes the table. When a record was written through it, the header is written back
  // first with the record count as the file has it now (re-read under the header lock),
  // never a stale one. A failed re-read or header write is returned and leaves the table
  // open, so the caller may try again; otherwise the status of the close itself, the
  // table then empty.
  Status Close();
  bool IsOpen() const { return file_.IsOpen(); }

  // Writes the 32 header bytes of the copy at offset 0, under the header lock when shared,
  // through the journal: when they change what the file holds they are journaled and
  // synced. The count changes keep the copy current (AppendRecord, under the header lock).
  Status WriteHeader();
  // The record count := the one the file holds now, read under the header lock when
  // shared (taken and released here unless this table holds it). The read's status
  // (ShortRead); NotTable for a count above MaxRecordNo (nothing changed). Lets a station
  // see the records other stations appended or removed. In an append run the count is
  // this table's own: nothing is read.
  Status RefreshRecordCount();

  // ---- What the table holds ----

  RecordNo Count() const { return count_; }
  uint16_t HeaderLength() const;
  uint16_t RecordLength() const;
  bool Shared() const { return shared_; }
  RecordNo LastRecord() const { return lastRecord_; }  // last read or written, 0 after open
  bool HeaderDirty() const { return headerDirty_; }    // a record was written through it
  std::span<const FieldDescriptor> Fields() const { return fields_; }
  bool SameFileAs(int fd) const { return file_.SameFileAs(fd); }
  bool SameFileAs(std::string_view name) const { return file_.SameFileAs(name); }
  // The file's length as it is now (qrkdb check compares it with the count).
  Result<uint64_t> FileSize() const { return file_.Size(); }

  // ---- Fields (table_fields.cpp, record_read.cpp, record_write.cpp) ----

  // Looks a field up by name (letters a-z upper-cased, cut to 10) in the descriptors'
  // order: the first of that name. NoField when there is none.
  Result<FieldInfo> FindField(std::string_view name) const;
  // The field's bytes inside record. NoField when there is no such field.
  Result<FieldText> GetField(std::string_view name, std::span<const uint8_t> record) const;
  // Fills the field with blanks, then copies the first min(value length, field length)
  // bytes. NoField (record untouched) when there is no such field.
  Status PutField(std::string_view name, std::span<uint8_t> record, std::string_view value) const;

  // ---- Records: reading (record_read.cpp, record_run_read.cpp) ----

  // Reads record n into record (record length bytes, zero-filled first; DeletionOf its
  // first byte tells the mark). RecordRange when n is not in 1..Count() (record then
  // zeros); the read's status (ShortRead when the file ends inside the record). Sets
  // LastRecord when the read is made.
  Status ReadRecord(RecordNo n, std::span<uint8_t> record);
  // Reads count records from n (n + count - 1 <= Count(), count >= 1) into records,
  // count * record length bytes, zero-filled first; one positioned read. done := the whole
  // records read. RecordRange when the run does not lie inside 1..Count() (nothing read);
  // the read's status otherwise, ShortRead when the file ends inside the run. Sets
  // LastRecord to the run's last record when the read is made. The caller holds the
  // record lock of the run.
  Partial ReadRecordRun(RecordNo n, RecordNo count, std::span<uint8_t> records);
  // The header and the field descriptors as the file has them (header length bytes).
  Result<std::vector<uint8_t>> ReadHeaderBytes() const;
  // The same into the front of into, which holds at least HeaderLength() bytes: no
  // allocation (the pack reads it under memory it has already).
  Status ReadHeaderBytes(std::span<uint8_t> into) const;

  // ---- Records: writing (record_write.cpp) ----

  // Writes record n and syncs the file; n in 1..Count() + 1 (Count() + 1 writes just past
  // the last record and counts nothing), else RecordRange. A record in use is journaled
  // first (storage/journal.h). Sets LastRecord and HeaderDirty when the write is made,
  // also when it or the sync fails. InvalidHandle for a table opened for reading.
  Status WriteRecord(RecordNo n, std::span<const uint8_t> record);
  // The same write staged in batch (the edit's save makes its memo and its record one
  // entry), made when the caller commits it; record must live until then.
  Status WriteRecord(RecordNo n, std::span<const uint8_t> record, JournalBatch& batch);
  // Appends record as a new last record: under the header lock (shared), settles the
  // journal, re-reads the count and the file's size; NotTable (nothing written) when the
  // file no longer holds the counted records; cuts an uncounted tail longer than the five
  // end bytes and writes one end byte in its place; under the record lock of the place
  // after the last record commits one journal entry: the record there, five end bytes
  // after it, and the header with the count raised by 1 (the record and its count reach
  // the disk together). The new record's number is Count() afterwards. On any failure the
  // count stays as it was in the table and in the file (the journal puts the old count
  // back; should that fail too, the table takes the count the file has): the record is
  // at most an uncounted tail. A table that holds a record lock cannot append
  // (RecordLockHeld).
  Status AppendRecord(std::span<const uint8_t> record);
  // The start-up mend of a cut append: under the header lock (shared), settles the
  // journal, re-reads the count and the size, and when the tail after the last counted record is
  // more than end bytes (or more than five of them) cuts it there, writes one end byte and syncs. A
  // tail of at most five end bytes, or none, is left as it is. NotTable (nothing written) for a
  // file that no longer holds the counted records; the statuses of the reads and writes.
  Status CutUncountedTail();
  // Sets the deletion mark of record n. RecordRange as ReadRecord (nothing changed); the
  // read's or write's status.
  Status MarkDeleted(RecordNo n);

  // ---- The pack (table_copy.cpp) ----

  // Flushes the file to the disk: a bulk writer that deferred the save syncs, once done.
  Status Sync() { return file_.Sync(); }

  // Copies size bytes of source over this table's file through chunk, cuts it there and
  // syncs it: the file is then the packed table, under the same open file, so every lock
  // on it stays. Shared, the caller holds the header lock (and the pack's access to both
  // files). The record count is not read again: RefreshRecordCount or AdoptRecordCount
  // follow.
  Status CopyFileFrom(const File& source, uint64_t size, std::span<uint8_t> chunk);
  // Count() := count, as the file was written with it, when even reading it back failed.
  void AdoptRecordCount(RecordNo count);

  // ---- Locks (locks.cpp; the state rules are in storage/locks.h) ----

  // The record lock of count records from n: the region header length + (n - 1) * record
  // length, record length * count bytes. The release frees the region held, whatever n
  // and count are given with it. RecordRange (nothing done) for a lock or test whose n is
  // not in 1..MaxRecordNo or whose count is 0.
  Status LockRecord(RecordNo n, RecordNo count, LockMode mode);
  // The header lock: bytes 4-7, the record count. Taken Shared by those who only read the
  // count (it keeps out the writers of the count, not the other readers), Exclusive by
  // those who change it; a table that only reads takes it shared whatever is asked. A
  // lock or NoWait of the other kind while it is held changes its kind in place, the count
  // guarded all the while (a run of appends, storage/append_run.h); of the same kind it is
  // LockHeld.
  Status LockHeader(LockMode mode, LockKind kind = LockKind::Exclusive);
  RecordNo LockedRecord() const { return lockedRecord_; }  // 0 when none is held
  RecordNo LockedCount() const { return lockedCount_; }
  bool HoldsHeaderLock() const { return headerLocked_; }
  LockKind HeaderLockKind() const { return headerKind_; }  // while it is held
  // Any lock at all, record or header: after every step made under a lock guard, failed
  // or not, the answer is false.
  bool HoldsAnyLock() const { return headerLocked_ || lockedRecord_ != 0; }

  // ---- The journal (opened for writing only) ----

  // The journal this table writes through; a table opened for reading has none.
  Journal* WritingJournal() { return journal_ ? &*journal_ : nullptr; }
  // The table's name in its directory, as its journal entries name it.
  std::string_view FileName() const { return fileName_.View(); }

 private:
  friend class AppendRun;  // appends records past the count and counts them once

  Table(File file, Sharing sharing);
  // The open of both kinds once the file is open; checked: whether the file must hold the
  // table.
  static Result<Table> OpenOn(Result<File> file, Sharing sharing, bool checked,
                              LockKind lockKind = LockKind::Exclusive);
  uint64_t RecordOffset(RecordNo n) const;
  // Count() and header bytes 4-7 together (invariant 1).
  void SetCount(RecordNo count);
  // Reads header bytes 4-7 from the file into the count, without any lock. ShortRead;
  // NotTable for a count above MaxRecordNo (nothing changed).
  Status ReadCountFromFile();
  // Where the counted records end: header length + count * record length.
  uint64_t RecordsEnd() const;
  // The file's size, under the header lock the caller holds: NotTable when it is below
  // RecordsEnd (the file does not hold the counted records).
  Result<uint64_t> SizeHoldingRecords() const;
  // Open's check of the descriptors' end and the header's padding (see above); NotTable.
  Status CheckHeaderEnd() const;
  // Cuts the file at RecordsEnd and writes one end byte there, under the header lock,
  // through the journal; ends as the batch's ends say.
  Status CutTail(JournalBatch::Ends ends);
  // Reads the field descriptors from the file and places the fields (table_fields.cpp):
  // the read's status, NotTable (layout unusable).
  Status ReadFields();
  // A write through a table opened for reading: InvalidHandle, noted as a failed write.
  Status RefusedWrite(RecordNo n);
  // Stages the write of record n (already checked) in batch and notes it.
  void StageRecord(RecordNo n, std::span<const uint8_t> record, JournalBatch& batch);
  // Whether this table holds a lock over record n's bytes (invariant 5).
  bool GuardsRecord(RecordNo n) const;
  // The append's record after the last one, its end bytes and the new count as one
  // journal entry, under the record lock of that place.
  Status CommitAppend(std::span<const uint8_t> record);
  void AssertInvariants() const;

  File file_;
  bool shared_ = false;
  LockKind lockKind_ = LockKind::Exclusive;  // what its record and header locks take
  RecordNo count_ = 0;                       // invariant 1
  RecordNo lastRecord_ = 0;
  RecordNo lockedRecord_ = 0;  // first record of the held record lock, 0 when none
  RecordNo lockedCount_ = 0;   // records that lock covers
  bool headerLocked_ = false;
  LockKind headerKind_ = LockKind::Exclusive;  // what the held header lock is
  bool headerDirty_ = false;
  std::array<uint8_t, TableHeaderSize> header_{};  // copy of the file's header
  std::vector<FieldDescriptor> fields_;            // invariants 2 and 3
  std::optional<Journal> journal_;  // opened for writing: what every write goes through
  JournalName fileName_;            // its name, as its journal entries give it
  // The write-back of the header at Close: installed by the first record write, so that
  // a program that only reads links no write path.
  Status (Table::*writeBack_)() = nullptr;
};

}  // namespace storage
