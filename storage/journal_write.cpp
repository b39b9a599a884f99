// The journal's write side: opening (or making) it, the commit of a batch, and the
// settling of an entry a cut left (storage/journal.h).
#include <algorithm>
#include <cassert>

#include "storage/byte_order.h"
#include "storage/data_set_files.h"
#include "storage/journal_internal.h"
#include "storage/station.h"

namespace storage {

namespace {

void PutLe64(uint8_t* p, uint64_t v) {
  PutLe32(p, static_cast<uint32_t>(v));
  PutLe32(p + 4, static_cast<uint32_t>(v >> 32));
}

constexpr std::array<uint8_t, JournalMagic.size()> Completed{};

// The entry is complete: its first bytes zeroed, so that it is no longer valid. Not
// synced: a cut that loses this leaves an entry whose replay writes what is there.
Status MarkComplete(File& journal) { return journal.Write(0, Completed); }

// The distinct files a batch writes, each synced once.
class FilesWritten {
 public:
  void Add(File& file, std::string_view name) {
    for (std::size_t i = 0; i < count_; ++i) {
      if (files_[i] == &file) return;
    }
    files_[count_] = &file;
    names_[count_] = name;
    ++count_;
  }
  // Every file synced (Sync), or with the saves' sync (SaveSync); the first failure, and
  // the name of the file it was.
  Status SyncAll(bool always, std::string_view& failed) {
    for (std::size_t i = 0; i < count_; ++i) {
      const Status synced = always ? files_[i]->Sync() : files_[i]->SaveSync();
      if (!IsOk(synced)) {
        failed = names_[i];
        return synced;
      }
    }
    return Status::Ok;
  }

