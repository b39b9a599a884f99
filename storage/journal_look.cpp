// Looking at a data set's journal without changing it (storage/journal.h): what qrkfind
// and qrkdb check need to know of it.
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
  return StateOf(entry, open);
}

}  // namespace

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
