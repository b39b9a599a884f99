// Creating, checking, listing and filling data sets through the engines.
#include "tools/data_set.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "storage/byte_order.h"
#include "storage/data_set_files.h"
#include "storage/dbase_format.h"
#include "storage/locks.h"

using storage::FileSystem;
using storage::MemoFile;
using storage::RecordNo;
using storage::Status;
using storage::Table;

namespace {

std::string StatusText(Status status) {
  return "(Error #" + std::to_string(StatusCode(status)) + ")";
}

// The 98 bytes of an empty table of the application's layout, dated today.
std::vector<uint8_t> EmptyTable() {
  std::vector<uint8_t> s(storage::QrkHeaderLength + 1, 0);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  s[0] = 0x83;                                       // dBASE III with a memo file
  s[1] = static_cast<uint8_t>(local.tm_year % 256);  // years since 1900
  s[2] = static_cast<uint8_t>(local.tm_mon + 1);
  s[3] = static_cast<uint8_t>(local.tm_mday);
  storage::PutLe16(s.data() + storage::HeaderLengthOffset, storage::QrkHeaderLength);
  storage::PutLe16(s.data() + storage::RecordLengthOffset, storage::QrkRecordLength);
  auto descriptor = [&s](std::size_t at, std::string_view name, char type, int length) {
    std::copy(name.begin(), name.end(), s.begin() + static_cast<std::ptrdiff_t>(at));
    s[at + 11] = static_cast<uint8_t>(type);
    s[at + 16] = static_cast<uint8_t>(length);
  };
  descriptor(storage::TableHeaderSize, storage::ModelFieldName, 'C', storage::ModelLength);
  descriptor(storage::TableHeaderSize + storage::FieldDescriptorSize, storage::MemoFieldName, 'M',
             storage::MemoFieldLength);
  s[storage::QrkHeaderLength - 1] = storage::DescriptorEnd;
  s[storage::QrkHeaderLength] = storage::EndByte;
  return s;
}

// Both files for reading only; the memo file only when the table opened.
Status OpenBothReadOnly(FileSystem& files, std::string_view dbf, std::string_view dbt,
                        std::optional<Table>& table, std::optional<MemoFile>& memo) {
  storage::Result<Table> t = Table::OpenReadOnly(files, dbf);
  if (!t) return t.status();
  table.emplace(std::move(*t));
  storage::Result<MemoFile> m = MemoFile::OpenReadOnly(files, dbt);
  if (!m) return m.status();
  memo.emplace(std::move(*m));
  return Status::Ok;
}

bool QrkLayout(const Table& t) {
  const storage::Result<storage::FieldInfo> model = t.FindField(storage::ModelFieldName);
  const storage::Result<storage::FieldInfo> memo = t.FindField(storage::MemoFieldName);
  return t.RecordLength() == storage::QrkRecordLength && model && model->type == 'C' &&
         model->length == storage::ModelLength && model->offset == storage::ModelOffset && memo &&
         memo->length == storage::MemoFieldLength && memo->offset == storage::MemoFieldOffset;
}

std::string TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

struct Extent {
  int64_t first;
  int64_t last;  // block holding the first end byte
  RecordNo record;
};

// The records a table's file can hold from its header on, at most its count.
RecordNo ReadableRecords(const Table& table, uint64_t size) {
  if (size < table.HeaderLength()) return 0;
  return static_cast<RecordNo>((size - table.HeaderLength()) / table.RecordLength());
}

// The memo step of an append: AppendText under the memo-file lock.
storage::Result<storage::BlockText> AppendMemoLocked(MemoFile& memo, std::span<uint8_t> buffer) {
  storage::MemoLock lock(memo);
  if (!lock) return lock.status();
  return storage::UnlockAfter(lock, memo.AppendText(buffer));
}

}  // namespace

std::string DataSetPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string p(dir);
  if (p.back() != '/') p += '/';
  return p + std::string(name);
}

