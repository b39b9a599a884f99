// What a damaged data set still holds, into a new data set (tools/recover.h).
#include "tools/recover.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <vector>

#include "record/record_store.h"
#include "storage/byte_order.h"
#include "storage/data_set_files.h"
#include "storage/dbase_format.h"
#include "storage/journal.h"
#include "storage/memo_file.h"
#include "storage/memo_writer.h"
#include "storage/qrk_layout.h"
#include "storage/station.h"
#include "storage/table.h"
#include "storage/table_writer.h"
#include "tools/data_set.h"
#include "tools/data_set_internal.h"
#include "tools/record_runs.h"
#include "tools/whole_set_lock.h"

using storage::File;
using storage::FileSystem;
using storage::RecordNo;
using storage::Status;

namespace tools {

namespace {

constexpr std::string_view Dbf = storage::DataTableName;
constexpr std::string_view Dbt = storage::DataMemoName;
constexpr uint64_t RecordLength = storage::QrkRecordLength;
constexpr uint64_t DescriptorsEnd = storage::QrkHeaderLength;
constexpr std::size_t LongestText = storage::MemoBufferSize - 1;
// Records looked at to tell where the records start.
constexpr std::size_t RecordsLookedAt = 32;
// A field descriptor's type and length bytes (its name is bytes 0-10).
constexpr std::size_t DescriptorType = 11;
constexpr std::size_t DescriptorLength = 16;

std::string Number(uint64_t n) { return std::to_string(n); }

std::string_view Text(std::span<const uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool Blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\0'; });
}

// The header's descriptors are qrk's (storage::QrkFields: MODEL C 72, MEMOFLD M 10) in
// that order, then 0x0D.
bool NamesQrkFields(std::span<const uint8_t> header) {
  std::size_t at = storage::TableHeaderSize;
  for (const storage::RecordField& field : storage::QrkFields) {
    const std::span<const uint8_t> d = header.subspan(at, storage::FieldDescriptorSize);
    const std::size_t length = field.name.size();
    if (Text(d.first(length)) != field.name || d[length] != 0 ||
        d[DescriptorType] != static_cast<uint8_t>(field.type) ||
        d[DescriptorLength] != field.length) {
      return false;
    }
    at += storage::FieldDescriptorSize;
  }
  return header[at] == storage::DescriptorEnd;
}

std::string_view MemoFieldOf(std::span<const uint8_t> record) {
  return Text(record.subspan(storage::MemoFieldOffset, storage::MemoFieldLength));
}

bool LooksLikeRecord(std::span<const uint8_t> record) {
  int64_t block = 0;
  const std::string_view memo = MemoFieldOf(record);
  return storage::DeletionOf(record[0]) >= 0 &&
         (Blank(memo) || storage::ParseBlockText(memo, block));
}

// How many of the first records from start look like records.
std::size_t RecordsLookingRight(const File& file, uint64_t start) {
  std::array<uint8_t, RecordsLookedAt * RecordLength> bytes{};
  const storage::Partial read = file.ReadUpTo(start, bytes);
  std::size_t right = 0;
  for (std::size_t at = 0; at + RecordLength <= read.done; at += RecordLength) {
    if (LooksLikeRecord(std::span(bytes).subspan(at, RecordLength))) ++right;
  }
  return right;
}

// The damaged table as recover reads it.
struct DamagedTable {
  File file;
  uint64_t size = 0;
  uint64_t start = 0;  // where record 1 begins
  RecordNo count = 0;  // the header's, at most MaxRecordNo
};

SetOutcome ReadHeader(DamagedTable& table, const std::function<void(std::string)>& report) {
  std::array<uint8_t, DescriptorsEnd> header{};
  const Status read = table.file.Read(0, header);
  if (read == Status::ShortRead || (IsOk(read) && !NamesQrkFields(header))) {
    return {SetStep::SourceLayout, Status::NotTable, Dbf};
  }
  if (!IsOk(read)) return {SetStep::SourceRead, read, Dbf};
  table.count =
      std::min(storage::GetLe32(header.data() + storage::CountOffset), storage::MaxRecordNo);
  const uint16_t given = storage::GetLe16(header.data() + storage::HeaderLengthOffset);
  table.start = given;
  if (given != DescriptorsEnd &&
      RecordsLookingRight(table.file, DescriptorsEnd) > RecordsLookingRight(table.file, given)) {
    table.start = DescriptorsEnd;
    report(std::string(Dbf) + ": header length " + Number(given) +
           ", but the records begin at byte " + Number(DescriptorsEnd) +
           ", where the field descriptors end: they are read from there");
  }
  const uint16_t length = storage::GetLe16(header.data() + storage::RecordLengthOffset);
  if (length != RecordLength) {
    report(std::string(Dbf) + ": record length " + Number(length) + ", but its fields make " +
           Number(RecordLength) + ": the records are read " + Number(RecordLength) + " bytes each");
  }
  return {};
}

// Reads the table's records a chunk at a time.
class RecordReader {
 public:
  explicit RecordReader(const DamagedTable& table)
      : table_(table), chunk_(Records * RecordLength) {}

