// A data set written into another directory and put in place by renames
// (tools/new_data_set.h).
#include "tools/new_data_set.h"

#include "storage/data_set_files.h"
#include "storage/journal.h"
#include "storage/station.h"

using storage::FileId;
using storage::NameKind;
using storage::Status;

namespace tools {

namespace {

constexpr std::array<NewDataSet::Part, 2> Parts = {NewDataSet::Part::Table, NewDataSet::Part::Memo};

std::size_t Index(NewDataSet::Part part) { return static_cast<std::size_t>(part); }

// Whether the journal there is one the programs use for the new data set, whose table is
// this user's (storage::JournalOwnerTrusted).
bool UsableJournal(const storage::FileSystem& files, const storage::NameEntry& journal) {
  return storage::JournalOwnerTrusted(files, journal.owner, std::nullopt);
}

}  // namespace

NewDataSet::NewDataSet(storage::FileSystem& files, bool replace, FileId source)
    : files_(files), replace_(replace), source_(source) {}

NewDataSet::~NewDataSet() {
  if (!committed_) Abandon();
}

std::string_view NewDataSet::WorkName(Part part) {
  return part == Part::Table ? WorkTableName : WorkMemoName;
}

std::string_view NewDataSet::FinalName(Part part) {
  return part == Part::Table ? storage::DataTableName : storage::DataMemoName;
}

SetOutcome NewDataSet::LookAt(std::string_view name) const {
  const storage::NameEntry entry = files_.Look(name);
  if (entry.kind == NameKind::Missing) return {};
  if (!replace_) return {SetStep::Taken, Status::FileExists, name};
  if (entry.kind == NameKind::SymbolicLink) return {SetStep::NotPlain, Status::SymbolicLink, name};
  if (entry.kind != NameKind::PlainFile) return {SetStep::NotPlain, Status::AccessDenied, name};
  if (entry.file == source_) return {SetStep::SameFiles, Status::FileExists, name};
  return {};
}

SetOutcome NewDataSet::Begin() {
  for (const Part part : Parts) {
    const SetOutcome free = LookAt(FinalName(part));
    if (!free.Done()) return free;
  }
  if (files_.Exists(storage::PackCommitName)) {
    return {SetStep::TargetPack, Status::PackUnfinished, storage::PackCommitName};
  }
  // A journal there is emptied at the commit: never through a link. One of a user the new
  // data set's programs would not trust is removed instead, so it must be removable.
  const storage::NameEntry journal = files_.Look(storage::DataJournalName);
  switch (journal.kind) {
    case NameKind::Missing: break;
    case NameKind::PlainFile:
      if (!UsableJournal(files_, journal) && !journal.movable) {
        return {SetStep::Leftover, Status::AccessDenied, storage::DataJournalName};
      }
      break;
    case NameKind::SymbolicLink:
      return {SetStep::NotPlain, Status::SymbolicLink, storage::DataJournalName};
    case NameKind::Other:
      return {SetStep::NotPlain, Status::AccessDenied, storage::DataJournalName};
  }
  for (const Part part : Parts) {
    const std::string_view work = WorkName(part);
    if (!files_.Exists(work)) continue;
    if (!replace_) return {SetStep::Leftover, Status::FileExists, work};
    // Unlink refuses a link or anything but a plain file: nothing else is removed.
    const Status removed = files_.Unlink(work);
    if (!IsOk(removed)) return {SetStep::Leftover, removed, work};
  }
  return {};
}

storage::Result<storage::File> NewDataSet::Create(Part part) {
  storage::Result<storage::File> file = files_.CreateNew(WorkName(part));
  if (file) Made(part, file->Identity());
  return file;
}

void NewDataSet::Made(Part part, FileId file) { made_[Index(part)] = file; }

SetOutcome NewDataSet::ReplaceTable() {
  storage::CommandStation there;
  // The open for writing refuses a link; the mutex waits for a pack or a command there.
  const Status entered =
      there.Enter(files_, storage::DataTableName, storage::CommandAccess::Writing);
  if (!IsOk(entered)) return {SetStep::Replace, entered, storage::DataTableName};
  if (there.PackLeftUnfinished()) {
    return {SetStep::TargetPack, Status::PackUnfinished, storage::PackCommitName};
  }
  const storage::Result<bool> present = there.StationsPresent();
  if (!present) return {SetStep::Replace, present.status(), storage::DataTableName};
  if (*present) return {SetStep::InUse, Status::SharingViolation, storage::DataTableName};
  Status status = files_.Unlink(storage::DataTableName);
  if (IsOk(status)) status = files_.SyncDirectory();
  if (!IsOk(status)) return {SetStep::Replace, status, storage::DataTableName};
  return {};
}

SetOutcome NewDataSet::Commit() {
  for (const Part part : Parts) {
    const std::string_view work = WorkName(part);
    if (files_.Look(work).file != made_[Index(part)]) {
      return {SetStep::Rename, Status::FileNotFound, work};
    }
    const SetOutcome free = LookAt(FinalName(part));
    if (!free.Done()) return free;
  }
  if (files_.Exists(storage::PackCommitName)) {
    return {SetStep::TargetPack, Status::PackUnfinished, storage::PackCommitName};
  }
  if (replace_ && files_.Look(storage::DataTableName).kind != NameKind::Missing) {
    const SetOutcome replaced = ReplaceTable();
    if (!replaced.Done()) return replaced;
  }
  // A journal there is the old data set's, or one an earlier data set left: no entry of it
  // may ever be replayed onto the new files. (Its table is gone by now, so settling it
  // writes nothing.) One of another user goes: the new files would not be journaled
  // through it.
  const storage::NameEntry left = files_.Look(storage::DataJournalName);
  if (left.kind == NameKind::PlainFile && !UsableJournal(files_, left)) {
    const Status removed = files_.Unlink(storage::DataJournalName);
    if (!IsOk(removed)) return {SetStep::Replace, removed, storage::DataJournalName};
  } else if (left.kind == NameKind::PlainFile) {
    storage::Result<storage::Journal> journal =
        storage::Journal::Open(files_, storage::DataTableName, storage::Sharing::Shared);
    const Status emptied = journal ? journal->Empty() : journal.status();
    if (!IsOk(emptied)) return {SetStep::Replace, emptied, storage::DataJournalName};
  }
  // The memo file first: QRK.DBF is the name that makes the data set.
  for (const Part part : {Part::Memo, Part::Table}) {
    const Status renamed = files_.Rename(WorkName(part), FinalName(part));
    if (!IsOk(renamed)) return {SetStep::Rename, renamed, FinalName(part)};
  }
  committed_ = true;
  const Status synced = files_.SyncDirectory();
  if (!IsOk(synced)) return {SetStep::DirectorySync, synced, {}};
  return {};
}

void NewDataSet::Abandon() {
  for (const Part part : Parts) {
    const FileId made = made_[Index(part)];
    if (made == FileId{}) continue;
    for (const std::string_view name : {WorkName(part), FinalName(part)}) {
      if (files_.Look(name).file == made) static_cast<void>(files_.Unlink(name));
    }
    made_[Index(part)] = {};
  }
}

}  // namespace tools
