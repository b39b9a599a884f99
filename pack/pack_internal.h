// What the two phases of the pack share (pack_copy.cpp, pack_finish.cpp).
#pragma once
#include <optional>
#include <span>

#include "pack/pack.h"

namespace pack {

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
                             storage::RecordNo n);

}  // namespace pack