  // The bytes of the record at offset (fewer than a record's where the file ends inside
  // it; none past its end), or the read's status.
  storage::Result<std::span<const uint8_t>> At(uint64_t offset) {
    if (offset < from_ || offset + RecordLength > from_ + held_) {
      const storage::Partial read = table_.file.ReadUpTo(offset, chunk_);
      if (!IsOk(read.status) && read.status != Status::ShortRead) return read.status;
      from_ = offset;
      held_ = read.done;
    }
    const uint64_t within = offset - from_;
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(RecordLength, held_ - within));
    return std::span<const uint8_t>(chunk_.data() + within, n);
  }

 private:
  static constexpr std::size_t Records = 789;  // about 64 KB

  const DamagedTable& table_;
  std::vector<uint8_t> chunk_;
  uint64_t from_ = 0;
  std::size_t held_ = 0;
};

// The new data set's two files, written through the engines.
class RecoveredFiles {
 public:
  SetOutcome Create(FileSystem& target, NewDataSet& set) {
    storage::Result<storage::TableWriter> writer =
        storage::TableWriter::Create(target, WorkTableName);
    if (!writer) return {SetStep::Create, writer.status(), WorkTableName};
    set.Made(NewDataSet::Part::Table, writer->Identity());
    table_.emplace(std::move(*writer));
    const std::vector<uint8_t> empty = EmptyTableBytes();
    const Status header = table_->WriteHeader(std::span(empty).first(DescriptorsEnd));
    if (!IsOk(header)) return {SetStep::Write, header, WorkTableName};

    // A new file written front to back, as the pack writes its memo file: it is nobody's
    // until it is put in place, so it needs no journal.
    storage::Result<storage::MemoWriter> memo = storage::MemoWriter::Create(target, WorkMemoName);
    if (!memo) return {SetStep::Create, memo.status(), WorkMemoName};
    set.Made(NewDataSet::Part::Memo, memo->Identity());
    memo_.emplace(std::move(*memo));
    return {};
  }

  // A record with its deletion flag, its fields as stored and its description.
  SetOutcome Add(uint8_t flag, const record::Record& stored, std::string_view text) {
    std::copy(text.begin(), text.end(), buffer_.begin());
    buffer_[text.size()] = storage::EndByte;
    const storage::Result<storage::BlockText> block =
        memo_->Add(std::span<const uint8_t>(buffer_).first(text.size() + 1));
    if (!block) return {SetStep::Write, block.status(), WorkMemoName};
    record::FieldTexts texts = stored.Texts();
    texts[storage::QrkField::Memo] = storage::BlockTextView(*block);
    record::RecordImage image = record::ComposeRecord(texts);
    image[0] = flag;
    const Status added = table_->Add(image);
    if (!IsOk(added)) return {SetStep::Write, added, WorkTableName};
    return {};
  }

  // Both files on the disk and closed: the memo file first, as its records name it.
  SetOutcome Complete() {
    Status status = memo_->Complete();
    const Status memoClosed = memo_->Close();
    status = storage::FirstFailure(status, memoClosed);
    if (!IsOk(status)) return {SetStep::Sync, status, WorkMemoName};
    status = table_->Complete();
    const Status tableClosed = table_->Close();
    status = storage::FirstFailure(status, tableClosed);
    if (!IsOk(status)) return {SetStep::Sync, status, WorkTableName};
    return {};
  }

