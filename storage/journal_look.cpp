// Looking at a data set's journal without changing it (storage/journal.h): what qrkfind
// and qrkdb check need to know of it.
#include <sys/stat.h>

#include "storage/data_set_files.h"
#include "storage/journal_internal.h"

namespace storage {

namespace {

// The entry of the journal open on journal, held against its files.
Result<JournalState> StateOfJournal(FileSystem& files, std::string_view dataFile,
                                    const File& journal, ByteBuffer& buffer) {
  Entry entry;
  const Result<bool> found = ReadEntry(journal, buffer, entry);
  if (!found) return found.status();
  if (!*found) return JournalState::Empty;
  EntryFiles open;
  const Status opened = OpenEntryFiles(files, DirectoryOf(dataFile), entry, Access::ReadOnly, open);
  // A file the entry names that is gone cannot take its writes: the entry no longer fits.
  if (opened == Status::FileNotFound) return JournalState::Stale;
  if (!IsOk(opened)) return opened;
  const Result<JournalState> state = StateOf(entry, open);
  // The one rule of every recovery (Journal::Settle): a start-up that only looks refuses
  // such a journal as qrk's would. One that waits for nothing is no harm to a reader.
  if (state && *state == JournalState::Pending &&
      !MayUseJournal(files, DirectoryOf(dataFile), journal)) {
    return Status::JournalForeign;
  }
  return state;
}

// What the names of the journal and of the table in directory are now; Missing entries
// for names too long to be a data set's.
struct Owners {
  NameEntry journal;
  NameEntry table;
};

Owners NamesOf(const FileSystem& files, std::string_view directory) {
  std::array<char, MaxFileName + 1> journalPath{};
  std::array<char, MaxFileName + 1> tablePath{};
  std::string_view journalName;
  std::string_view tableName;
  if (!JoinName(directory, DataJournalName, journalPath, journalName) ||
      !JoinName(directory, DataTableName, tablePath, tableName)) {
    return {};
  }
  return {files.Look(journalName), files.Look(tableName)};
}

bool Trusted(const FileSystem& files, const Owners& names) {
  const bool table = names.table.kind == NameKind::PlainFile;
  return JournalOwnerTrusted(files, names.journal.owner,
                             table ? std::optional(names.table) : std::nullopt);
}

// Whether the permission bits of table let user write it (ACLs aside): as its owner, as a
// member of its group, or as anyone else.
bool MayWriteTable(const FileSystem& files, uint32_t user, const NameEntry& table) {
  if (user == table.owner) return (table.mode & S_IWUSR) != 0;
  if (files.UserInGroup(user, table.group)) return (table.mode & S_IWGRP) != 0;
  return (table.mode & S_IWOTH) != 0;
}

}  // namespace

bool JournalOwnerTrusted(const FileSystem& files, uint32_t owner,
                         const std::optional<NameEntry>& table) {
  constexpr uint32_t Root = 0;
  if (owner == Root || owner == files.UserId()) return true;
  return table && (owner == table->owner || MayWriteTable(files, owner, *table));
}

std::optional<uint32_t> ForeignJournalOwner(const FileSystem& files, std::string_view dataFile) {
  const Owners names = NamesOf(files, DirectoryOf(dataFile));
  if (names.journal.kind != NameKind::PlainFile || Trusted(files, names)) return std::nullopt;
  return names.journal.owner;
}

bool MayUseJournal(const FileSystem& files, std::string_view directory, const File& journal) {
  const Owners names = NamesOf(files, directory);
  return names.journal.kind == NameKind::PlainFile && names.journal.file == journal.Identity() &&
         Trusted(files, names);
}

Result<JournalState> LookAtJournal(FileSystem& files, std::string_view dataFile) {
  std::array<char, MaxFileName + 1> path{};
  std::string_view name;
  if (!JoinName(DirectoryOf(dataFile), DataJournalName, path, name)) return Status::PathNotFound;
  Result<File> journal = files.Open(name, Access::ReadOnly);
  if (!journal) {
    if (journal.status() == Status::FileNotFound) return JournalState::Empty;
    return journal.status();
  }
  Result<ByteBuffer> buffer = ByteBuffer::Allocate(JournalCapacity);
  if (!buffer) return buffer.status();
  // Taken shared, the lock waits for a commit at work elsewhere: its entry is then complete.
  const Status locked = journal->LockShared(JournalLockOffset, JournalLockLength, Blocking::Wait);
  if (!IsOk(locked)) return locked;
  const Result<JournalState> state = StateOfJournal(files, dataFile, *journal, *buffer);
  // Closing the journal lets the lock go in any case.
  static_cast<void>(journal->Close());
  return state;
}

}  // namespace storage
