// Creating, listing, walking and filling data sets through the engines.
#include "tools/data_set.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

#include "storage/byte_order.h"
#include "storage/data_set_files.h"
#include "storage/dbase_format.h"
#include "storage/locks.h"
#include "tools/data_set_internal.h"
#include "tools/record_appender.h"

using storage::FileSystem;
using storage::MemoFile;
using storage::RecordNo;
using storage::Status;
using storage::Table;

namespace {

std::string TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

// Both files, for reading only and shared (every record read under its record lock, every
// memo under the memo-file lock, both taken shared), and the memo file's length.
struct ReadingFiles {
  std::optional<Table> table;
  std::optional<MemoFile> memo;
  uint64_t memoSize = 0;
};
Status OpenForReading(FileSystem& files, std::string_view dbf, std::string_view dbt,
                      ReadingFiles& open) {
  storage::Result<Table> table = Table::OpenSharedForReading(files, dbf);
  if (!table) return table.status();
  open.table.emplace(std::move(*table));
  storage::Result<MemoFile> memo = MemoFile::OpenSharedForReading(files, dbt);
  if (!memo) return memo.status();
  open.memo.emplace(std::move(*memo));
  const storage::Result<uint64_t> size = open.memo->FileSize();
  if (!size) return size.status();
  open.memoSize = *size;
  return Status::Ok;
}

// Record n into image under its record lock.
Status ReadLockedRecord(Table& table, RecordNo n, std::span<uint8_t> image) {
  storage::RecordLock lock(table, n);
  if (!lock) return lock.status();
  return lock.Finish(table.ReadRecord(n, image));
}

// The text of the memo a record image names (the bytes before its first end byte).
Status ReadMemoUnlocked(Table& table, MemoFile& memo, uint64_t memoSize,
                        std::span<const uint8_t> image, std::string& text) {
  const storage::Result<storage::FieldText> block = table.GetField(storage::MemoFieldName, image);
  if (!block) return block.status();
  int64_t first = 0;
  if (!storage::ParseBlockText(block->text, first)) return Status::NoField;
  const storage::Result<storage::MemoEnd> end = memo.FindEnd(first, static_cast<int64_t>(memoSize));
  if (!end) return end.status();
  std::vector<uint8_t> bytes(static_cast<std::size_t>(end->length));
  if (bytes.empty()) return Status::Ok;
  const storage::Partial read = memo.ReadSpan(first, bytes);
  if (!IsOk(read.status)) return read.status;
  if (read.done != bytes.size()) return Status::ShortRead;
  text.assign(bytes.begin(), bytes.end());
  return Status::Ok;
}

// The same under the memo-file lock.
Status ReadWholeMemo(Table& table, MemoFile& memo, uint64_t memoSize,
                     std::span<const uint8_t> image, std::string& text) {
  text.clear();
  storage::MemoLock lock(memo);
  if (!lock) return lock.status();
  return lock.Finish(ReadMemoUnlocked(table, memo, memoSize, image, text));
}

// The memo step of an append: AppendText under the memo-file lock.
storage::Result<storage::BlockText> AppendMemoLocked(MemoFile& memo, std::span<uint8_t> buffer) {
  storage::MemoLock lock(memo);
  if (!lock) return lock.status();
  return lock.Finish(memo.AppendText(buffer));
}

}  // namespace

std::string StatusText(Status status) {
  return "(Error #" + std::to_string(StatusCode(status)) + ")";
}

std::vector<uint8_t> EmptyTableBytes() {
  std::vector<uint8_t> s(storage::QrkHeaderLength + 1, 0);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  s[0] = 0x83;                                       // dBASE III with a memo file
  s[1] = static_cast<uint8_t>(local.tm_year % 256);  // years since 1900
  s[2] = static_cast<uint8_t>(local.tm_mon + 1);
  s[3] = static_cast<uint8_t>(local.tm_mday);
  s[storage::CodePageOffset] = storage::CodePage437;  // readers decode the texts unasked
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
  // meanwhile is never overwritten either, nor one a planted link names: both files are
  // written through the descriptors the creates gave.
  // A name taken since the look above is said as the look says it.
  const auto notCreated = [&message](const std::string& name, Status status) {
    message = status == Status::FileExists ? name + " already exists; nothing was created."
                                           : "cannot create " + name + " " + StatusText(status);
    return status;
  };
  storage::Result<storage::File> table = files.CreateNew(dbf);
  if (!table) return notCreated(dbf, table.status());
  // What a failed init made goes again, and only that: a name that is another file by
  // now stays. Should one stay, the next init refuses and names it.
  const storage::FileId tableId = table->Identity();
  const auto removeMade = [&files](const std::string& name, storage::FileId made) {
    if (files.Look(name).file == made) static_cast<void>(files.Unlink(name));
  };
  storage::Result<storage::File> memo = files.CreateNew(dbt);
  if (!memo) {
    static_cast<void>(table->Close());
    removeMade(dbf, tableId);
    return notCreated(dbt, memo.status());
  }
  const storage::FileId memoId = memo->Identity();
  Status status = MemoFile::WriteEmpty(*memo);
  if (IsOk(status)) status = memo->Sync();
  if (IsOk(status)) status = table->Write(0, EmptyTableBytes());
  if (IsOk(status)) status = table->Sync();
  // A file is only complete once closed without a fault.
  const Status memoClosed = memo->Close();
  const Status tableClosed = table->Close();
  const Status closed = storage::FirstFailure(memoClosed, tableClosed);
  status = storage::FirstFailure(status, closed);
  // The names too: a data set reported made must survive a power cut.
  if (IsOk(status)) status = files.SyncDirectory(dir.empty() ? "." : dir);
  if (!IsOk(status)) {
    removeMade(dbf, tableId);
    removeMade(dbt, memoId);
    message = "cannot write the data set " + StatusText(status);
  }
  return status;
}