 private:
  std::optional<storage::TableWriter> table_;
  std::optional<storage::MemoWriter> memo_;
  std::array<uint8_t, storage::MemoBufferSize> buffer_{};
};

// The blocks a record's description takes: its first through the one holding its end.
struct Extent {
  int64_t first;
  int64_t last;
  RecordNo record;
};

struct Description {
  std::string text;
  std::string fault;  // what follows "record N" when it is not kept whole
  std::optional<Extent> extent;
};

// The memo file of the damaged set, or why there is none.
struct DamagedMemo {
  std::optional<storage::MemoFile> file;
  Status opened = Status::Ok;
  uint64_t size = 0;
};

constexpr std::string_view EmptyKept = ": kept with an empty description";

Description ReadDescription(DamagedMemo& memo, std::string_view field, RecordNo n) {
  Description d;
  if (!memo.file) {
    d.fault = ": its description is lost: " + std::string(Dbt) + " cannot be opened " +
              CauseText(memo.opened) + std::string(EmptyKept);
    return d;
  }
  int64_t first = 0;
  if (Blank(field)) {
    d.fault = ": MEMOFLD is blank, naming no description" + std::string(EmptyKept);
    return d;
  }
  if (!storage::ParseBlockText(field, first) || first < 1) {
    d.fault =
        ": MEMOFLD '" + std::string(field) + "' is not a block number" + std::string(EmptyKept);
    return d;
  }
  if (storage::MemoBlockOffset(first) >= memo.size) {
    d.fault = ": its description's block " + Number(static_cast<uint64_t>(first)) +
              " is past the end of " + std::string(Dbt) + std::string(EmptyKept);
    return d;
  }
  const storage::Result<storage::MemoEnd> end =
      memo.file->FindEnd(first, static_cast<int64_t>(memo.size));
  std::vector<uint8_t> bytes;
  Status status = end.status();
  if (end && end->length > 0) {
    bytes.resize(std::min(static_cast<std::size_t>(end->length), LongestText));
    const storage::Partial read = memo.file->ReadSpan(first, bytes);
    status = read.status;
    if (IsOk(status) && read.done < bytes.size()) status = Status::ShortRead;
  }
  if (!IsOk(status)) {
    d.fault = ": its description cannot be read " + CauseText(status) + std::string(EmptyKept);
    return d;
  }
  const auto length = static_cast<uint64_t>(end->length);
  d.extent = Extent{first, first + end->length / storage::MemoBlockSize, n};
  const auto zero = std::find(bytes.begin(), bytes.end(), 0);
  const auto kept = static_cast<std::size_t>(zero - bytes.begin());
  d.text.assign(bytes.begin(), zero);
  if (!end->ended) {
    d.fault = ": its description has no end byte: kept as far as " + std::string(Dbt) + " goes (" +
              Number(kept) + (length > kept ? " of " + Number(length) : "") + " bytes)";
  } else if (zero != bytes.end()) {
    d.fault = ": its description holds a zero byte after " + Number(kept) +
              " bytes, where qrk ends a text: kept up to it";
  } else if (length > LongestText) {
    d.fault = ": its description is " + Number(length) + " bytes long: kept are its first " +
              Number(LongestText) + ", as many as qrk keeps";
  }
  return d;
}

// Each pair of records whose descriptions share blocks, among extents in block order.
bool ReportShared(std::vector<Extent>& extents, const std::function<void(std::string)>& report) {
  std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) {
    return a.first != b.first ? a.first < b.first : a.record < b.record;
  });
  bool shared = false;
  const Extent* reach = nullptr;  // the extent reaching furthest so far
  for (const Extent& e : extents) {
    if (reach != nullptr && e.first <= reach->last) {
      shared = true;
      const std::string both =
          "records " + Number(reach->record) + " and " + Number(e.record) + ": ";
      if (e.first == reach->first) {
        report(both + "both name the description at block " +
               Number(static_cast<uint64_t>(e.first)) +
               ": each keeps a copy, though one of them had another description, which is lost");
      } else {
        report(both + "their descriptions share blocks (" +
               Number(static_cast<uint64_t>(reach->first)) + "-" +
               Number(static_cast<uint64_t>(reach->last)) + " and " +
               Number(static_cast<uint64_t>(e.first)) + "-" +
               Number(static_cast<uint64_t>(e.last)) +
               "): each keeps its text as read, though one of them runs into the other's");
      }
    }
    if (reach == nullptr || e.last > reach->last) reach = &e;
  }
  return shared;
}