Status InitDataSet(FileSystem& files, std::string_view dir, std::string& message) {
  const std::string dbf = DataSetPath(dir, storage::DataTableName);
  const std::string dbt = DataSetPath(dir, storage::DataMemoName);
  for (const std::string& name : {dbf, dbt}) {
    if (files.Exists(name)) {
      message = name + " already exists; nothing was created.";
      return Status::FileExists;
    }
  }
  // Both names are taken exclusively before anything is written, so a file that appears
  // meanwhile is never overwritten either.
  storage::Result<storage::File> table = files.CreateNew(dbf);
  if (!table) {
    message = "cannot create " + dbf + " " + StatusText(table.status());
    return table.status();
  }
  storage::Result<storage::File> memo = files.CreateNew(dbt);
  if (!memo) {
    // Nothing was written: the empty table file only goes again. Should it stay, the next
    // init refuses and names it.
    static_cast<void>(table->Close());
    static_cast<void>(files.Unlink(dbf));
    message = memo.status() == Status::FileExists
                  ? dbt + " already exists; nothing was created."
                  : "cannot create " + dbt + " " + StatusText(memo.status());
    return memo.status();
  }
  Status status = memo->Close();
  if (IsOk(status)) status = MemoFile::Create(files, dbt);
  if (IsOk(status)) status = table->Write(0, EmptyTable());
  status = storage::FirstFailure(status, table->Close());
  if (!IsOk(status)) {
    // The failure is the answer; what cannot be removed is named by the next init.
    static_cast<void>(files.Unlink(dbf));
    static_cast<void>(files.Unlink(dbt));
    message = "cannot write the data set " + StatusText(status);
  }
  return status;
}

