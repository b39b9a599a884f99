// Opening and closing a table, its header, and the record count shared by the stations.
//
// States: (none) --Open--> open --Close--> empty. The open for writing, which attaches the
// journal, is the write side's (record_write.cpp). A failed open closes the file it opened;
// a failed header write-back in Close leaves the table open so that the caller can try
// again.
#include <algorithm>
#include <cassert>

#include "storage/byte_order.h"
#include "storage/locks.h"
#include "storage/table.h"

namespace storage {

std::string_view FieldDescriptor::Name() const {
  std::size_t n = 0;
  while (n < FieldNameLength && name[n] != '\0') ++n;
  return {name.data(), n};
}

Table::Table(File file, Sharing sharing)
    : file_(std::move(file)), shared_(sharing == Sharing::Shared) {}

Table& Table::operator=(Table&& other) noexcept {
  if (this != &other) {
    if (IsOpen()) static_cast<void>(Close());  // as the destructor would
    file_ = std::move(other.file_);
    shared_ = other.shared_;
    lockKind_ = other.lockKind_;
    count_ = other.count_;
    lastRecord_ = other.lastRecord_;
    lockedRecord_ = other.lockedRecord_;
    lockedCount_ = other.lockedCount_;
    headerLocked_ = other.headerLocked_;
    headerKind_ = other.headerKind_;
    headerDirty_ = other.headerDirty_;
    header_ = other.header_;
    fields_ = std::move(other.fields_);
    journal_ = std::move(other.journal_);
    fileName_ = other.fileName_;
    writeBack_ = other.writeBack_;
  }
  return *this;
}

Table::~Table() {
  // Whoever must know how the close went calls Close; here nobody can be told.
  if (IsOpen()) static_cast<void>(Close());
}

Result<Table> Table::OpenOn(Result<File> file, Sharing sharing, bool checked, LockKind lockKind) {
  if (!file) return file.status();
  Table table(std::move(*file), sharing);
  table.lockKind_ = lockKind;
  uint64_t size = 0;
  Status sized = Status::Ok;
  {
    // The header is read under the header lock when shared, so that it never shows a
    // count half-written by another station, and the size with it, so that both belong to
    // one moment (an append grows the file before it counts the record). A lock that
    // cannot be had does not stop the open: the count read here only says what there is
    // to show, and every change of it reads it again under the lock first.
    HeaderLock lock(table, LockKind::Shared);
    const Status read = table.file_.Read(0, table.header_);
    if (!IsOk(read)) return read;
    if (checked) {
      const Result<uint64_t> length = table.file_.Size();
      sized = length.status();
      if (length) size = *length;
    }
  }
  const uint32_t count = GetLe32(table.header_.data() + CountOffset);
  if (!IsDbaseThree(table.header_[0]) || count > MaxRecordNo) return Status::NotTable;
  table.count_ = count;
  const Status built = table.ReadFields();
  if (!IsOk(built)) return built;
  if (checked) {
    if (!IsOk(sized)) return sized;
    const Status ended = table.CheckHeaderEnd();
    if (!IsOk(ended)) return ended;
    if (size < table.RecordsEnd()) return Status::NotTable;
  }
  table.AssertInvariants();
  return table;
}

Result<Table> Table::OpenReadOnly(FileSystem& files, std::string_view name) {
  return OpenOn(files.Open(name, Access::ReadOnly), Sharing::Unshared, false);
}

Result<Table> Table::OpenSharedForReading(FileSystem& files, std::string_view name) {
  return OpenOn(files.Open(name, Access::ReadOnly), Sharing::Shared, true, LockKind::Shared);
}

Status Table::CheckHeaderEnd() const {
  const uint64_t end =
      TableHeaderSize + static_cast<uint64_t>(FieldDescriptorSize) * fields_.size();
  assert(end < HeaderLength());  // invariant 2, checked by ReadFields
  std::vector<uint8_t> bytes(HeaderLength() - end);
  const Status read = file_.Read(end, bytes);
  // A file that ends inside its header does not hold the table.
  if (read == Status::ShortRead) return Status::NotTable;
  if (!IsOk(read)) return read;
  if (bytes[0] != DescriptorEnd) return Status::NotTable;
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    if (bytes[i] != 0) return Status::NotTable;
  }
  return Status::Ok;
}

uint16_t Table::HeaderLength() const { return GetLe16(header_.data() + HeaderLengthOffset); }
uint16_t Table::RecordLength() const { return GetLe16(header_.data() + RecordLengthOffset); }

uint64_t Table::RecordOffset(RecordNo n) const {
  assert(n >= 1);
  return HeaderLength() + static_cast<uint64_t>(n - 1) * RecordLength();
}

uint64_t Table::RecordsEnd() const {
  return HeaderLength() + static_cast<uint64_t>(count_) * RecordLength();
}

Result<uint64_t> Table::SizeHoldingRecords() const {
  const Result<uint64_t> size = file_.Size();
  if (!size) return size.status();
  if (*size < RecordsEnd()) return Status::NotTable;
  return *size;
}

void Table::SetCount(RecordNo count) {
  assert(count <= MaxRecordNo);
  count_ = count;
  PutLe32(header_.data() + CountOffset, count);
}

void Table::AssertInvariants() const {
  assert(GetLe32(header_.data() + CountOffset) == count_);
  assert(!fields_.empty() && fields_.size() <= static_cast<std::size_t>(MaxFields));
  assert(HeaderLength() >= TableHeaderSize + FieldDescriptorSize * fields_.size() + 1);
  assert(fields_.back().offset + fields_.back().length <= RecordLength());
  assert(std::adjacent_find(fields_.begin(), fields_.end(),
                            [](const FieldDescriptor& a, const FieldDescriptor& b) {
                              return a.offset + a.length != b.offset;
                            }) == fields_.end() &&
         fields_.front().offset == 1);
  assert((lockedRecord_ == 0) == (lockedCount_ == 0));
}

Status Table::ReadCountFromFile() {
  std::array<uint8_t, 4> bytes{};
  const Status read = file_.Read(CountOffset, bytes);
  if (!IsOk(read)) return read;
  const uint32_t count = GetLe32(bytes.data());
  if (count > MaxRecordNo) return Status::NotTable;
  SetCount(count);
  return Status::Ok;
}

Status Table::RefreshRecordCount() {
  assert(IsOpen());
  HeaderLock lock(*this, LockKind::Shared);
  if (!lock) return lock.status();
  return ReadCountFromFile();
}

Status Table::Close() {
  assert(IsOpen());
  if (headerDirty_ && writeBack_ != nullptr) {
    // Another station may have appended or removed records since this table last counted
    // them: write back the count the file has, never this table's old copy.
    HeaderLock lock(*this);
    if (!lock) return lock.status();
    Status status = ReadCountFromFile();
    if (IsOk(status)) status = (this->*writeBack_)();
    if (!IsOk(status)) return status;
  }
  journal_.reset();
  return file_.Close();
}

}  // namespace storage
