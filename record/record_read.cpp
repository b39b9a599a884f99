// Reading records and memos: the read side, which the find-only program carries.
#include <algorithm>
#include <cassert>

#include "record/record.h"
#include "storage/locks.h"

using storage::Status;

namespace record {

RecordMark Record::Mark() const {
  switch (Flag()) {
    case storage::LiveFlag: return RecordMark::Live;
    case storage::MarkedFlag: return RecordMark::Marked;
    default: return RecordMark::Other;
  }
}

storage::Result<Record> ReadRecord(storage::Table& table, storage::RecordNo n) {
  assert(table.RecordLength() == storage::QrkRecordLength);
  RecordImage image{};
  storage::RecordLock lock(table, n);
  if (!lock) return lock.status();
  const Status status = lock.Finish(table.ReadRecord(n, image));
  if (!IsOk(status)) return status;
  return Record(n, image);
}

Status ReadMemo(storage::MemoFile& memo, const Record& record, std::span<uint8_t> buffer) {
  // The memo engine leaves the bytes behind those it read as they were: a memo that ends
  // with the file, without its end byte, would run on into the memo read before it.
  std::fill(buffer.begin(), buffer.end(), uint8_t{0});
  storage::MemoLock lock(memo);
  if (!lock) return lock.status();
  return lock.Finish(memo.ReadText(record.MemoBlock(), buffer));
}

storage::Result<storage::MemoEnd> FindMemoEnd(storage::MemoFile& memo, const Record& record,
                                              int64_t limit) {
  int64_t first = 0;
  if (!storage::ParseBlockText(record.MemoBlock(), first)) return Status::NoField;
  storage::MemoLock lock(memo);
  if (!lock) return lock.status();
  return lock.Finish(memo.FindEnd(first, limit));
}

}  // namespace record