 private:
  std::array<File*, JournalBatchWrites> files_{};
  std::array<std::string_view, JournalBatchWrites> names_{};
  std::size_t count_ = 0;
};

// The journal's directory as a name SyncDirectory takes.
std::string_view DirectoryName(std::string_view directory) {
  if (directory.empty()) return ".";
  return directory.size() > 1 ? directory.substr(0, directory.size() - 1) : directory;
}

}  // namespace

Journal::Journal(FileSystem& files, File file, ByteBuffer entry, Sharing sharing)
    : files_(&files),
      file_(std::move(file)),
      entry_(std::move(entry)),
      shared_(sharing == Sharing::Shared) {}

Result<Journal> Journal::Open(FileSystem& files, std::string_view dataFile, Sharing sharing) {
  const std::string_view directory = DirectoryOf(dataFile);
  std::array<char, MaxFileName + 1> path{};
  std::string_view name;
  if (!JoinName(directory, DataJournalName, path, name)) return Status::PathNotFound;
  Result<ByteBuffer> entry = ByteBuffer::Allocate(JournalCapacity);
  if (!entry) return entry.status();
  Result<File> file = files.Open(name, Access::ReadWrite);
  if (!file && file.status() == Status::FileNotFound) {
    file = files.CreateNew(name);
    // Another station made it meanwhile.
    if (!file && file.status() == Status::FileExists) file = files.Open(name, Access::ReadWrite);
    // The journal's name must be on the disk before any entry in it is relied on.
    if (file) {
      const Status synced = files.SyncDirectory(DirectoryName(directory));
      if (!IsOk(synced)) return synced;
    }
  }
  // One rule for every program: a journal whose entries the recovery would not replay is
  // not written through either (journal_internal.h).
  if (!file && ForeignJournalOwner(files, dataFile)) return Status::JournalForeign;
  if (!file) return file.status();
  if (!MayUseJournal(files, directory, *file)) return Status::JournalForeign;
  Journal journal(files, std::move(*file), std::move(*entry), sharing);
  std::copy(directory.begin(), directory.end(), journal.directory_.begin());
  journal.directoryLength_ = directory.size();
  return journal;
}

Result<JournalState> Journal::Settle() {
  const Status locked = Lock(LockMode::Wait);
  if (!IsOk(locked) && locked != Status::NoLocking) return locked;
  const Result<JournalState> settled = SettleLocked();
  // As for a commit, a refused unlock changes nothing of what was done.
  if (IsOk(locked)) static_cast<void>(Lock(LockMode::Release));
  return settled;
}

Result<JournalState> Journal::SettleLocked() {
  assert(IsOpen());
  assert((!shared_ || locked_) && "the journal is written under the journal lock");
  Entry entry;
  const Result<bool> found = ReadEntry(file_, entry_, entry);
  if (!found) return found.status();
  if (!*found) return JournalState::Empty;
  EntryFiles open;
  const Status opened = OpenEntryFiles(*files_, Directory(), entry, Access::ReadWrite, open);
  Result<JournalState> state = JournalState::Stale;
  // A file the entry names that is gone cannot take its writes: the entry no longer fits.
  if (opened != Status::FileNotFound) {
    if (!IsOk(opened)) return opened;
    state = StateOf(entry, open);
    if (!state) return state.status();
  }
  // Nothing of an entry someone else may have written goes into the files: the journal's
  // name may have been given to another file since it was opened.
  if (*state == JournalState::Pending && !MayUseJournal(*files_, Directory(), file_)) {
    return Status::JournalForeign;
  }
  if (*state == JournalState::Pending) {
    for (std::size_t i = 0; i < entry.count; ++i) {
      const EntryWrite& write = entry.writes[i];
      File& file = *open.For(write.name);
      Status made = Status::Ok;
      if (write.kind == JournalWrite::Cut) made = file.Truncate(write.offset);
      if (write.kind == JournalWrite::InPlace || write.kind == JournalWrite::Fresh) {
        made = file.Write(write.offset, write.bytes);
      }
      if (!IsOk(made)) return made;
    }
  }
  // Done or just made: on the disk before the entry goes (a writer that died may have
  // made its writes without syncing them).
  for (std::size_t i = 0; i < open.count && *state != JournalState::Stale; ++i) {
    const Status synced = open.files[i].Sync();
    if (!IsOk(synced)) return synced;
  }
  const Status marked = MarkComplete(file_);
  if (!IsOk(marked)) return marked;
  return *state;
}

Status Journal::WriteEntry(std::span<const uint8_t> entry) {
  assert((!shared_ || locked_) && "the journal is written under the journal lock");
  const Status written = file_.Write(0, entry);
  return IsOk(written) ? file_.Sync() : written;
}

Status Journal::Empty() {
  const Status locked = Lock(LockMode::Wait);
  if (!IsOk(locked) && locked != Status::NoLocking) return locked;
  const Result<JournalState> settled = SettleLocked();
  Status status = settled.status();
  if (IsOk(status)) status = MarkComplete(file_);
  if (IsOk(status)) status = file_.Sync();
  if (IsOk(locked)) static_cast<void>(Lock(LockMode::Release));
  return status;
}

// ---- Batches ----

JournalBatch::JournalBatch(Journal& journal, Ends ends) : journal_(journal), ends_(ends) {
  assert(journal.IsOpen());
}

JournalBatch::~JournalBatch() { assert(count_ == 0 && "a batch's writes are committed"); }

void JournalBatch::Stage(Staged staged) {
  assert(count_ < writes_.size() && "a batch holds at most JournalBatchWrites writes");
  assert(JournaledName(staged.name) && "a journaled file is one of the data set's");
  writes_[count_++] = staged;
}

void JournalBatch::InPlace(File& file, std::string_view name, uint64_t offset,
                           std::span<const uint8_t> bytes) {
  Stage({JournalWrite::InPlace, &file, name, offset, bytes});
}

void JournalBatch::Fresh(File& file, std::string_view name, uint64_t offset,
                         std::span<const uint8_t> bytes) {
  Stage({JournalWrite::Fresh, &file, name, offset, bytes});
}

void JournalBatch::Cut(File& file, std::string_view name, uint64_t size) {
  Stage({JournalWrite::Cut, &file, name, size, {}});
}

void JournalBatch::Holds(File& file, std::string_view name, uint64_t size) {
  Stage({JournalWrite::Holds, &file, name, size, {}});
}

namespace {

// A staged write made in its file: its bytes, or the cut.
template <typename Staged>
Status Make(const Staged& write) {
  switch (write.kind) {
    case JournalWrite::Cut: return write.file->Truncate(write.offset);
    case JournalWrite::Holds: return Status::Ok;
    case JournalWrite::InPlace:
    case JournalWrite::Fresh: break;
  }
  return write.file->Write(write.offset, write.bytes);
}

}  // namespace

// A commit's steps, each done only while every one before it went well (status): the
// entry planned and built in the journal's buffer, the fresh writes too long for it made
// first, the entry written, the writes made and synced, and where one of them failed once
// the entry was on the disk, the in-place writes put back.
class JournalBatch::Committing {
 public:
  Committing(JournalBatch& batch, std::span<const Staged> writes)
      : batch_(batch), journal_(batch.journal_), writes_(writes) {}

