// qrkdb check: every problem of a data set's files that the programs refuse or trip on
// (the list is in tools/data_set.h). Nothing is written, and nothing is locked: the
// caller holds the pack mutex shared (storage/station.h) while it runs.
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>

#include <pwd.h>

#include "storage/data_set_files.h"
#include "storage/dbase_format.h"
#include "storage/journal.h"
#include "storage/memo_file.h"
#include "storage/qrk_layout.h"
#include "storage/table.h"
#include "storage/table_writer.h"
#include "tools/data_set.h"
#include "tools/data_set_internal.h"
#include "tools/record_runs.h"

using storage::FileSystem;
using storage::MemoFile;
using storage::RecordNo;
using storage::Status;
using storage::Table;

namespace tools {

namespace {

// The problems found, said as they are found: nothing of them is kept but their number.
class Problems {
 public:
  explicit Problems(const std::function<void(std::string)>& sink) : sink_(sink) {}
  void push_back(std::string line) {
    ++count_;
    sink_(std::move(line));
  }
  std::size_t size() const { return count_; }

 private:
  const std::function<void(std::string)>& sink_;
  std::size_t count_ = 0;
};

template <typename N>
std::string Number(N n) {
  return std::to_string(n);
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  return list;
}

// The directory part of a data-set name, where the table's companions are: "" for a bare
// name.
std::string_view DirectoryOf(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
}

// The files a cut-off pack left, and what becomes of them. true when qrk finishes the pack
// at its next start: the table may be half-copied or name the new memo file until then,
// so nothing else is to be checked.
bool CheckPackLeftovers(FileSystem& files, std::string_view dir, Problems& problems) {
  const std::string commit = DataSetPath(dir, storage::PackCommitName);
  const std::string newMemo = DataSetPath(dir, storage::PackTempMemoName);
  const std::string scratch = DataSetPath(dir, storage::PackScratchName);
  const bool memoLeft = files.Exists(newMemo);
  const bool scratchLeft = files.Exists(scratch);
  if (!files.Exists(commit)) {
    for (const auto& [left, name] : {std::pair{memoLeft, &newMemo}, {scratchLeft, &scratch}}) {
      if (!left) continue;
      problems.push_back(*name +
                         ": left by a pack cut off before its commit; the data set is as it was "
                         "before that pack: remove " +
                         *name + " (qrk removes it when it next starts)");
    }
    return false;
  }
  std::string unusable;  // why qrk cannot finish the pack; empty when it can
  uint64_t size = 0;
  if (storage::Result<storage::File> file = files.Open(commit, storage::Access::ReadOnly)) {
    const storage::Result<uint64_t> length = file->Size();
    Status status = length.status();
    if (length) size = *length;
    if (IsOk(status) && size > 0) status = storage::CheckCompleteTable(*file, size);
    if (!IsOk(status)) unusable = "it is not a complete table " + StatusText(status);
  } else {
    unusable = "it cannot be opened " + CauseText(file.status());
  }
  if (unusable.empty() && size > 0 && !memoLeft) {
    unusable = "its new memo file " + newMemo + " is missing";
  }
  if (unusable.empty()) {
    problems.push_back(commit + ": a pack was cut off after " +
                       (size == 0 ? "it copied the table" : "its commit") +
                       "; qrk finishes it when it next starts (check again after that)");
    return true;
  }
  std::vector<std::string> remove = {commit};
  for (const auto& [left, name] : {std::pair{memoLeft, &newMemo}, {scratchLeft, &scratch}}) {
    if (left) remove.push_back(*name);
  }
  problems.push_back(commit + ": left by a pack cut off after its commit, but " + unusable +
                     ", so qrk cannot finish the pack; if nothing else is reported, the pack "
                     "never changed the table: remove " +
                     Listed(remove));
  return false;
}

// A user as the messages name them: by the name the system knows, and the number.
std::string UserNamed(uint32_t id) {
  std::array<char, 1024> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  const bool known = getpwuid_r(id, &entry, buffer.data(), buffer.size(), &found) == 0 &&
                     found != nullptr && found->pw_name != nullptr;
  const std::string number = std::to_string(id);
  return known ? "user " + std::string(found->pw_name) + " (" + number + ")" : "user " + number;
}

// The journal beside the table (storage/journal.h): a name the writers refuse, or a save a
// power cut left unfinished. true when such a save waits: until qrk's start-up (or
// check --repair) has finished it the files may hold it in part, so nothing else is to be
// checked.
bool CheckJournal(FileSystem& files, std::string_view dir, std::string_view dbf,
                  Problems& problems) {
  const std::string name = DataSetPath(dir, storage::DataJournalName);
  switch (files.Look(name).kind) {
    case storage::NameKind::Missing: return false;  // qrk makes it when it next starts
    case storage::NameKind::PlainFile: break;
    case storage::NameKind::SymbolicLink:
      problems.push_back(name + ": a symbolic link; qrk and qrkdb's writing commands refuse it: " +
                         "data files must be plain files");
      return false;
    case storage::NameKind::Other:
      problems.push_back(name + ": not a plain file; qrk and qrkdb's writing commands refuse it");
      return false;
  }
  const storage::Result<storage::JournalState> state = storage::LookAtJournal(files, dbf);
  // A journal of another user: the files may hold a save of it in part only when one
  // waits in it (JournalForeign).
  if (const std::optional<uint32_t> owner = storage::ForeignJournalOwner(files, dbf)) {
    problems.push_back(name + ": it " + ForeignJournalText(files, dbf, *owner));
    return !state && state.status() == Status::JournalForeign;
  }
  if (!state) {
    problems.push_back(name + ": cannot be read " + CauseText(state.status()));
    return false;
  }
  if (*state != storage::JournalState::Pending) return false;
  problems.push_back(name +
                     ": a save was cut off by a power loss and is not finished; qrk finishes it "
                     "when it next starts, and qrkdb check --repair now (check again after that)");
  return true;
}

// The header as far as the field list goes: the file ends inside it, the descriptors lack
// their 0x0D, or the header length is not where they end, unless every byte between is
// 0 (a header padded with zeros, which the table engine opens as well).
void CheckHeader(const Table& table, const std::string& name, uint64_t size, Problems& problems) {
  const uint64_t length = table.HeaderLength();
  if (size < length) {
    problems.push_back(name + ": the file ends inside its header (" + Number(size) + " of " +
                       Number(length) + " bytes)");
    return;
  }
  const std::size_t fields = table.Fields().size();
  const std::size_t end = storage::TableHeaderSize + storage::FieldDescriptorSize * fields;
  const storage::Result<std::vector<uint8_t>> header = table.ReadHeaderBytes();
  if (!header) {
    problems.push_back(name + ": its header cannot be read " + CauseText(header.status()));
    return;
  }
  if ((*header)[end] != storage::DescriptorEnd) {
    problems.push_back(name + ": no 0x0D after the " + Number(fields) +
                       " field descriptors (byte " + Number(end) + ")");
  } else if (std::any_of(header->begin() + static_cast<std::ptrdiff_t>(end) + 1, header->end(),
                         [](uint8_t b) { return b != 0; })) {
    problems.push_back(name + ": header length " + Number(length) + ", but the " + Number(fields) +
                       " field descriptors end at byte " + Number(end + 1));
  }
}

// Each way the layout departs from the application's record; true when it fits.
bool CheckLayout(const Table& table, const std::string& name, Problems& problems) {
  bool fits = true;
  if (table.RecordLength() != storage::QrkRecordLength) {
    problems.push_back(name + ": record length " + Number(table.RecordLength()) + "; qrk needs " +
                       Number(storage::QrkRecordLength));
    fits = false;
  }
  for (const storage::RecordField& wanted : storage::QrkFields) {
    const storage::FieldFit fit = storage::FitOf(table, wanted);
    if (fit == storage::FieldFit::Fits) continue;
    fits = false;
    const std::string field(wanted.name);
    const std::string needed = "; qrk needs " + field + " " + wanted.type + " " +
                               Number(wanted.length) + " at byte " + Number(wanted.offset);
    const storage::Result<storage::FieldInfo> info = table.FindField(wanted.name);
    std::string line = name;
    switch (fit) {
      case storage::FieldFit::Missing: line += ": no field " + field; break;
      case storage::FieldFit::OtherType: line += ": " + field + " is of type " + info->type; break;
      case storage::FieldFit::OtherLength:
        line += ": " + field + " is " + Number(info->length) + " bytes long";
        break;
      case storage::FieldFit::OtherOffset:
        line += ": " + field + " is at byte " + Number(info->offset);
        break;
      case storage::FieldFit::Fits: break;
    }
    problems.push_back(line + needed);
  }
  return fits;
}

// Bytes after the counted records other than end bytes: records an append wrote but could
// not count.
void CheckTail(FileSystem& files, const std::string& name, uint64_t counted, uint64_t size,
               uint16_t recordLength, Problems& problems) {
  storage::Result<storage::File> file = files.Open(name, storage::Access::ReadOnly);
  if (!file) return;  // the table itself was opened: this open cannot tell more
  std::array<uint8_t, 65536> chunk{};
  for (uint64_t at = counted; at < size; at += chunk.size()) {
    const storage::Partial read = file->ReadUpTo(at, chunk);
    const auto end = chunk.begin() + static_cast<std::ptrdiff_t>(read.done);
    if (std::find_if(chunk.begin(), end, [](uint8_t b) { return b != storage::EndByte; }) != end) {
      const uint64_t tail = size - counted;
      const uint64_t whole = tail / recordLength;
      problems.push_back(name + ": " + Number(tail) + " bytes (" + Number(whole) +
                         (whole == 1 ? " whole record" : " whole records") +
                         ") after the last counted record are not counted in the header: an "
                         "append was cut off before it counted its record");
      return;
    }
    if (read.done < chunk.size()) return;
  }
}

// The next free block, when no longest description can be appended at it any more.
void CheckNextFreeBlock(const MemoFile& memo, const std::string& name, Problems& problems) {
  const int64_t next = memo.NextFreeBlock();
  if (next < 1) {
    problems.push_back(name + ": next free block " + Number(next) + " is below 1");
    return;
  }
  const int64_t room = storage::MemoBlockLimit - next;  // blocks an append may take
  const uint64_t longest = storage::MemoBufferSize;     // a text and its end byte
  if (room >= storage::AppendedBlocks(longest)) return;
  problems.push_back(
      name + ": next free block " + Number(next) + " is at the limit of the block numbers (" +
      Number(storage::MemoBlockLimit) + "): " +
      (room < 1 ? std::string("no description can be appended")
                : "only descriptions of up to " +
                      Number(static_cast<uint64_t>(room) * storage::MemoBlockSize - 2) +
                      " bytes can be appended"));
}

struct Extent {
  int64_t first;
  int64_t last;  // block holding the first end byte
  RecordNo record;
};

// Records whose memos follow each other block by block, the way appends leave them: their
// extents held as one, so that a table of any size is checked in little memory. Which
// record has which blocks is read again only where stretches overlap.
struct Stretch {
  int64_t first;
  int64_t last;
  RecordNo from;  // the first record of it
  RecordNo to;    // the last one (records between that have no extent are none of it)
};

// What a record's memo takes, or why it has no extent: the fault (a line after "record N")
// or nothing for a record that is not checked (marked for removal).
struct MemoCheck {
  std::optional<Extent> extent;
  std::string fault;
  std::string note;  // a fault that still leaves the extent (a memo longer than qrk keeps)
};

MemoCheck CheckMemoOf(const Table& table, MemoFile& memo, uint64_t memoSize, RecordNo n,
                      std::span<const uint8_t> image) {
  const std::string_view block =
      table.GetField(storage::FieldOf(storage::QrkField::Memo).name, image)->text;
  int64_t first = 0;
  if (!storage::ParseBlockText(block, first) || first < 1) {
    return {.fault = ": MEMOFLD '" + std::string(block) + "' is not a block number"};
  }
  if (first >= memo.NextFreeBlock()) {
    return {.fault = ": memo block " + Number(first) + " is at or past the next free block " +
                     Number(memo.NextFreeBlock())};
  }
  const storage::Result<storage::MemoEnd> end = memo.FindEnd(first, static_cast<int64_t>(memoSize));
  if (!end || !end->ended) {
    return {.fault =
                ": memo at block " + Number(first) + " has no end byte before the end of the file"};
  }
  MemoCheck check{.extent = Extent{first, first + end->length / storage::MemoBlockSize, n}};
  const auto kept = static_cast<int64_t>(storage::MemoBufferSize - 1);
  if (end->length > kept) {
    check.note = ": memo at block " + Number(first) + " is " + Number(end->length) +
                 " bytes long; qrk keeps only the first " + Number(kept);
  }
  return check;
}

bool AllZero(std::span<const uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
}

// The extents of the live records of the stretches, read again, in block order.
std::vector<Extent> ExtentsOf(Table& table, MemoFile& memo, uint64_t memoSize,
                              std::span<const Stretch> stretches) {
  std::vector<Extent> extents;
  std::vector<uint8_t> image(table.RecordLength());
  for (const Stretch& s : stretches) {
    for (RecordNo n = s.from; n <= s.to; ++n) {
      if (!IsOk(table.ReadRecord(n, image)) || storage::DeletionOf(image[0]) != 0) continue;
      const MemoCheck check = CheckMemoOf(table, memo, memoSize, n, image);
      if (check.extent) extents.push_back(*check.extent);
    }
  }
  std::sort(extents.begin(), extents.end(),
            [](const Extent& a, const Extent& b) { return a.first < b.first; });
  return extents;
}

// Each pair of memos that share a block, among extents in block order.
void ReportOverlaps(std::span<const Extent> extents, Problems& problems) {
  int64_t end = 0;  // last block of the memos so far
  const Extent* reach = nullptr;
  for (const Extent& e : extents) {
    if (reach != nullptr && e.first <= end) {
      problems.push_back("records " + Number(reach->record) + " and " + Number(e.record) +
                         ": memos overlap (blocks " + Number(reach->first) + "-" +
                         Number(reach->last) + " and " + Number(e.first) + "-" + Number(e.last) +
                         ")");
    }
    if (reach == nullptr || e.last > end) {
      end = e.last;
      reach = &e;
    }
  }
}

// The records a table's file can hold from its header on, at most its count.
RecordNo ReadableRecords(const Table& table, uint64_t size) {
  if (size < table.HeaderLength()) return 0;
  return static_cast<RecordNo>((size - table.HeaderLength()) / table.RecordLength());
}

// The table and the memo file, each opened for reading where it can be (a line for each
// that cannot).
struct CheckedFiles {
  std::optional<Table> table;
  std::optional<MemoFile> memo;
};

CheckedFiles OpenCheckedFiles(FileSystem& files, std::string_view dbf, std::string_view dbt,
                              Problems& problems) {
  const std::string tableName(dbf), memoName(dbt);
  CheckedFiles opened;
  storage::Result<Table> t = Table::OpenReadOnly(files, dbf);
  if (t) {
    opened.table.emplace(std::move(*t));
  } else if (t.status() == Status::NotTable) {
    problems.push_back(tableName + ": not a dBASE III table, or a layout the engine refuses " +
                       StatusText(t.status()));
  } else {
    problems.push_back(tableName + ": cannot be opened " + CauseText(t.status()));
  }
  storage::Result<MemoFile> m = MemoFile::OpenReadOnly(files, dbt);
  if (m) {
    opened.memo.emplace(std::move(*m));
    CheckNextFreeBlock(*opened.memo, memoName, problems);
  } else {
    problems.push_back(memoName + ": cannot be opened " + CauseText(m.status()));
  }
  return opened;
}

// The records to read: the header's count as far as the file of size bytes holds them. A
// file shorter than its count is said, and the bytes of one longer checked.
RecordNo CheckTableLength(FileSystem& files, const Table& table, const std::string& tableName,
                          uint64_t size, Problems& problems) {
  const uint64_t needed =
      table.HeaderLength() + static_cast<uint64_t>(table.Count()) * table.RecordLength();
  if (size < table.HeaderLength()) return 0;  // the header's own line says it all
  if (size < needed) {
    const RecordNo readable = ReadableRecords(table, size);
    problems.push_back(tableName + ": header counts " + Number(table.Count()) +
                       " records but the file holds only " + Number(readable));
    return readable;
  }
  if (size > needed) CheckTail(files, tableName, needed, size, table.RecordLength(), problems);
  return table.Count();
}

// The memo file's size; nothing (and the line that says so) when it cannot be read, and
// then no memo can be measured.
std::optional<uint64_t> MemoSizeOf(const MemoFile& memo, const std::string& memoName,
                                   Problems& problems) {
  const storage::Result<uint64_t> length = memo.FileSize();
  if (length) return *length;
  problems.push_back(memoName + ": its size cannot be read " + CauseText(length.status()));
  return std::nullopt;
}

// The walk over the records: what it reads them with and how far.
struct RecordWalk {
  Table& table;
  MemoFile* memo;     // nullptr when the memos are not checked
  uint64_t memoSize;  // the memo file's, when memo is set
  bool layout;        // the table has qrk's layout: its MEMOFLD can be read
  RecordNo readable;
  storage::File* raw;  // the table's file, where holes are found; may be nullptr
};

// The last record of the run of all-zero records that starts at n: where the file holds
// no data for the records after n (a hole), they are zero too, unread.
RecordNo LastZeroRecord(const RecordWalk& walk, RecordNo n, uint64_t recordLength) {
  if (walk.raw == nullptr) return n;
  const uint64_t header = walk.table.HeaderLength();
  const uint64_t at = header + static_cast<uint64_t>(n - 1) * recordLength;
  const storage::Result<uint64_t> data = walk.raw->DataFrom(at);
  if (!data || *data <= at) return n;
  const uint64_t whole = (*data - header) / recordLength;
  return std::max(n, static_cast<RecordNo>(std::min<uint64_t>(whole, walk.readable)));
}

// Record n's memo extent taken into the stretches: the last one grows when the extent
// follows it.
void AddExtent(std::vector<Stretch>& stretches, const Extent& e, RecordNo n) {
  if (!stretches.empty() && stretches.back().last + 1 == e.first) {
    stretches.back().last = e.last;
    stretches.back().to = n;
  } else {
    stretches.push_back({e.first, e.last, n, n});
  }
}

// Every readable record: its deletion flag and its memo. Zero bytes are what a file
// extended past its records holds, written or a hole: a run of them is one line, and a hole
// is passed over without reading it. The stretches of the live records' memos.
std::vector<Stretch> CheckRecords(const RecordWalk& walk, Problems& problems) {
  std::vector<Stretch> stretches;
  std::vector<uint8_t> image(walk.table.RecordLength());
  RecordRun run([&problems](std::string line) { problems.push_back(std::move(line)); });
  for (RecordNo n = 1; n <= walk.readable; ++n) {
    const Status read = walk.table.ReadRecord(n, image);
    if (!IsOk(read)) {
      run.Flush();
      problems.push_back(RecordsNamed(n, n) + ": cannot be read " + CauseText(read));
      break;
    }
    if (AllZero(image)) {
      const RecordNo last = LastZeroRecord(walk, n, image.size());
      run.Add(n, last,
              ": all zero bytes, as a file made longer than its records holds them: no append "
              "wrote them, and the header's count may be too high");
      n = last;
      continue;
    }
    const int16_t deleted = storage::DeletionOf(image[0]);
    if (deleted < 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", image[0]);
      run.Add(n, n, std::string(": deletion flag ") + hex + " is neither blank nor '*'");
      continue;
    }
    if (deleted == 1 || !walk.layout || walk.memo == nullptr) continue;
    const MemoCheck check = CheckMemoOf(walk.table, *walk.memo, walk.memoSize, n, image);
    if (!check.fault.empty()) run.Add(n, n, check.fault);
    if (!check.note.empty()) run.Add(n, n, check.note);
    if (check.extent) AddExtent(stretches, *check.extent, n);
  }
  return stretches;
}

// Memos that share a block, and a next free block inside the memos: the stretches in
// block order, and where those that meet hold memos that overlap, read again.
void CheckMemoPlacement(const RecordWalk& walk, std::vector<Stretch>& stretches,
                        const std::string& memoName, Problems& problems) {
  if (stretches.empty()) return;
  std::sort(stretches.begin(), stretches.end(),
            [](const Stretch& a, const Stretch& b) { return a.first < b.first; });
  int64_t end = 0;  // last block of the memos so far
  for (std::size_t i = 0; i < stretches.size();) {
    // Stretches whose blocks meet, one after the other: only there can memos overlap.
    std::size_t j = i + 1;
    int64_t reach = stretches[i].last;
    while (j < stretches.size() && stretches[j].first <= reach) {
      reach = std::max(reach, stretches[j].last);
      ++j;
    }
    if (j - i > 1) {
      const std::span<const Stretch> met(stretches.data() + i, j - i);
      ReportOverlaps(ExtentsOf(walk.table, *walk.memo, walk.memoSize, met), problems);
    }
    end = std::max(end, reach);
    i = j;
  }
  if (walk.memo->NextFreeBlock() <= end) {
    problems.push_back(memoName + ": next free block " + Number(walk.memo->NextFreeBlock()) +
                       " is before the end of the last memo (block " + Number(end) + ")");
  }
}

}  // namespace

std::string ForeignJournalText(FileSystem& files, std::string_view dataFile, uint32_t owner) {
  const std::string user = UserNamed(owner);
  const storage::Result<storage::JournalState> state = storage::LookAtJournal(files, dataFile);
  const bool waits = !state && state.status() == Status::JournalForeign;
  std::string text = "belongs to " + user + ", who is neither you nor the owner of " +
                     std::string(storage::DataTableName) +
                     ", nor one its permissions let write it: qrk and qrkdb neither replay it "
                     "nor write through it, since anyone "
                     "who may write the directory may have put it there; ";
  text += waits ? "a save waits in it: if " + user +
                      " works on this data set, they finish it by starting qrk; else remove it"
                : "no save waits in it: remove it, and qrk makes a new one";
  return text;
}

bool CheckDataSet(FileSystem& files, std::string_view dbf, std::string_view dbt,
                  std::vector<std::string>& problems) {
  return CheckDataSet(files, dbf, dbt,
                      [&problems](std::string line) { problems.push_back(std::move(line)); });
}

bool CheckDataSet(FileSystem& files, std::string_view dbf, std::string_view dbt,
                  const std::function<void(std::string)>& report) {
  Problems problems(report);
  const std::size_t before = problems.size();
  if (CheckPackLeftovers(files, DirectoryOf(dbf), problems)) return false;
  if (CheckJournal(files, DirectoryOf(dbf), dbf, problems)) return false;
  const std::string tableName(dbf), memoName(dbt);
  CheckedFiles opened = OpenCheckedFiles(files, dbf, dbt, problems);
  if (!opened.table) return problems.size() == before;
  Table& table = *opened.table;

  const storage::Result<uint64_t> size = table.FileSize();
  if (!size) {
    problems.push_back(tableName + ": its size cannot be read " + CauseText(size.status()));
    return false;
  }
  CheckHeader(table, tableName, *size, problems);
  const bool layout = CheckLayout(table, tableName, problems);
  const RecordNo readable = CheckTableLength(files, table, tableName, *size, problems);
  std::optional<uint64_t> memoSize;
  if (opened.memo) memoSize = MemoSizeOf(*opened.memo, memoName, problems);

  storage::Result<storage::File> raw = files.Open(dbf, storage::Access::ReadOnly);
  const RecordWalk walk{.table = table,
                        .memo = memoSize ? &*opened.memo : nullptr,
                        .memoSize = memoSize.value_or(0),
                        .layout = layout,
                        .readable = readable,
                        .raw = raw ? &*raw : nullptr};
  std::vector<Stretch> stretches = CheckRecords(walk, problems);
  CheckMemoPlacement(walk, stretches, memoName, problems);
  return problems.size() == before;
}

}  // namespace tools
