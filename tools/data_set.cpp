// Creating, listing, walking and filling data sets through the engines.
#include "tools/data_set.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <optional>

#include "record/record_store.h"
#include "storage/byte_order.h"
#include "storage/data_set_files.h"
#include "storage/dbase_format.h"
#include "storage/journal.h"
#include "storage/qrk_layout.h"
#include "tools/data_set_internal.h"
#include "tools/new_data_set.h"
#include "tools/record_appender.h"

using storage::FileSystem;
using storage::MemoFile;
using storage::RecordNo;
using storage::Status;
using storage::Table;

namespace tools {

namespace {

std::string TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

// Both files, for reading only and shared (every record read under its record lock, every
// memo under the memo-file lock, both taken shared), and the memo file's length.
struct ReadingFiles {
  // Both stay empty until OpenForReading fills them, so they may be dereferenced only after it has
  // returned Ok.
  std::optional<Table> table;
  std::optional<MemoFile> memo;
  uint64_t memoSize = 0;
};
Status OpenForReading(FileSystem& files, std::string_view dbf, std::string_view dbt,
                      ReadingFiles& open) {
  storage::Result<Table> table = Table::OpenSharedForReading(files, dbf);
  if (!table) return table.status();
  // Records are read by the application's layout alone.
  if (!storage::HasQrkLayout(*table)) return Status::NotTable;
  open.table.emplace(std::move(*table));
  storage::Result<MemoFile> memo = MemoFile::OpenSharedForReading(files, dbt);
  if (!memo) return memo.status();
  open.memo.emplace(std::move(*memo));
  const storage::Result<uint64_t> size = open.memo->FileSize();
  if (!size) return size.status();
  open.memoSize = *size;
  return Status::Ok;
}

// The text of the record's memo (the bytes before its first end byte, however long): its
// length first, then the text into a buffer of that size.
Status ReadWholeMemo(MemoFile& memo, uint64_t memoSize, const record::Record& record,
                     std::string& text) {
  text.clear();
  const storage::Result<storage::MemoEnd> end =
      record::FindMemoEnd(memo, record, static_cast<int64_t>(memoSize));
  if (!end) return end.status();
  if (end->length == 0) return Status::Ok;
  const auto length = static_cast<std::size_t>(end->length);
  std::vector<uint8_t> bytes(std::max(length + 1, storage::SmallestMemoBuffer));
  const Status read = record::ReadMemo(memo, record, bytes);
  if (!IsOk(read)) return read;
  text.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
  return Status::Ok;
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
  // A descriptor: the name, zero-padded, in bytes 0-10, the type at 11, the length at 16.
  std::size_t at = storage::TableHeaderSize;
  for (const storage::RecordField& field : storage::QrkFields) {
    std::copy(field.name.begin(), field.name.end(), s.begin() + static_cast<std::ptrdiff_t>(at));
    s[at + 11] = static_cast<uint8_t>(field.type);
    s[at + 16] = field.length;
    at += storage::FieldDescriptorSize;
  }
  s[storage::QrkHeaderLength - 1] = storage::DescriptorEnd;
  s[storage::QrkHeaderLength] = storage::EndByte;
  return s;
}

std::string DataSetPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string p(dir);
  // "data" and "data/" give the same path.
  if (p.back() != '/') p += '/';
  return p + std::string(name);
}

namespace {

// A name init took since it looked is said as the look says it.
Status NotCreated(std::string& message, const std::string& name, Status status) {
  message = status == Status::FileExists ? name + " already exists; nothing was created."
                                         : "cannot create " + name + " " + StatusText(status);
  return status;
}

// What a failed init made goes again, and only that: a name that is another file by now
// stays. Should one stay, the next init refuses and names it.
void RemoveMade(FileSystem& files, const std::string& name, storage::FileId made) {
  if (files.Look(name).file == made) static_cast<void>(files.Unlink(name));
}

// What a cut-off init leaves of a memo file, beside no table: a QRK.DBT that holds a part
// of an empty one (any of its bytes kept, the others zero), and so no description.
bool LeftByInit(FileSystem& files, const std::string& dbt) {
  if (files.Look(dbt).kind != storage::NameKind::PlainFile) return false;
  storage::Result<storage::File> memo = files.Open(dbt, storage::Access::ReadOnly);
  if (!memo) return false;
  const std::array<uint8_t, storage::MemoBlockSize + 1> empty = MemoFile::EmptyBytes();
  std::array<uint8_t, storage::MemoBlockSize + 2> held{};  // one more: a longer file is none
  const storage::Partial read = memo->ReadUpTo(0, held);
  static_cast<void>(memo->Close());
  if (read.status != Status::Ok && read.status != Status::ShortRead) return false;
  if (read.done > empty.size()) return false;
  for (std::size_t i = 0; i < read.done; ++i) {
    if (held[i] != 0 && held[i] != empty[i]) return false;
  }
  return true;
}

// The names of the files init makes in its directory.
struct InitNames {
  std::string dbf, dbt, jnl;
  std::string work;  // the table's until it is whole
};

// The names init makes: a table that is there already refuses it, and so does a memo
// file, unless it is what a cut-off init left. That goes, with the table the init did not
// put in place (a plain file only: a link or a directory there stops the create after),
// and a journal of a user the programs would not trust for the new table, which is this
// user's (storage/journal.h): the new files are not journaled through it.
Status ClearForInit(FileSystem& files, const InitNames& names, std::string& message) {
  if (files.Exists(names.dbf)) return NotCreated(message, names.dbf, Status::FileExists);
  const bool leftMemo = files.Exists(names.dbt);
  if (leftMemo && !LeftByInit(files, names.dbt)) {
    return NotCreated(message, names.dbt, Status::FileExists);
  }
  const storage::NameEntry journal = files.Look(names.jnl);
  if (journal.kind == storage::NameKind::PlainFile &&
      !storage::JournalOwnerTrusted(files, journal.owner, std::nullopt)) {
    if (const Status removed = files.Unlink(names.jnl); !IsOk(removed)) {
      message = "cannot remove " + names.jnl +
                ", the journal of another user, which the new data set cannot use " +
                StatusText(removed) + "; its owner (or root) may";
      return removed;
    }
  }
  if (leftMemo) {
    if (const Status removed = files.Unlink(names.dbt); !IsOk(removed)) {
      return NotCreated(message, names.dbt, removed);
    }
  }
  if (files.Look(names.work).kind == storage::NameKind::PlainFile) {
    if (const Status removed = files.Unlink(names.work); !IsOk(removed)) {
      return NotCreated(message, names.work, removed);
    }
  }
  return Status::Ok;
}

// The journal (storage/journal.h) is made with the data files, so that it is there, the
// data set's own, before any station writes: new and empty, or one an earlier data set
// here left, emptied. The step's status, and the file it made.
struct JournalMade {
  Status status = Status::Ok;
  std::optional<storage::FileId> made;
};

JournalMade MakeJournal(FileSystem& files, const std::string& dbf, const std::string& jnl) {
  storage::Result<storage::File> journal = files.CreateNew(jnl);
  if (journal) {
    const storage::FileId made = journal->Identity();
    return {journal->Close(), made};
  }
  if (journal.status() != Status::FileExists) return {journal.status(), std::nullopt};
  storage::Result<storage::Journal> left =
      storage::Journal::Open(files, dbf, storage::Sharing::Unshared);
  return {left ? left->Empty() : left.status(), std::nullopt};
}

// The empty memo file and table written and synced through the descriptors the creates
// gave, and closed; the first failure.
Status WriteEmptyFiles(storage::File& table, storage::File& memo, Status status) {
  if (IsOk(status)) status = MemoFile::WriteEmpty(memo);
  if (IsOk(status)) status = memo.Sync();
  if (IsOk(status)) status = table.Write(0, EmptyTableBytes());
  if (IsOk(status)) status = table.Sync();
  // A file is only complete once closed without a fault.
  const Status memoClosed = memo.Close();
  const Status tableClosed = table.Close();
  const Status closed = storage::FirstFailure(memoClosed, tableClosed);
  return storage::FirstFailure(status, closed);
}

}  // namespace

Status InitDataSet(FileSystem& files, std::string_view dir, std::string& message) {
  const InitNames names{.dbf = DataSetPath(dir, storage::DataTableName),
                        .dbt = DataSetPath(dir, storage::DataMemoName),
                        .jnl = DataSetPath(dir, storage::DataJournalName),
                        .work = DataSetPath(dir, WorkTableName)};
  if (const Status clear = ClearForInit(files, names, message); !IsOk(clear)) return clear;
  const std::string& dbf = names.dbf;
  const std::string& dbt = names.dbt;
  const std::string& work = names.work;
  // Every file is made new, so that a file that appears meanwhile is never overwritten,
  // nor one a planted link names: both are written through the descriptors the creates
  // gave. The table is written under its work name and renamed into place last, once it
  // and the memo file are whole on the disk: a power cut leaves the data set whole, or no
  // QRK.DBF and what the next init clears.
  storage::Result<storage::File> memo = files.CreateNew(dbt);
  if (!memo) return NotCreated(message, dbt, memo.status());
  const storage::FileId memoId = memo->Identity();
  storage::Result<storage::File> table = files.CreateNew(work);
  if (!table) {
    static_cast<void>(memo->Close());
    RemoveMade(files, dbt, memoId);
    return NotCreated(message, work, table.status());
  }
  const storage::FileId tableId = table->Identity();
  const std::string& jnl = names.jnl;
  const JournalMade journal = MakeJournal(files, dbf, jnl);
  Status status = WriteEmptyFiles(*table, *memo, journal.status);
  // A table made meanwhile by another init is not renamed over.
  if (IsOk(status) && files.Exists(dbf)) status = NotCreated(message, dbf, Status::FileExists);
  if (IsOk(status)) status = files.Rename(work, dbf);
  // The names too: a data set reported made must survive a power cut.
  if (IsOk(status)) status = files.SyncDirectory(dir.empty() ? "." : dir);
  if (!IsOk(status)) {
    RemoveMade(files, work, tableId);
    RemoveMade(files, dbf, tableId);
    RemoveMade(files, dbt, memoId);
    if (journal.made) RemoveMade(files, jnl, *journal.made);
    if (status != Status::FileExists) message = "cannot write the data set " + StatusText(status);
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
  for (RecordNo n = 1; n <= table.Count(); ++n) {
    const storage::Result<record::Record> record = record::ReadRecord(table, n);
    if (!record) return record.status();
    DumpEntry e{n, static_cast<char>(record->Flag()), TrimRight(record->Model()),
                std::string(record->MemoBlock()), -1};
    const storage::Result<storage::MemoEnd> end =
        record::FindMemoEnd(*open.memo, *record, static_cast<int64_t>(open.memoSize));
    if (end) e.memoLength = end->length;
    visit(e);
  }
  return Status::Ok;
}

Status ReadMemoOfRecord(FileSystem& files, std::string_view dbf, std::string_view dbt, RecordNo n,
                        std::string& text) {
  ReadingFiles open;
  Status status = OpenForReading(files, dbf, dbt, open);
  if (!IsOk(status)) return status;
  const storage::Result<record::Record> record = record::ReadRecord(*open.table, n);
  if (!record) return record.status();
  return ReadWholeMemo(*open.memo, open.memoSize, *record, text);
}

Status WalkRecords(FileSystem& files, std::string_view dbf, std::string_view dbt,
                   const std::function<bool(const RecordWithMemo&)>& visit) {
  ReadingFiles open;
  Status status = OpenForReading(files, dbf, dbt, open);
  if (!IsOk(status)) return status;
  Table& table = *open.table;
  for (RecordNo n = 1; n <= table.Count(); ++n) {
    storage::Result<record::Record> read = record::ReadRecord(table, n);
    if (!read) return read.status();
    RecordWithMemo record{*read, {}, Status::Ok};
    record.memoRead = ReadWholeMemo(*open.memo, open.memoSize, record.record, record.memo);
    if (!visit(record)) break;
  }
  return Status::Ok;
}

storage::Result<RecordNo> AppendRecordWithMemo(Table& table, MemoFile& memo, std::string_view model,
                                               std::string_view memoText) {
  std::array<uint8_t, storage::MemoBufferSize> buffer{};
  std::copy_n(memoText.begin(), std::min(memoText.size(), buffer.size() - 1), buffer.begin());
  return record::AppendNewRecord(table, memo, model, buffer).number;
}

std::string GeneratedModel(int32_t i) {
  // 42 gives "MODEL-0000042 generated record".
  char s[80];
  std::snprintf(s, sizeof s, "MODEL-%07d generated record", i);
  return s;
}

std::string GeneratedMemo(int32_t i, int32_t bytes) {
  // One byte of the buffer is left for the memo's end byte.
  bytes = std::min(bytes, static_cast<int32_t>(storage::MemoBufferSize) - 1);
  std::string text;
  // Whole lines are added until the text is long enough, then it is cut to size. For record 1 a
  // line takes 64 bytes, so 100 bytes need two lines, 128 bytes, of which 100 are kept.
  for (int line = 1; static_cast<int32_t>(text.size()) < bytes; ++line) {
    char s[96];
    std::snprintf(s, sizeof s,
                  "Record %d, line %d: the quick brown fox jumps over the lazy dog.\r\n", i, line);
    text += s;
  }
  // A negative size gives an empty text; cast directly, it would become a huge length.
  text.resize(static_cast<std::size_t>(std::max(bytes, 0)));
  // The cut may fall inside a line, so the last two bytes are overwritten to end the text with CR
  // LF. A text of one byte is left as it is.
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
        record = NewRecord::Of(GeneratedModel(n), GeneratedMemo(n, memoBytes));
        return RowStep::Row;
      },
      [] { return 0; });
  if (filled.stop == AppendStop::NoRoom) return Status::RecordRange;
  if (filled.stop != AppendStop::Done) return filled.status;
  const Status tableClosed = table->Close();
  const Status memoClosed = memo->Close();
  return storage::FirstFailure(tableClosed, memoClosed);
}

}  // namespace tools