Status DumpDataSet(FileSystem& files, std::string_view dbf, std::string_view dbt,
                   std::vector<DumpEntry>& entries) {
  return DumpDataSet(files, dbf, dbt, [&entries](const DumpEntry& e) { entries.push_back(e); });
}

Status DumpDataSet(FileSystem& files, std::string_view dbf, std::string_view dbt,
                   const std::function<void(const DumpEntry&)>& visit) {
  ReadingFiles open;
  Status status = OpenForReading(files, dbf, dbt, open);
  if (!IsOk(status)) return status;
  Table& table = *open.table;
  std::vector<uint8_t> image(table.RecordLength());
  for (RecordNo n = 1; n <= table.Count(); ++n) {
    status = ReadLockedRecord(table, n, image);
    if (!IsOk(status)) return status;
    DumpEntry e{n, static_cast<char>(image[0]), "", "", -1};
    if (const auto model = table.GetField(storage::ModelFieldName, image)) {
      e.model = TrimRight(model->text);
    }
    if (const auto block = table.GetField(storage::MemoFieldName, image)) {
      e.block = std::string(block->text);
      int64_t first = 0;
      if (storage::ParseBlockText(block->text, first)) {
        storage::MemoLock lock(*open.memo);
        const storage::Result<storage::MemoEnd> end =
            lock ? open.memo->FindEnd(first, static_cast<int64_t>(open.memoSize))
                 : storage::Result<storage::MemoEnd>(lock.status());
        if (end) e.memoLength = end->length;
      }
    }
    visit(e);
  }
  return Status::Ok;
}

Status ReadMemoOfRecord(FileSystem& files, std::string_view dbf, std::string_view dbt, RecordNo n,
                        std::string& text) {
  ReadingFiles open;
  Status status = OpenForReading(files, dbf, dbt, open);
  if (!IsOk(status)) return status;
  std::vector<uint8_t> image(open.table->RecordLength());
  status = ReadLockedRecord(*open.table, n, image);
  if (!IsOk(status)) return status;
  return ReadWholeMemo(*open.table, *open.memo, open.memoSize, image, text);
}

Status WalkRecords(FileSystem& files, std::string_view dbf, std::string_view dbt,
                   const std::function<bool(const RecordWithMemo&)>& visit) {
  ReadingFiles open;
  Status status = OpenForReading(files, dbf, dbt, open);
  if (!IsOk(status)) return status;
  Table& table = *open.table;
  const storage::Result<storage::FieldInfo> model = table.FindField(storage::ModelFieldName);
  if (!model) return model.status();
  std::vector<uint8_t> image(table.RecordLength());
  for (RecordNo n = 1; n <= table.Count(); ++n) {
    status = ReadLockedRecord(table, n, image);
    if (!IsOk(status)) return status;
    RecordWithMemo record{
        n,
        image[0],
        std::string_view(reinterpret_cast<const char*>(image.data()) + model->offset,
                         model->length),
        {},
        Status::Ok};
    record.memoRead = ReadWholeMemo(table, *open.memo, open.memoSize, image, record.memo);
    if (!visit(record)) break;
  }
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
  // The append locks the place it writes itself (storage/table.h).
  status = table.AppendRecord(image);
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
  RecordNo i = first;
  const AppendOutcome filled = AppendRecords(
      files, *table, *memo,
      [&](NewRecord& record, RecordNo) {
        if (i - first == count) return RowStep::End;
        const auto n = static_cast<int32_t>(i++);
        record = {GeneratedModel(n), GeneratedMemo(n, memoBytes)};
        return RowStep::Row;
      },
      [] { return 0; });
  if (filled.stop == AppendStop::NoRoom) return Status::RecordRange;
  if (filled.stop != AppendStop::Done) return filled.status;
  const Status tableClosed = table->Close();
  const Status memoClosed = memo->Close();
  return storage::FirstFailure(tableClosed, memoClosed);
}
