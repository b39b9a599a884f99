// Records of the application's table as values, and reading them with their memos.
//
// A Record is what one read gave: its number and its 83 bytes as stored (the layout is
// storage::QrkFields; storage::HasQrkLayout checks it when the table is opened). A read
// that fails gives no Record, so nothing of another record can stand in for it.
//
// Locked step: every transfer is lock (wait), the operation (only when the lock was
// granted), unlock (always, by the guards of storage/locks.h, after the operation); its
// status is the first failure of the three. A read holds one lock at a time; the edit's
// save holds the record lock from its comparison through its write and takes the memo
// lock inside it, in the order of storage/locks.h. None is held when a routine returns.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "storage/data_set_files.h"
#include "storage/memo_file.h"
#include "storage/record_no.h"
#include "storage/status.h"
#include "storage/table.h"

namespace record {

using RecordImage = std::array<uint8_t, storage::QrkRecordLength>;

// The deletion flag a record starts with.
enum class RecordMark : uint8_t {
  Live,    // ' '
  Marked,  // '*': marked for removal by a pack that was cut off, or being packed
  Other,   // any other byte
};

// The texts of a record's fields, by field (MEMOFLD's: the memo's block text).
using FieldTexts = storage::PerField<std::string_view>;

class Record {
 public:
  Record(storage::RecordNo number, const RecordImage& image) : number_(number), image_(image) {}

  storage::RecordNo Number() const { return number_; }
  // The deletion flag as stored, and what it says.
  uint8_t Flag() const { return image_[0]; }
  RecordMark Mark() const;
  // A field's bytes as stored, all of them (a text's trailing blanks included).
  std::string_view Text(storage::QrkField field) const {
    const storage::RecordField& f = storage::FieldOf(field);
    return {reinterpret_cast<const char*>(image_.data()) + f.offset, f.length};
  }
  // Every field's bytes as stored: what a store keeps of the fields it does not change.
  FieldTexts Texts() const {
    FieldTexts texts;
    for (const storage::RecordField& field : storage::QrkFields) texts[field.id] = Text(field.id);
    return texts;
  }
  // MODEL, all 72 characters.
  std::string_view Model() const { return Text(storage::QrkField::Model); }
  // MEMOFLD: the memo's first block as right-aligned decimal text.
  std::string_view MemoBlock() const { return Text(storage::QrkField::Memo); }
  // The bytes as stored: an edit is saved only while the file still holds exactly these.
  const RecordImage& Image() const { return image_; }

 private:
  storage::RecordNo number_;
  RecordImage image_;
};

// Record n under its record lock. RecordRange for a number outside the table; the
// statuses of the lock, the read (ShortRead when the file ends inside the record) and the
// unlock.
storage::Result<Record> ReadRecord(storage::Table& table, storage::RecordNo n);

// The record's memo into buffer under the memo-file lock: its text and end byte, at most
// buffer.size() bytes. The buffer is cleared first, so nothing of an earlier memo stays
// behind a text that ends with the file, nor after a failure (an empty text then). NoField
// for a memo reference that is no block number, ShortRead for one past the end of the
// file; the statuses of the lock, the read and the unlock.
storage::Status ReadMemo(storage::MemoFile& memo, const Record& record, std::span<uint8_t> buffer);

// Where the record's memo ends, under the memo-file lock: its text bytes before the first
// end byte, scanned as far as limit bytes from its first block, and whether an end byte
// was found (so a memo longer than the buffer can be measured first). NoField for a memo
// reference that is no block number, ShortRead for one at or past the end of the file;
// the statuses of the lock, the scan and the unlock.
storage::Result<storage::MemoEnd> FindMemoEnd(storage::MemoFile& memo, const Record& record,
                                              int64_t limit);

}  // namespace record