  Status Run() {
    // What a writer that died left comes first: its entry is the one this commit replaces.
    if (const Result<JournalState> settled = journal_.SettleLocked(); !settled) {
      status_ = settled.status();
    }
    PlanEntry();
    BuildEntry();
    if (IsOk(status_) && journaled_) WriteEntry();
    // From here on the entry, when there is one, is on the disk: the writes may be cut.
    const bool entryOnDisk = journaled_ && IsOk(status_);
    const std::size_t made = MakeWrites();
    // The mark is no step the recovery needs (the entry's writes are on the disk, and a
    // replay of them changes nothing): a failed one is no failure of the commit.
    if (entryOnDisk && IsOk(status_)) static_cast<void>(MarkComplete(journal_.file_));
    if (entryOnDisk && !IsOk(status_)) PutBack(made);
    return status_;
  }

 private:
  // How long the entry may be: fresh writes that would make it longer than the longest go
  // to the disk before it; the journal's buffer grows to take the rest.
  void PlanEntry() {
    std::size_t need = EntryHeaderSize + ChecksumSize;
    for (std::size_t i = 0; i < writes_.size(); ++i) {
      const Staged& write = writes_[i];
      const std::size_t copies = write.kind == JournalWrite::InPlace ? 2
                                 : write.kind == JournalWrite::Fresh ? 1
                                                                     : 0;
      const std::size_t size = WriteHeaderSize + write.name.size() + copies * write.bytes.size();
      early_[i] = write.kind == JournalWrite::Fresh && need + size > JournalLongestEntry;
      if (!early_[i]) need += size;
    }
    assert(need <= JournalLongestEntry && "every in-place write fits an entry");
    if (IsOk(status_) && need > journal_.entry_.size()) {
      Result<ByteBuffer> longer = ByteBuffer::Allocate(need);
      status_ = longer.status();
      if (longer) journal_.entry_ = std::move(*longer);
    }
  }

  // The entry, built in the journal's buffer: every in-place write that changes bytes,
  // with the bytes it goes over, and the fresh writes and cuts beside them.
  void BuildEntry() {
    entry_ = journal_.entry_.Bytes();
    at_ = EntryHeaderSize;
    for (std::size_t i = 0; i < writes_.size() && IsOk(status_); ++i) {
      if (!early_[i]) AddToEntry(i);
    }
  }

  void AddToEntry(std::size_t i) {
    const Staged& write = writes_[i];
    uint8_t* header = entry_.data() + at_;
    std::fill(header, header + WriteHeaderSize, uint8_t{0});
    header[0] = static_cast<uint8_t>(write.kind);
    header[1] = static_cast<uint8_t>(write.name.size());
    PutLe32(header + 4, static_cast<uint32_t>(write.bytes.size()));
    PutLe64(header + 8, write.offset);
    const auto place = [this](std::size_t offset) {
      return entry_.begin() + static_cast<std::ptrdiff_t>(offset);
    };
    std::size_t next = at_ + WriteHeaderSize;
    std::copy(write.name.begin(), write.name.end(), place(next));
    next += write.name.size();
    std::copy(write.bytes.begin(), write.bytes.end(), place(next));
    next += write.bytes.size();
    if (write.kind == JournalWrite::InPlace) {
      // The old bytes, as the file holds them now (under the caller's lock of them).
      const std::span<uint8_t> before = entry_.subspan(next, write.bytes.size());
      std::fill(before.begin(), before.end(), uint8_t{0});
      const Partial read = write.file->ReadUpTo(write.offset, before);
      if (!IsOk(read.status) && read.status != Status::ShortRead) {
        status_ = read.status;
        batch_.failed_ = write.name;
        return;
      }
      // Bytes that stay as they are need no entry: a cut can only keep them.
      if (read.done == before.size() &&
          std::equal(before.begin(), before.end(), write.bytes.begin())) {
        return;
      }
      old_[i] = before;
      next += before.size();
      journaled_ = true;
    }
    at_ = next;
    ++entered_;
  }

