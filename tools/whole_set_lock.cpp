// A reader's shared locks over a whole data set (tools/whole_set_lock.h).
#include "tools/whole_set_lock.h"

using storage::Status;

namespace tools {

WholeSetLock::WholeSetLock(storage::Table& table, storage::MemoFile& memo) {
  header_.emplace(table, storage::LockKind::Shared);
  status_ = header_->status();
  // Under the header lock the count stays as it is read here.
  if (IsOk(status_)) status_ = table.RefreshRecordCount();
  if (IsOk(status_) && table.Count() > 0) {
    records_.emplace(table, 1, table.Count());
    status_ = records_->status();
  }
  if (IsOk(status_)) {
    memo_.emplace(memo);
    status_ = memo_->status();
  }
  if (!IsOk(status_)) Release();
}

void WholeSetLock::Release() {
  memo_.reset();
  records_.reset();
  header_.reset();
}

Status WholeSetLock::Unlock() {
  const Status memo = memo_ ? memo_->Unlock() : Status::Ok;
  const Status records = records_ ? records_->Unlock() : Status::Ok;
  const Status header = header_ ? header_->Unlock() : Status::Ok;
  Release();
  const Status first = storage::FirstFailure(memo, records);
  return storage::FirstFailure(first, header);
}

}  // namespace tools