// The record as the file holds it, blanks for the bytes the file cut.
record::Record StoredRecord(RecordNo n, std::span<const uint8_t> bytes) {
  record::RecordImage image;
  image.fill(' ');
  std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
  return {n, image};
}

bool AllZero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// The records of the damaged table into files, as tools/recover.h says.
class Salvage {
 public:
  Salvage(DamagedTable& table, DamagedMemo& memo, RecoveredFiles& files,
          const std::function<void(std::string)>& report, Recovered& recovered)
      : table_(table),
        memo_(memo),
        files_(files),
        report_(report),
        recovered_(recovered),
        run_(report),
        reader_(table) {}

  SetOutcome Run() {
    RecordNo n = 1;
    for (uint64_t at = table_.start; at < table_.size && n <= storage::MaxRecordNo;
         at = Offset(n)) {
      const storage::Result<std::span<const uint8_t>> record = reader_.At(at);
      if (!record) return {SetStep::SourceRead, record.status(), Dbf};
      if (record->empty()) break;
      const bool counted = n <= table_.count;
      const uint8_t flag = (*record)[0];
      // An end byte ends the records, as it does for other readers; after the counted ones,
      // so does anything that is no deletion flag.
      if (flag == storage::EndByte || (!counted && storage::DeletionOf(flag) < 0)) break;
      if (counted && record->size() == RecordLength && AllZero(*record)) {
        n = Zeros(n, at) + 1;
        continue;
      }
      const SetOutcome kept = Keep(n, *record, counted);
      if (!kept.Done()) return kept;
      ++n;
    }
    if (n <= table_.count) {
      Lost(n, table_.count,
           ": not in " + std::string(Dbf) + ": its records end before the header's count of " +
               Number(table_.count));
    }
    run_.Flush();
    if (ReportShared(extents_, report_)) recovered_.lost = true;
    return {};
  }

 private:
  uint64_t Offset(RecordNo n) const { return table_.start + (uint64_t{n} - 1) * RecordLength; }

  void Lost(RecordNo from, RecordNo to, const std::string& fault) {
    run_.Add(from, to, fault);
    recovered_.lost = true;
  }

  // Records of zero bytes from n on: a hole of a sparse file is passed over unread. The
  // last of them.
  RecordNo Zeros(RecordNo n, uint64_t at) {
    RecordNo last = n;
    if (const storage::Result<uint64_t> data = table_.file.DataFrom(at); data && *data > at) {
      const uint64_t before = (*data - table_.start) / RecordLength;  // records wholly in the hole
      last = std::max(n, static_cast<RecordNo>(std::min<uint64_t>(before, table_.count)));
    }
    Lost(n, last,
         ": all zero bytes, as a file made longer than its records holds them: no record was "
         "written there; left out");
    return last;
  }

  SetOutcome Keep(RecordNo n, std::span<const uint8_t> record, bool counted) {
    const record::Record stored = StoredRecord(n, record);
    const bool whole = record.size() == RecordLength;
    if (!whole && Blank(stored.Model())) {
      Lost(n, n,
           ": cut off by the end of " + std::string(Dbf) + " after " + Number(record.size()) +
               " of its " + Number(RecordLength) + " bytes, before any of its model: lost");
      return {};
    }
    if (!counted) {
      run_.Add(n, n,
               ": after the last record the header counts (" + Number(table_.count) + "): kept");
    }
    uint8_t flag = record[0];
    if (storage::DeletionOf(flag) < 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", flag);
      Lost(n, n,
           std::string(": deletion flag ") + hex +
               " is neither blank nor '*': kept as a live record");
      flag = storage::LiveFlag;
    }
    Description d;
    if (whole) {
      d = ReadDescription(memo_, stored.MemoBlock(), n);
    } else {
      d.fault = ": cut off by the end of " + std::string(Dbf) + " after " + Number(record.size()) +
                " of its " + Number(RecordLength) +
                " bytes: kept with its model as far as it goes and an empty description";
    }
    if (!d.fault.empty()) Lost(n, n, d.fault);
    if (d.extent) extents_.push_back(*d.extent);
    const SetOutcome added = files_.Add(flag, stored, d.text);
    if (added.Done()) ++recovered_.records;
    return added;
  }