  // Fresh writes too long for the entry are on the disk before it names what needs them;
  // then the entry, synced.
  void WriteEntry() {
    FilesWritten earlyFiles;
    for (std::size_t i = 0; i < writes_.size() && IsOk(status_); ++i) {
      if (!early_[i]) continue;
      status_ = Make(writes_[i]);
      earlyFiles.Add(*writes_[i].file, writes_[i].name);
      if (!IsOk(status_)) batch_.failed_ = writes_[i].name;
    }
    if (IsOk(status_)) status_ = earlyFiles.SyncAll(true, batch_.failed_);
    if (!IsOk(status_)) return;
    std::copy(JournalMagic.begin(), JournalMagic.end(), entry_.begin());
    PutLe32(entry_.data() + 8, static_cast<uint32_t>(at_ + ChecksumSize));
    PutLe32(entry_.data() + 12, entered_);
    PutLe32(entry_.data() + at_, Crc32(entry_.first(at_)));
    status_ = journal_.WriteEntry(entry_.first(at_ + ChecksumSize));
    // An entry that may be in the journal though its sync failed must not be replayed:
    // nothing of it was made.
    if (!IsOk(status_)) static_cast<void>(MarkComplete(journal_.file_));
  }

  // The writes made in their files (the early ones only where no entry was written) and
  // synced as the batch ends; the number made or tried.
  std::size_t MakeWrites() {
    FilesWritten written;
    std::size_t made = 0;
    for (; made < writes_.size() && IsOk(status_); ++made) {
      const Staged& write = writes_[made];
      if ((early_[made] && journaled_) || write.kind == JournalWrite::Holds) continue;
      status_ = Make(write);
      written.Add(*write.file, write.name);
      if (!IsOk(status_)) batch_.failed_ = write.name;
    }
    // The entry may be written over by the next commit only once its writes are on the
    // disk.
    if (IsOk(status_) && journaled_) status_ = written.SyncAll(true, batch_.failed_);
    if (IsOk(status_) && !journaled_ && batch_.ends_ == Ends::Saved) {
      status_ = written.SyncAll(false, batch_.failed_);
    }
    return made;
  }

  // A write or sync failed: the in-place bytes go back to what they were, so that no
  // recovery makes what the caller is told failed. Should that fail too, the entry stays,
  // and the recovery makes the save whole instead.
  void PutBack(std::size_t made) {
    Status undone = Status::Ok;
    FilesWritten restored;
    for (std::size_t i = 0; i < made && IsOk(undone); ++i) {
      if (old_[i].empty()) continue;
      undone = writes_[i].file->Write(writes_[i].offset, old_[i]);
      restored.Add(*writes_[i].file, writes_[i].name);
    }
    // Put back, the old bytes are what every station reads, synced or not (a disk that
    // refuses the sync as well keeps nothing for sure): the entry goes.
    std::string_view notRestored;
    if (IsOk(undone)) static_cast<void>(restored.SyncAll(true, notRestored));
    if (IsOk(undone)) static_cast<void>(MarkComplete(journal_.file_));
  }

  JournalBatch& batch_;
  Journal& journal_;
  std::span<const Staged> writes_;
  Status status_ = Status::Ok;
  std::array<bool, JournalBatchWrites> early_{};  // fresh writes made before the entry
  std::span<uint8_t> entry_;
  std::size_t at_ = 0;  // the entry's length so far
  uint32_t entered_ = 0;
  bool journaled_ = false;  // an in-place write changes bytes: the entry is written
  std::array<std::span<const uint8_t>, JournalBatchWrites> old_{};  // in place: the old bytes
};

Status JournalBatch::Commit() {
  if (count_ == 0) return Status::Ok;
  Committing commit(*this, std::span<const Staged>(writes_.data(), std::exchange(count_, 0)));
  failed_ = DataJournalName;
  const Status locked = journal_.Lock(LockMode::Wait);
  if (!IsOk(locked) && locked != Status::NoLocking) return locked;
  const Status status = commit.Run();
  // A refused unlock (asked twice, storage/locks.h) changes nothing of what was made: the
  // lock goes with the journal's file at the latest.
  if (IsOk(locked)) static_cast<void>(journal_.Lock(LockMode::Release));
  if (IsOk(status)) failed_ = {};
  return status;
}

Result<JournalState> RecoverJournal(FileSystem& files, std::string_view dataFile) {
  Result<Journal> journal = Journal::Open(files, dataFile, Sharing::Shared);
  if (!journal) return journal.status();
  return journal->Settle();
}

Result<JournalState> RecoverJournalAtStart(FileSystem& files) {
  Result<File> table = files.Open(DataTableName);
  if (!table) return JournalState::Empty;
  const Result<JournalState> state = [&]() -> Result<JournalState> {
    const PackMutex mutex(*table);
    if (!mutex) return mutex.status();
    if (files.Exists(PackCommitName)) return JournalState::Empty;
    return RecoverJournal(files, DataTableName);
  }();
  // Closing the file lets go of the mutex in any case.
  static_cast<void>(table->Close());
  return state;
}

}  // namespace storage
