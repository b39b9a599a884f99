// Fuzz target: a table file and a memo file from arbitrary bytes, opened by the engines,
// every record and every memo read, one memo rewritten and one appended. Nothing may
// crash, no sanitizer may complain, and every handle, descriptor and allocation must be
// given back afterwards, whatever the files hold.
//
// Input: bytes 0-1 the table file's length (little-endian, cut to what is there), byte 2
// options (MemoLimit, open mode, length of the rewritten text), then the table file's
// bytes, then the memo file's.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "storage/memo.h"
#include "storage/engine_alloc.h"
#include "storage/locks.h"
#include "storage/table.h"

namespace {

constexpr int MaxRecordsRead = 300;
constexpr int32_t Limits[] = {4096, 3, 512, 513, 9000, 2};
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

  MemoLimit = Limits[options % 6];
  const int mode = (options >> 3) % 3;
  const size_t rewriteLength = static_cast<size_t>(options >> 5) * 700;
  const int fds = OpenDescriptors();
  const int live = EngineAllocLive();

  TableHandle* table = nullptr;
  MemoHandle* memo = nullptr;
  if (OpenTable(TablePath, mode, table) != StatusOk) {
    if (table != nullptr) abort();
  } else {
    if (OpenMemoFile(MemoPath, mode, memo) != StatusOk && memo != nullptr) abort();
    std::vector<uint8_t> record(TableRecordLength(*table) + 1, 0xEE);
    std::vector<uint8_t> buffer(BufferSize, 0);
    const int count = std::min(table->recordCount, MaxRecordsRead);
    for (int n = 1; n <= count; ++n) {
      int16_t deleted = 0;
      if (ReadRecord(*table, n, record.data(), deleted) != StatusOk) continue;
      if (record.back() != 0xEE) abort();  // never past the record length
      for (int f = 0; f < table->fieldCount; ++f) {
        char type = 0;
        std::string_view text;
        const std::string_view name(table->fields[f].name.data(),
                                    strnlen(table->fields[f].name.data(), 10));
        GetField(*table, name, record.data(), type, text);
      }
      char type = 0;
      std::string_view block;
      if (memo == nullptr || GetField(*table, "MEMOFLD", record.data(), type, block) != StatusOk) {
        continue;
      }
      ReadMemoText(*memo, buffer.data(), block);
      int64_t first = 0, length = 0;
      bool ended = false;
      if (ParseBlockText(block, first)) FindMemoEnd(*memo, first, 1 << 16, length, ended);
      if (n == 1) {
        std::memset(buffer.data(), 'r', std::min(rewriteLength, BufferSize - 1));
        buffer[std::min(rewriteLength, BufferSize - 1)] = 0;
        BlockText moved{};
        RewriteMemoText(*memo, buffer.data(), block, moved);
        LockRecord(*table, n, 1, LockNoWait);
        LockRecord(*table, n, 1, LockRelease);
        LockMemoFile(*memo, LockNoWait);
        LockMemoFile(*memo, LockRelease);
      }
    }
    if (memo != nullptr) {
      std::memcpy(buffer.data(), "appended", 9);
      BlockText block{};
      AppendMemoText(*memo, buffer.data(), block);
    }
    if (table->recordCount > 0) RemoveRecord(*table, 1);
    std::vector<uint8_t> fresh(TableRecordLength(*table), ' ');
    AppendRecord(*table, fresh.data());
    if (memo != nullptr) CloseMemoFile(memo);
    if (CloseTable(table) != StatusOk) abort();
  }
  if (OpenDescriptors() != fds || EngineAllocLive() != live) abort();
  return 0;
}
