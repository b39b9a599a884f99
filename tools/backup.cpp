// A copy of the data set as it was at one moment (tools/backup.h).
#include "tools/backup.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "storage/data_set_files.h"
#include "storage/dbase_format.h"
#include "storage/journal.h"
#include "storage/locks.h"
#include "storage/memo_file.h"
#include "storage/station.h"
#include "storage/table.h"
#include "tools/whole_set_lock.h"

using storage::File;
using storage::FileSystem;
using storage::Status;

namespace tools {

namespace {

constexpr std::string_view Dbf = storage::DataTableName;
constexpr std::string_view Dbt = storage::DataMemoName;
constexpr std::size_t CopyChunk = 65536;

// One file of the data set and its copy.
struct FilePair {
  std::string_view name;      // the data set's name for it
  std::string_view copyName;  // the copy's, a work file of the new data set
  File from;                  // read only
  File to;
};

// Bytes [begin, end) of the file into its copy, at the same offsets.
SetOutcome CopyRange(FilePair& pair, uint64_t begin, uint64_t end, std::vector<uint8_t>& chunk) {
  for (uint64_t at = begin; at < end; at += chunk.size()) {
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(end - at, chunk.size()));
    const std::span<uint8_t> part(chunk.data(), n);
    const Status read = pair.from.Read(at, part);
    if (!IsOk(read)) return {SetStep::SourceRead, read, pair.name};
    const Status written = pair.to.Write(at, part);
    if (!IsOk(written)) return {SetStep::Write, written, pair.copyName};
  }
  return {};
}

// The memo file's size under its lock: no append is half made then.
storage::Result<uint64_t> SettledMemoSize(storage::MemoFile& memo) {
  storage::MemoLock lock(memo);
  if (!lock) return lock.status();
  return lock.Finish(memo.FileSize());
}

// Step 2: the table and the rest of the memo file, as they are under the locks.
SetOutcome CopyUnderLocks(storage::Table& table, storage::MemoFile& memo, FilePair& tablePair,
                          FilePair& memoPair, uint64_t floor, std::vector<uint8_t>& chunk) {
  WholeSetLock lock(table, memo);
  if (!lock) return {SetStep::SourceRead, lock.status(), Dbf};
  const uint64_t end = table.HeaderLength() + uint64_t{table.Count()} * table.RecordLength();
  SetOutcome copied = CopyRange(tablePair, 0, end, chunk);
  if (copied.Done()) {
    const Status ended = tablePair.to.Write(end, std::span<const uint8_t>(&storage::EndByte, 1));
    if (!IsOk(ended)) copied = {SetStep::Write, ended, tablePair.copyName};
  }
  const storage::Result<uint64_t> size = memo.FileSize();
  if (copied.Done() && !size) copied = {SetStep::SourceRead, size.status(), Dbt};
  // Only a program that keeps out of the protocol can have cut the memo file meanwhile.
  if (copied.Done() && *size < floor) copied = {SetStep::SourceRead, Status::ShortRead, Dbt};
  if (copied.Done()) copied = CopyRange(memoPair, 0, storage::MemoBlockSize, chunk);
  if (copied.Done()) copied = CopyRange(memoPair, floor, *size, chunk);
  const Status unlocked = lock.Unlock();
  if (copied.Done() && !IsOk(unlocked)) copied = {SetStep::SourceRead, unlocked, Dbf};
  return copied;
}

// A save a power cut left unfinished may hold a record in part, which the copy would keep:
// it is finished first (qrk, qrkdb check --repair), and the copy made then. So is one that
// waits in a journal of another user, which nobody replays until the user says whose it
// is.
SetOutcome SaveWaiting(FileSystem& source) {
  const storage::Result<storage::JournalState> journal = storage::LookAtJournal(source, Dbf);
  if (!journal && journal.status() == Status::JournalForeign) {
    return {SetStep::SourceJournal, Status::JournalForeign, storage::DataJournalName};
  }
  if (!journal) return {SetStep::SourceRead, journal.status(), storage::DataJournalName};
  if (*journal == storage::JournalState::Pending) {
    return {SetStep::SourceJournal, Status::JournalPending, storage::DataJournalName};
  }
  return {};
}

// A copy complete: on the disk, then closed.
SetOutcome Finish(FilePair& pair) {
  Status status = pair.to.Sync();
  const Status closed = pair.to.Close();
  status = storage::FirstFailure(status, closed);
  if (!IsOk(status)) return {SetStep::Sync, status, pair.copyName};
  return {};
}

}  // namespace

