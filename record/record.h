// Records of the application's table as values, and reading them with their memos.
//
// A Record is what one read gave: its number and its 83 bytes as stored (the layout is in
// storage/data_set_files.h; storage::HasQrkLayout checks it when the table is opened). A read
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

class Record {
 public:
  Record(storage::RecordNo number, const RecordImage& image) : number_(number), image_(image) {}

  storage::RecordNo Number() const { return number_; }
  // The deletion flag as stored, and what it says.
  uint8_t Flag() const { return image_[0]; }
  RecordMark Mark() const;
  // MODEL, all 72 characters as stored, trailing blanks included.
  std::string_view Model() const { return Field(storage::ModelOffset, storage::ModelLength); }
  // MEMOFLD: the memo's first block as right-aligned decimal text.
  std::string_view MemoBlock() const {
    return Field(storage::MemoFieldOffset, storage::MemoFieldLength);
  }
  // The bytes as stored: an edit is saved only while the file still holds exactly these.
  const RecordImage& Image() const { return image_; }

 private:
  std::string_view Field(int offset, int length) const {
    return {reinterpret_cast<const char*>(image_.data()) + offset,
            static_cast<std::size_t>(length)};
  }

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

}  // namespace record