  DamagedTable& table_;
  DamagedMemo& memo_;
  RecoveredFiles& files_;
  const std::function<void(std::string)>& report_;
  Recovered& recovered_;
  RecordRun run_;
  RecordReader reader_;
  std::vector<Extent> extents_;
};

// A save a power cut left unfinished is not made here (the damaged files are never
// changed): the files are read as they are, which may keep a record of it in part. Said
// when one waits, in the journal of the data set or of another user; true then.
bool SaveLeftOut(FileSystem& source, const std::function<void(std::string)>& report) {
  const std::string jnl(storage::DataJournalName);
  const storage::Result<storage::JournalState> journal = storage::LookAtJournal(source, Dbf);
  if (journal && *journal == storage::JournalState::Pending) {
    report(jnl +
           ": a save a power cut left unfinished is not in the recovered data set (the files "
           "are read as they are); qrk or qrkdb check --repair finishes it in the data set");
    return true;
  }
  const std::optional<uint32_t> foreign = storage::ForeignJournalOwner(source, Dbf);
  if (journal || journal.status() != Status::JournalForeign || !foreign) return false;
  report(jnl +
         ": the save that waits in it is not in the recovered data set (the files are read as "
         "they are); it " +
         ForeignJournalText(source, Dbf, *foreign));
  return true;
}

}  // namespace

SetOutcome RecoverDataSet(FileSystem& source, FileSystem& target, bool replace,
                          const std::function<void(std::string)>& report, Recovered& recovered) {
  recovered = {};
  storage::CommandStation station;
  const Status entered = station.Enter(source, Dbf, storage::CommandAccess::Reading);
  if (!IsOk(entered)) return {SetStep::SourceOpen, entered, Dbf};
  if (station.PackLeftUnfinished()) return {SetStep::SourcePack, Status::PackUnfinished, Dbf};
  if (SaveLeftOut(source, report)) recovered.lost = true;

  DamagedMemo memo;
  if (storage::Result<storage::MemoFile> m = storage::MemoFile::OpenSharedForReading(source, Dbt)) {
    memo.file.emplace(std::move(*m));
  } else {
    memo.opened = m.status();
  }
  // A table the programs open may be written meanwhile: it is read under the locks of a
  // reader. One they refuse nobody writes.
  std::optional<storage::Table> shared;
  std::optional<WholeSetLock> lock;
  if (storage::Result<storage::Table> t = storage::Table::OpenSharedForReading(source, Dbf);
      t && memo.file) {
    shared.emplace(std::move(*t));
    lock.emplace(*shared, *memo.file);
    if (!*lock) return {SetStep::SourceRead, lock->status(), Dbf};
  }
  if (memo.file) {
    const storage::Result<uint64_t> size = memo.file->FileSize();
    if (!size) return {SetStep::SourceRead, size.status(), Dbt};
    memo.size = *size;
  }

  DamagedTable table;
  storage::Result<File> file = source.Open(Dbf, storage::Access::ReadOnly);
  if (!file) return {SetStep::SourceOpen, file.status(), Dbf};
  table.file = std::move(*file);
  const storage::Result<uint64_t> size = table.file.Size();
  if (!size) return {SetStep::SourceRead, size.status(), Dbf};
  table.size = *size;
  NewDataSet set(target, replace, table.file.Identity());
  if (const SetOutcome begun = set.Begin(); !begun.Done()) return begun;
  if (const SetOutcome header = ReadHeader(table, report); !header.Done()) return header;
  RecoveredFiles files;
  if (const SetOutcome made = files.Create(target, set); !made.Done()) return made;
  {
    const storage::DeferredSaveSyncs deferred(target);
    Salvage salvage(table, memo, files, report, recovered);
    if (const SetOutcome read = salvage.Run(); !read.Done()) return read;
  }
  if (lock) static_cast<void>(lock->Unlock());
  station.Leave();
  if (const SetOutcome complete = files.Complete(); !complete.Done()) return complete;
  return set.Commit();
}

}  // namespace tools
