// What the two phases of the pack share (pack_copy.cpp, pack_finish.cpp, pack_names.cpp).
#pragma once
#include <optional>
#include <span>
#include <string_view>

#include "pack/pack.h"
#include "storage/byte_buffer.h"

namespace pack {

// A name the pack needs that stands in its way, and the status that says how: SymbolicLink
// for a link, FileExists for a name that must be free, AccessDenied for a directory (or
// anything but a plain file) where a file is renamed, for a file this process may not
// rename or replace, or for a file that is no longer the one the pack made; FileNotFound
// for a file the pack renames that is gone.
struct NameInTheWay {
  std::string_view name;
  storage::Status status;
};

// The files a pack knows by identity when it checks the names.
struct OwnFiles {
  storage::FileId memo;                    // the open memo file, "QRK.DBT"
  std::optional<storage::FileId> newMemo;  // "Temp.DBT" once made; until then it must be free
  std::optional<storage::FileId> scratch;  // "Temp.DBX" once made; until then it must be free
};

// Every name the commit and the memo swap after it need (pack_names.cpp): "Temp.DBT" and
// "Temp.DBX" free or the pack's own files, "Temp.DBF" free, "QRK.DBT" the open memo file
// and "QRK.BAK" missing or a plain file, both of which this process may rename or
// replace. The first one in the way.
std::optional<NameInTheWay> CommitNamesInTheWay(const storage::FileSystem& files,
                                                const OwnFiles& own);
// What the memo swap of a committed pack needs: "Temp.DBT" (while still there) a plain
// file (newMemo, when known), "QRK.DBT" (while still there) a plain file this process may
// rename, and "QRK.BAK" as above.
std::optional<NameInTheWay> SwapNamesInTheWay(const storage::FileSystem& files,
                                              std::optional<storage::FileId> newMemo);
// "Temp.DBF" as a commit must be: a plain file.
std::optional<NameInTheWay> CommitFileInTheWay(const storage::FileSystem& files);
// Removes what a cut-off phase 1 left: "Temp.DBT" and "Temp.DBX" where they are plain files
// (nothing else there is the pack's), then syncs the directory. Only under the pack mutex
// and while no "Temp.DBF" exists: then no pack is running and none is committed. A file
// that cannot be removed now is tried again next time.
void RemovePhaseOneLeftovers(storage::FileSystem& files);

// The buffers of a pack, all taken from the heap before it makes anything.
struct PackBuffers {
  storage::ByteBuffer memoWindow;  // the read window over the memo file
  // A run of records; before them the header, and after the commit the table's copy.
  storage::ByteBuffer records;
  static storage::Result<PackBuffers> Allocate();
};

struct [[nodiscard]] PackedFiles {
  bool committed = false;  // "Temp.DBF" is there: phase 2 is due
  // Open (shared) on "Temp.DBT" once committed.
  std::optional<storage::MemoFile> newMemo;
  storage::RecordNo kept = 0;  // records in the packed table
  storage::RecordNo lastRead = 0;
  std::optional<PackFailure> failure;
};

// Phase 1: makes "Temp.DBT" and "Temp.DBX", marks record n, writes both from the open
// files and commits them as "Temp.DBF". When it could not, the temporary files are
// removed again, n's deletion byte is as it was, and failure names the step.
PackedFiles WritePackedFiles(storage::FileSystem& files, storage::Table& table,
                             storage::MemoFile& memo, std::span<uint8_t> buffer,
                             PackBuffers& buffers, storage::RecordNo n);

}  // namespace pack