SetOutcome BackupDataSet(FileSystem& source, FileSystem& target, bool replace,
                         storage::RecordNo& records) {
  records = 0;
  storage::CommandStation station;
  const Status entered = station.Enter(source, Dbf, storage::CommandAccess::Reading);
  if (!IsOk(entered)) return {SetStep::SourceOpen, entered, Dbf};
  if (station.PackLeftUnfinished()) return {SetStep::SourcePack, Status::PackUnfinished, Dbf};
  if (const SetOutcome waits = SaveWaiting(source); !waits.Done()) return waits;
  storage::Result<storage::Table> table = storage::Table::OpenSharedForReading(source, Dbf);
  if (!table) return {SetStep::SourceOpen, table.status(), Dbf};
  storage::Result<storage::MemoFile> memo = storage::MemoFile::OpenSharedForReading(source, Dbt);
  if (!memo) return {SetStep::SourceOpen, memo.status(), Dbt};
  FilePair pairs[2] = {{Dbf, WorkTableName, {}, {}}, {Dbt, WorkMemoName, {}, {}}};
  FilePair& tablePair = pairs[0];
  FilePair& memoPair = pairs[1];
  for (FilePair& pair : pairs) {
    storage::Result<File> from = source.Open(pair.name, storage::Access::ReadOnly);
    if (!from) return {SetStep::SourceOpen, from.status(), pair.name};
    pair.from = std::move(*from);
  }

  NewDataSet set(target, replace, tablePair.from.Identity());
  if (const SetOutcome begun = set.Begin(); !begun.Done()) return begun;
  for (const auto part : {NewDataSet::Part::Table, NewDataSet::Part::Memo}) {
    storage::Result<File> made = set.Create(part);
    if (!made) return {SetStep::Create, made.status(), NewDataSet::WorkName(part)};
    pairs[part == NewDataSet::Part::Table ? 0 : 1].to = std::move(*made);
  }

  std::vector<uint8_t> chunk(CopyChunk);
  const storage::Result<uint64_t> settled = SettledMemoSize(*memo);
  if (!settled) return {SetStep::SourceRead, settled.status(), Dbt};
  const uint64_t floor = std::min(*settled, storage::MemoAppendFloor(*settled));
  SetOutcome copied = CopyRange(memoPair, storage::MemoBlockSize, floor, chunk);
  // The bulk goes to the disk before the locks are taken: the writes made under them then
  // never wait for the system to write back what came before.
  if (copied.Done()) {
    const Status synced = memoPair.to.Sync();
    if (!IsOk(synced)) copied = {SetStep::Sync, synced, memoPair.copyName};
  }
  if (copied.Done()) copied = CopyUnderLocks(*table, *memo, tablePair, memoPair, floor, chunk);
  if (!copied.Done()) return copied;
  records = table->Count();

  // The copies are made: the data set is let go before they are synced, which may take long.
  static_cast<void>(table->Close());
  static_cast<void>(memo->Close());
  for (FilePair& pair : pairs) static_cast<void>(pair.from.Close());
  station.Leave();
  for (FilePair& pair : pairs) {
    const SetOutcome finished = Finish(pair);
    if (!finished.Done()) return finished;
  }
  return set.Commit();
}

}  // namespace tools
