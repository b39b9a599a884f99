// The states a power cut may leave: from a copy of a directory taken before a run and the
// changes a FaultyFileSystem recorded during it (file_recorder.h), every state of the
// directory's files that the disk may hold after the power fails at any moment of the run.
// The directory is one of a MemoryDisk (memory_file_system.h): a replay makes no file.
//
// The model (what the disk may have kept when the power fails after the first `cut`
// recorded operations completed):
//   - File data. Every write and cut of a file made before that file's last completed
//     sync is on the disk. Of those made after it (pending), any subset may have reached
//     the disk, applied in their order: a write that is kept after one that is lost
//     finds the lost one's bytes as they were before (zeros where the file had not
//     reached yet). For a file with more than SubsetLimit pending operations the subsets
//     are limited to every prefix of them and every set that lacks a single one.
//   - Torn writes. In addition, one kept pending write may be torn at sector boundaries
//     (the sectors counted from the start of the file): any non-empty proper subset of
//     its sectors reached the disk (for a write of more than TornSectorLimit sectors:
//     every proper prefix and every proper suffix). A write inside one sector is whole
//     or lost, unless the model keeps sectors in part (CutModel::partialSectorBytes).
//   - Names. The creates, renames and unlinks of the directory made before its last
//     completed directory sync are on the disk; of those after it a prefix is, in order
//     (the file systems journal names in the order they change). A file whose create is
//     not on the disk is gone with its data, whatever was synced.
// Each distinct state is given once, with the last cut at which it may occur.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/file_recorder.h"
#include "tests/support/memory_file_system.h"

struct DirectorySnapshot {
  struct Entry {
    std::string name;
    storage::FileId file;
    std::string bytes;
  };
  storage::FileId directory;
  std::vector<Entry> files;  // the plain files of the directory
};

// The plain files of the disk's directory dir with their identities and bytes.
DirectorySnapshot TakeSnapshot(const storage::MemoryDisk& disk, std::string_view dir);

// What reached the disk of one sector that a write touches: the bytes [from, to) of the
// write's part in that sector, counted from the start of that part (from == to: none;
// 0 to the part's size: all of it). A torn write is one of these for each of its sectors.
struct SectorPart {
  uint32_t from = 0;
  uint32_t to = 0;
};
// The sectors a write touches, counted from the start of the file: the first one and how
// many (none for a write of no bytes).
std::pair<uint64_t, std::size_t> SectorsOf(const storage::RecordedOp& write, uint64_t sectorSize);
// Puts the kept parts of write into content (zeros where the file had not reached yet);
// kept has one part for each sector of the write.
void ApplyTornWrite(std::string& content, const storage::RecordedOp& write, uint64_t sectorSize,
                    std::span<const SectorPart> kept);

struct CutState {
  std::size_t cut;                           // operations completed before the power failed
  std::map<std::string, std::string> files;  // name -> bytes
  std::string how;                           // what was kept, lost and torn, for messages
};

struct CutModel {
  uint64_t sectorSize = 512;
  std::size_t subsetLimit = 8;
  std::size_t tornSectorLimit = 8;
  std::size_t stateLimit = 200000;  // more states than this for one cut is an error
  // Sectors kept in part: for each n here, a kept write may also be torn as its first k
  // sectors whole and the first n bytes of its part in sector k + 1 (for every k; an n
  // not below that part's size is skipped). Empty: a sector is whole or lost.
  std::vector<uint32_t> partialSectorBytes;
};

struct ReplayResult {
  std::size_t states = 0;  // distinct states visited
  std::string error;       // empty, or why the run could not be replayed
};

// Calls visit once for each distinct state, the later cuts first; visit returns false to
// stop. Changes of names in another directory than the snapshot's are an error.
ReplayResult ForEachCutState(const DirectorySnapshot& before,
                             std::span<const storage::RecordedOp> ops,
                             const std::function<bool(const CutState&)>& visit,
                             const CutModel& model = {});

// Makes the disk's directory dir hold exactly the state's files (every other plain file in
// it removed).
void WriteCutState(const CutState& state, storage::MemoryDisk& disk, std::string_view dir);
