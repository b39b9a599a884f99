// Fuzz target: a table file and a memo file from arbitrary bytes, opened by the engines,
// every record and every memo read, one memo rewritten and one appended. Nothing may
// crash, no sanitizer may complain, and every descriptor must be given back afterwards,
// whatever the files hold.
//
// Input: bytes 0-1 the table file's length (little-endian, cut to what is there), byte 2
// options (the memo buffer's size, shared or not, length of the rewritten text), then the
// table file's bytes, then the memo file's.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <optional>

#include "storage/locks.h"
#include "storage/memo_file.h"
#include "storage/table.h"

namespace {

using storage::LockMode;
using storage::Status;

constexpr storage::RecordNo MaxRecordsRead = 300;
constexpr size_t Limits[] = {4096, 3, 512, 513, 9000, 2};
constexpr size_t BufferSize = 9001;

std::string Dir;
std::string TablePath;
std::string MemoPath;

void RemoveDir() {
  unlink(TablePath.c_str());
  unlink(MemoPath.c_str());
  rmdir(Dir.c_str());
}

void Put(const std::string& path, const uint8_t* data, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) abort();
  size_t done = 0;
  while (done < size) {
    ssize_t r = write(fd, data + done, size - done);
    if (r <= 0) abort();
    done += static_cast<size_t>(r);
  }
  close(fd);
}

int OpenDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (readdir(d) != nullptr) ++n;
  closedir(d);
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/qrk-fuzz-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) abort();
  Dir = tmpl;
  TablePath = Dir + "/T.DBF";
  MemoPath = Dir + "/T.DBT";
  atexit(RemoveDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const size_t rest = size - 3;
  const size_t tableLength = std::min<size_t>(data[0] | (data[1] << 8), rest);
  const uint8_t options = data[2];
  Put(TablePath, data + 3, tableLength);
  Put(MemoPath, data + 3 + tableLength, rest - tableLength);

  const size_t limit = Limits[options % 6];
  const storage::Sharing sharing =
      (options >> 3) % 3 == 0 ? storage::Sharing::Unshared : storage::Sharing::Shared;
  const size_t rewriteLength = static_cast<size_t>(options >> 5) * 700;
  const int fds = OpenDescriptors();

  {
    storage::FileSystem files;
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
  if (OpenDescriptors() != fds) abort();
  return 0;
}