bool CheckDataSet(FileSystem& files, std::string_view dbf, std::string_view dbt,
                  std::vector<std::string>& problems) {
  const std::size_t before = problems.size();
  const std::string tableName(dbf), memoName(dbt);
  std::optional<Table> table;
  std::optional<MemoFile> memo;
  storage::Result<Table> t = Table::OpenReadOnly(files, dbf);
  if (t) {
    table.emplace(std::move(*t));
  } else if (t.status() == Status::NotTable) {
    problems.push_back(tableName + ": not a dBASE III table, or a layout the engine refuses " +
                       StatusText(t.status()));
  } else {
    problems.push_back(tableName + ": cannot be opened " + StatusText(t.status()));
  }
  storage::Result<MemoFile> m = MemoFile::OpenReadOnly(files, dbt);
  if (m) {
    memo.emplace(std::move(*m));
  } else {
    problems.push_back(memoName + ": cannot be opened " + StatusText(m.status()));
  }
  if (memo && memo->NextFreeBlock() < 1) {
    problems.push_back(memoName + ": next free block " + std::to_string(memo->NextFreeBlock()) +
                       " is below 1");
  }
  if (!table) return problems.size() == before;

  const bool layout = QrkLayout(*table);
  if (!layout) {
    problems.push_back(tableName +
                       ": fields do not fit the record image (MODEL C 72 at 1, MEMOFLD 10 at "
                       "73, record length 83)");
  }
  const storage::Result<uint64_t> size = table->FileSize();
  const uint64_t needed =
      table->HeaderLength() + static_cast<uint64_t>(table->Count()) * table->RecordLength();
  RecordNo readable = table->Count();
  if (!size) {
    problems.push_back(tableName + ": its size cannot be read " + StatusText(size.status()));
  } else if (*size < needed) {
    readable = ReadableRecords(*table, *size);
    problems.push_back(tableName + ": header counts " + std::to_string(table->Count()) +
                       " records but the file holds only " + std::to_string(readable));
  }
  uint64_t memoSize = 0;
  if (memo) {
    const storage::Result<uint64_t> length = memo->FileSize();
    if (length) {
      memoSize = *length;
    } else {
      // Without its size no memo can be measured: the memos are not checked.
      problems.push_back(memoName + ": its size cannot be read " + StatusText(length.status()));
      memo.reset();
    }
  }

  std::vector<Extent> extents;
  std::vector<uint8_t> image(table->RecordLength());
  for (RecordNo n = 1; n <= readable; ++n) {
    const Status read = table->ReadRecord(n, image);
    const std::string rec = "record " + std::to_string(n);
    if (!IsOk(read)) {
      problems.push_back(rec + ": cannot be read " + StatusText(read));
      break;
    }
    const int16_t deleted = storage::DeletionOf(image[0]);
    if (deleted < 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", image[0]);
      problems.push_back(rec + ": deletion flag " + hex + " is neither blank nor '*'");
      continue;
    }
    if (deleted == 1 || !layout || !memo) continue;
    const std::string_view block = table->GetField(storage::MemoFieldName, image)->text;
    int64_t first = 0;
    if (!storage::ParseBlockText(block, first) || first < 1) {
      problems.push_back(rec + ": MEMOFLD '" + std::string(block) + "' is not a block number");
      continue;
    }
    if (first >= memo->NextFreeBlock()) {
      problems.push_back(rec + ": memo block " + std::to_string(first) +
                         " is at or past the next free block " +
                         std::to_string(memo->NextFreeBlock()));
      continue;
    }
    const storage::Result<storage::MemoEnd> end =
        memo->FindEnd(first, static_cast<int64_t>(memoSize));
    if (!end || !end->ended) {
      problems.push_back(rec + ": memo at block " + std::to_string(first) +
                         " has no end byte before the end of the file");
      continue;
    }
    extents.push_back({first, first + end->length / storage::MemoBlockSize, n});
  }

  std::sort(extents.begin(), extents.end(),
            [](const Extent& a, const Extent& b) { return a.first < b.first; });
  int64_t end = 0;  // last block of the memos so far
  const Extent* reach = nullptr;
  for (const Extent& e : extents) {
    if (reach != nullptr && e.first <= end) {
      problems.push_back("records " + std::to_string(reach->record) + " and " +
                         std::to_string(e.record) + ": memos overlap (blocks " +
                         std::to_string(reach->first) + "-" + std::to_string(reach->last) +
                         " and " + std::to_string(e.first) + "-" + std::to_string(e.last) + ")");
    }
    if (reach == nullptr || e.last > end) {
      end = e.last;
      reach = &e;
    }
  }
  if (reach != nullptr && memo->NextFreeBlock() <= end) {
    problems.push_back(memoName + ": next free block " + std::to_string(memo->NextFreeBlock()) +
                       " is before the end of the last memo (block " + std::to_string(end) + ")");
  }
  return problems.size() == before;
}

Status DumpDataSet(FileSystem& files, std::string_view dbf, std::string_view dbt,
                   std::vector<DumpEntry>& entries) {
  std::optional<Table> table;
  std::optional<MemoFile> memo;
  Status status = OpenBothReadOnly(files, dbf, dbt, table, memo);
  if (!IsOk(status)) return status;
  const storage::Result<uint64_t> memoSize = memo->FileSize();
  if (!memoSize) return memoSize.status();
  std::vector<uint8_t> image(table->RecordLength());
  for (RecordNo n = 1; n <= table->Count(); ++n) {
    status = table->ReadRecord(n, image);
    if (!IsOk(status)) return status;
    DumpEntry e{n, static_cast<char>(image[0]), "", "", -1};
    if (const auto model = table->GetField(storage::ModelFieldName, image)) {
      e.model = TrimRight(model->text);
    }
    if (const auto block = table->GetField(storage::MemoFieldName, image)) {
      e.block = std::string(block->text);
      int64_t first = 0;
      if (storage::ParseBlockText(block->text, first)) {
        if (const auto end = memo->FindEnd(first, static_cast<int64_t>(*memoSize))) {
          e.memoLength = end->length;
        }
      }
    }
    entries.push_back(e);
  }
  return Status::Ok;
}

