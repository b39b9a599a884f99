// Whole table files written and checked outside a Table: the pack writes the packed table
// with a TableWriter and, before it copies that file over the table, checks that it is
// complete.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "storage/byte_buffer.h"
#include "storage/dbase_format.h"
#include "storage/file_system.h"
#include "storage/record_no.h"
#include "storage/status.h"

namespace storage {

// A new table file: the header and descriptors of another table, then records added in
// batches, then the end byte and the header with the count of the records added.
class TableWriter {
 public:
  // Takes the writer's batch from the heap, then creates the file under a free name and
  // keeps it open for the writer. InsufficientMemory with nothing made; the create's
  // statuses (FileExists when the name is taken: nothing is replaced).
  static Result<TableWriter> Create(FileSystem& files, std::string_view name);

  // Writes header, the header and field descriptors byte for byte as the source table
  // has them (its header length bytes), at offset 0; the header and record lengths of the
  // new file are taken from it.
  Status WriteHeader(std::span<const uint8_t> header);
  // Adds one record (record length bytes). The records wait in a batch that is written
  // when the next one would not fit; that write's status.
  Status Add(std::span<const uint8_t> record);
  // The last batch, the end byte after the last record, the header with the count of
  // the records added, and the file synced.
  Status Complete();
  Status Close() { return file_.Close(); }
  RecordNo Count() const { return added_; }
  // The file written, while it is open.
  FileId Identity() const { return file_.Identity(); }

 private:
  TableWriter(File file, ByteBuffer batch);
  Status Flush();

  File file_;
  std::array<uint8_t, TableHeaderSize> header_{};
  uint16_t headerLength_ = 0;
  uint16_t recordLength_ = 0;
  RecordNo written_ = 0;  // records in the file
  RecordNo added_ = 0;    // records written or waiting in the batch
  ByteBuffer batch_;
  std::size_t batched_ = 0;  // bytes waiting in the batch
};

// Is file (size bytes) a whole table: a dBASE III header, and exactly the records its
// count names followed by the end byte? NotTable when not (ShortRead of the header counts
// as not); the statuses of the reads.
Status CheckCompleteTable(const File& file, uint64_t size);

}  // namespace storage
