// Fuzz target: a table file and a memo file from arbitrary bytes, opened by the engines,
// every record and every memo read, one memo rewritten and one appended. Nothing may
// crash, no sanitizer may complain, and every file must be closed afterwards, whatever
// the files hold. The files are on an in-memory disk, new for each input: the target
// makes no file.
//
// Input: bytes 0-1 the table file's length (little-endian, cut to what is there), byte 2
// options (the memo buffer's size, shared or not, length of the rewritten text), then the
// table file's bytes, then the memo file's.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "storage/locks.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "tests/support/memory_file_system.h"

namespace {

using storage::LockMode;
using storage::Status;

constexpr storage::RecordNo MaxRecordsRead = 300;
constexpr size_t Limits[] = {4096, 3, 512, 513, 9000, 2};
constexpr size_t BufferSize = 9001;
constexpr std::string_view TablePath = "QRK.DBF";
constexpr std::string_view MemoPath = "QRK.DBT";

std::string_view Chars(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t rest = size - 3;
  const size_t tableLength = std::min(size_t{data[0]} | size_t{data[1]} << 8, rest);
  const uint8_t options = data[2];
  storage::MemoryDisk disk;
  disk.Put(TablePath, Chars(data + 3, tableLength));
  disk.Put(MemoPath, Chars(data + 3 + tableLength, rest - tableLength));

  const size_t limit = Limits[options % 6];
  const storage::Sharing sharing =
      (options >> 3) % 3 == 0 ? storage::Sharing::Unshared : storage::Sharing::Shared;
  const size_t rewriteLength = static_cast<size_t>(options >> 5) * 700;

  {
    storage::MemoryFileSystem files(disk);
    storage::Result<storage::Table> table = storage::Table::Open(files, TablePath, sharing);
    if (table) {
      storage::Result<storage::MemoFile> opened = storage::MemoFile::Open(files, MemoPath, sharing);
      std::optional<storage::MemoFile> memo;
      if (opened) memo.emplace(std::move(*opened));
      std::vector<uint8_t> record(table->RecordLength() + 1, 0xEE);
      std::vector<uint8_t> buffer(BufferSize, 0);
      const std::span<uint8_t> text(buffer.data(), limit);
      const storage::RecordNo count = std::min(table->Count(), MaxRecordsRead);
      for (storage::RecordNo n = 1; n <= count; ++n) {
        if (table->ReadRecord(n, record) != Status::Ok) continue;
        if (record.back() != 0xEE) abort();  // never past the record length
        for (const storage::FieldDescriptor& f : table->Fields()) {
          static_cast<void>(table->GetField(f.Name(), record));
        }
        const storage::Result<storage::FieldText> block = table->GetField("MEMOFLD", record);
        if (!memo || !block) continue;
        static_cast<void>(memo->ReadText(block->text, text));
        int64_t first = 0;
        if (storage::ParseBlockText(block->text, first)) {
          static_cast<void>(memo->FindEnd(first, 1 << 16));
        }
        if (n == 1) {
          std::memset(buffer.data(), 'r', std::min(rewriteLength, BufferSize - 1));
          buffer[std::min(rewriteLength, BufferSize - 1)] = 0;
          {
            storage::MemoLock lock(*memo);  // every write holds its lock
            if (lock) static_cast<void>(lock.Finish(memo->RewriteText(block->text, text)));
          }
          static_cast<void>(table->LockRecord(n, 1, LockMode::NoWait));
          static_cast<void>(table->LockRecord(n, 1, LockMode::Release));
          static_cast<void>(memo->Lock(LockMode::NoWait));
          static_cast<void>(memo->Lock(LockMode::Release));
        }
      }
      if (memo) {
        std::memcpy(buffer.data(), "appended", 9);
        storage::MemoLock lock(*memo);
        if (lock) static_cast<void>(lock.Finish(memo->AppendText(text)));
      }
      if (table->Count() > 0) {
        storage::RecordLock lock(*table, 1);
        if (lock) static_cast<void>(lock.Finish(table->MarkDeleted(1)));
      }
      std::vector<uint8_t> fresh(table->RecordLength(), ' ');
      static_cast<void>(table->AppendRecord(fresh));
      if (memo) static_cast<void>(memo->Close());
      if (table->Close() != Status::Ok) abort();
    }
  }
  if (disk.OpenFiles() != 0) abort();
  return 0;
}
