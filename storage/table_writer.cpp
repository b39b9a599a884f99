// Writing a table file from a header and records, and checking that one is complete.
#include "storage/table_writer.h"

#include <algorithm>
#include <cassert>

#include "storage/byte_order.h"

namespace storage {

namespace {
constexpr std::size_t BatchSize = 65536;
}

TableWriter::TableWriter(File file, ByteBuffer batch)
    : file_(std::move(file)), batch_(std::move(batch)) {}

Result<TableWriter> TableWriter::Create(FileSystem& files, std::string_view name) {
  Result<ByteBuffer> batch = ByteBuffer::Allocate(BatchSize);
  if (!batch) return batch.status();
  Result<File> file = files.CreateNew(name);
  if (!file) return file.status();
  return TableWriter(std::move(*file), std::move(*batch));
}

// The first 32 bytes stay in header_ because Complete puts the count into them. Call this before
// Add and Complete, which place records by the two lengths set here.
Status TableWriter::WriteHeader(std::span<const uint8_t> header) {
  assert(header.size() >= TableHeaderSize);
  std::copy_n(header.begin(), TableHeaderSize, header_.begin());
  headerLength_ = GetLe16(header_.data() + HeaderLengthOffset);
  recordLength_ = GetLe16(header_.data() + RecordLengthOffset);
  assert(recordLength_ >= 1);  // a record of at most 65535 bytes always fits a batch
  return file_.Write(0, header);
}

// The position comes from written_, not from the file's size: with a header of 97 bytes, records
// of 50 and 10 already written, the batch goes to 97 + 10 * 50 = 597. The counters move on even
// when the write fails, so a failed batch is not tried again.
Status TableWriter::Flush() {
  if (batched_ == 0) return Status::Ok;
  const uint64_t at = headerLength_ + static_cast<uint64_t>(written_) * recordLength_;
  const Status written = file_.Write(at, batch_.Bytes().first(batched_));
  written_ = added_;
  batched_ = 0;
  return written;
}

Status TableWriter::Add(std::span<const uint8_t> record) {
  assert(record.size() >= recordLength_);
  // With records of 100 bytes, 655 fill 65500 bytes of the batch and the 656th flushes them first.
  if (batched_ + recordLength_ > batch_.size()) {
    const Status flushed = Flush();
    if (!IsOk(flushed)) return flushed;
  }
  std::copy_n(record.begin(), recordLength_,
              batch_.Bytes().begin() + static_cast<std::ptrdiff_t>(batched_));
  batched_ += recordLength_;
  ++added_;
  return Status::Ok;
}

// A failure skips the steps after it, so the new count is written only once the records and the
// end byte have been.
Status TableWriter::Complete() {
  Status status = Flush();
  if (IsOk(status)) {
    const uint64_t end = headerLength_ + static_cast<uint64_t>(added_) * recordLength_;
    status = file_.Write(end, std::span<const uint8_t>(&EndByte, 1));
  }
  if (IsOk(status)) {
    PutLe32(header_.data() + CountOffset, added_);
    status = file_.Write(0, header_);
  }
  if (IsOk(status)) status = file_.Sync();
  return status;
}

Status CheckCompleteTable(const File& file, uint64_t size) {
  std::array<uint8_t, TableHeaderSize> header{};
  const Status read = file.Read(0, header);
  if (read == Status::ShortRead) return Status::NotTable;
  if (!IsOk(read)) return read;
  const uint32_t count = GetLe32(header.data() + CountOffset);
  const uint16_t headerLength = GetLe16(header.data() + HeaderLengthOffset);
  const uint16_t recordLength = GetLe16(header.data() + RecordLengthOffset);
  // A header of 97 bytes and 3 records of 50 need exactly 97 + 150 + 1 = 248 bytes. Passing also
  // means size is at least 33, so size - 1 below cannot wrap.
  if (!IsDbaseThree(header[0]) || count > MaxRecordNo || headerLength < TableHeaderSize ||
      recordLength < 1 || size != headerLength + static_cast<uint64_t>(count) * recordLength + 1) {
    return Status::NotTable;
  }
  std::array<uint8_t, 1> end{};
  const Status last = file.Read(size - 1, end);
  if (!IsOk(last)) return last;
  return end[0] == EndByte ? Status::Ok : Status::NotTable;
}

}  // namespace storage