Status ReadMemoOfRecord(FileSystem& files, std::string_view dbf, std::string_view dbt, RecordNo n,
                        std::string& text) {
  std::optional<Table> table;
  std::optional<MemoFile> memo;
  Status status = OpenBothReadOnly(files, dbf, dbt, table, memo);
  if (!IsOk(status)) return status;
  std::vector<uint8_t> image(table->RecordLength());
  status = table->ReadRecord(n, image);
  if (!IsOk(status)) return status;
  const storage::Result<storage::FieldText> block = table->GetField(storage::MemoFieldName, image);
  if (!block) return block.status();
  int64_t first = 0;
  if (!storage::ParseBlockText(block->text, first)) return Status::NoField;
  const storage::Result<uint64_t> size = memo->FileSize();
  if (!size) return size.status();
  const storage::Result<storage::MemoEnd> end = memo->FindEnd(first, static_cast<int64_t>(*size));
  if (!end) return end.status();
  std::vector<uint8_t> bytes(static_cast<std::size_t>(end->length));
  text.clear();
  if (bytes.empty()) return Status::Ok;
  const storage::Partial read = memo->ReadSpan(first, bytes);
  if (!IsOk(read.status)) return read.status;
  if (read.done != bytes.size()) return Status::ShortRead;
  text.assign(bytes.begin(), bytes.end());
  return Status::Ok;
}

storage::Result<RecordNo> AppendRecordWithMemo(Table& table, MemoFile& memo, std::string_view model,
                                               std::string_view memoText) {
  std::vector<uint8_t> buffer(storage::MemoBufferSize, 0);
  std::copy_n(memoText.begin(), std::min(memoText.size(), buffer.size()), buffer.begin());
  const storage::Result<storage::BlockText> block = AppendMemoLocked(memo, buffer);
  if (!block) return block.status();

  std::vector<uint8_t> image(table.RecordLength(), ' ');
  Status status = table.PutField(storage::ModelFieldName, image, model);
  if (IsOk(status))
    status = table.PutField(storage::MemoFieldName, image, storage::BlockTextView(*block));
  if (!IsOk(status)) return status;
  storage::RecordLock lock(table, table.Count() + 1);
  if (!lock) return lock.status();
  const Status appended = table.AppendRecord(image);
  status = storage::FirstFailure(appended, lock.Unlock());
  if (!IsOk(status)) return status;
  return table.Count();
}

std::string GeneratedModel(int32_t i) {
  char s[80];
  std::snprintf(s, sizeof s, "MODEL-%07d generated record", i);
  return s;
}

std::string GeneratedMemo(int32_t i, int32_t bytes) {
  bytes = std::min(bytes, static_cast<int32_t>(storage::MemoBufferSize) - 1);
  std::string text;
  for (int line = 1; static_cast<int32_t>(text.size()) < bytes; ++line) {
    char s[96];
    std::snprintf(s, sizeof s,
                  "Record %d, line %d: the quick brown fox jumps over the lazy dog.\r\n", i, line);
    text += s;
  }
  text.resize(static_cast<std::size_t>(std::max(bytes, 0)));
  if (text.size() >= 2) text.replace(text.size() - 2, 2, "\r\n");
  return text;
}

Status FillDataSet(FileSystem& files, std::string_view dir, RecordNo first, RecordNo count,
                   int32_t memoBytes) {
  storage::Result<Table> table =
      Table::Open(files, DataSetPath(dir, storage::DataTableName), storage::Sharing::Shared);
  if (!table) return table.status();
  storage::Result<MemoFile> memo =
      MemoFile::Open(files, DataSetPath(dir, storage::DataMemoName), storage::Sharing::Shared);
  if (!memo) return memo.status();
  for (RecordNo i = first; i < first + count; ++i) {
    const auto n = static_cast<int32_t>(i);
    const storage::Result<RecordNo> added =
        AppendRecordWithMemo(*table, *memo, GeneratedModel(n), GeneratedMemo(n, memoBytes));
    if (!added) return added.status();
  }
  const Status tableClosed = table->Close();
  const Status memoClosed = memo->Close();
  return storage::FirstFailure(tableClosed, memoClosed);
}
