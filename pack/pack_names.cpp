// The names a pack makes, replaces and renames, checked before it writes anything, again
// right before its commit, and before the memo swap: in a shared data directory another
// user may put a link, a directory or a file of their own at any of them, and the pack
// must neither write through, rename over nor remove what it did not make.
#include "pack/pack_internal.h"
#include "storage/data_set_files.h"

using storage::FileSystem;
using storage::NameKind;
using storage::Status;

namespace pack {

namespace {

// A name that must be free.
std::optional<NameInTheWay> NotFree(const FileSystem& files, std::string_view name) {
  switch (files.Look(name).kind) {
    case NameKind::Missing: return std::nullopt;
    case NameKind::SymbolicLink: return NameInTheWay{name, Status::SymbolicLink};
    case NameKind::PlainFile:
    case NameKind::Other: break;
  }
  return NameInTheWay{name, Status::FileExists};
}

// A name that must be a plain file this process may rename (or replace), the file `own`
// when that is given; a missing one is fine only where `missingIsFine`.
std::optional<NameInTheWay> NotMovable(const FileSystem& files, std::string_view name,
                                       std::optional<storage::FileId> own, bool missingIsFine) {
  const storage::NameEntry entry = files.Look(name);
  switch (entry.kind) {
    case NameKind::Missing:
      if (missingIsFine) return std::nullopt;
      return NameInTheWay{name, Status::FileNotFound};
    case NameKind::SymbolicLink: return NameInTheWay{name, Status::SymbolicLink};
    case NameKind::Other: return NameInTheWay{name, Status::AccessDenied};
    case NameKind::PlainFile: break;
  }
  if (!entry.movable || (own && entry.file != *own))
    return NameInTheWay{name, Status::AccessDenied};
  return std::nullopt;
}

// A name the pack made its file under: still that file, or else free.
std::optional<NameInTheWay> OwnOrFree(const FileSystem& files, std::string_view name,
                                      std::optional<storage::FileId> own) {
  return own ? NotMovable(files, name, own, false) : NotFree(files, name);
}

// The journal, which the pack empties before it copies the packed table: missing (it is
// made then) or a plain file, never a link.
std::optional<NameInTheWay> JournalInTheWay(const FileSystem& files) {
  switch (files.Look(storage::DataJournalName).kind) {
    case NameKind::Missing:
    case NameKind::PlainFile: return std::nullopt;
    case NameKind::SymbolicLink:
      return NameInTheWay{storage::DataJournalName, Status::SymbolicLink};
    case NameKind::Other: break;
  }
  return NameInTheWay{storage::DataJournalName, Status::AccessDenied};
}

}  // namespace

std::optional<NameInTheWay> CommitNamesInTheWay(const FileSystem& files, const OwnFiles& own) {
  if (auto blocked = JournalInTheWay(files)) return blocked;
  if (auto blocked = OwnOrFree(files, storage::PackTempMemoName, own.newMemo)) return blocked;
  if (auto blocked = OwnOrFree(files, storage::PackScratchName, own.scratch)) return blocked;
  if (auto blocked = NotFree(files, storage::PackCommitName)) return blocked;
  if (auto blocked = NotMovable(files, storage::DataMemoName, own.memo, false)) return blocked;
  return NotMovable(files, storage::DataBackupName, std::nullopt, true);
}

std::optional<NameInTheWay> SwapNamesInTheWay(const FileSystem& files,
                                              std::optional<storage::FileId> newMemo) {
  if (auto blocked = JournalInTheWay(files)) return blocked;
  if (auto blocked = NotMovable(files, storage::PackTempMemoName, newMemo, true)) return blocked;
  if (auto blocked = NotMovable(files, storage::DataMemoName, std::nullopt, true)) return blocked;
  return NotMovable(files, storage::DataBackupName, std::nullopt, true);
}

std::optional<NameInTheWay> CommitFileInTheWay(const FileSystem& files) {
  return NotMovable(files, storage::PackCommitName, std::nullopt, true);
}

void RemovePhaseOneLeftovers(FileSystem& files) {
  bool removed = false;
  for (std::string_view name : {storage::PackTempMemoName, storage::PackScratchName}) {
    if (files.Look(name).kind == NameKind::PlainFile) {
      removed = IsOk(files.Unlink(name)) || removed;
    }
  }
  // Leftovers that come back after a power cut are removed the next time.
  if (removed) static_cast<void>(files.SyncDirectory());
}

}  // namespace pack
