// The find walk's prefilter: reads the records ahead of the walk in runs (one record lock
// over the run, one read, one unlock) and, for a description search, the first lines of
// their memos in spans (one memo-file lock, one read, one unlock), and says for each
// record whether it can be passed over without reading it again.
//
// Only records that certainly do not match, or that are certainly to be skipped, are
// passed over; everything else (a possible match, a run or span that could not be read,
// a memo line that ends outside what was read, a memo reference that is not a number) is
// examined by the find's own check, which reads the record and its memo afresh and shows
// their failures. A run is taken afresh after every wait for the user: the walk forgets it
// whenever a key was read.
#pragma once
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "record/record.h"
#include "storage/memo_file.h"
#include "storage/record_no.h"
#include "storage/table.h"

namespace record {

// What the walk does with a record.
enum class RecordVerdict : uint8_t {
  Examine,  // read afresh, tested, shown when it matches
  Miss,     // does not match: only its number is shown
  Skip,     // marked deleted (or a flag that is neither ' ' nor '*'): never a hit
};

constexpr storage::RecordNo RunRecords = 64;         // records per run
constexpr size_t MemoSpanBytes = size_t{64} * 1024;  // bytes per memo span read
constexpr size_t RunBytes = size_t{RunRecords} * storage::QrkRecordLength;

// The two buffers the reads fill start on cache lines: the kernel copies into them faster.
struct FindRun {
  storage::RecordNo first;                              // first record of the run, 0 when none held
  storage::RecordNo count;                              // records the run covers
  std::array<RecordVerdict, RunRecords> verdict;        // per record of the run
  alignas(64) std::array<uint8_t, RunBytes> records;    // the run as read
  std::array<int64_t, RunRecords> block;                // first memo block per record, -1 when
                                                        // its line is not to be read
  alignas(64) std::array<uint8_t, MemoSpanBytes> span;  // the last memo span read
};

// The next RunVerdict reads afresh.
inline void ForgetRun(FindRun& run) {
  run.first = 0;
  run.count = 0;
}

// Reads the run of records from n (at most RunRecords of n..last) and gives each its
// verdict. search is the search text; modelSearch says which text is searched. No lock is
// held on return.
void LoadRun(storage::Table& table, storage::MemoFile& memo, FindRun& run, storage::RecordNo n,
             storage::RecordNo last, std::string_view search, bool modelSearch);

// The verdict on record n of a walk over records 1..last, reading the run that starts
// at n when the one held does not cover it (LoadRun). Inline: the walk asks it for every
// record, and most of the time the run held answers.
inline RecordVerdict RunVerdict(storage::Table& table, storage::MemoFile& memo, FindRun& run,
                                storage::RecordNo n, storage::RecordNo last,
                                std::string_view search, bool modelSearch) {
  assert(n >= 1 && n <= last);
  if (run.first == 0 || n < run.first || n >= run.first + run.count) {
    LoadRun(table, memo, run, n, last, search, modelSearch);
  }
  return run.verdict[static_cast<std::size_t>(n - run.first)];
}

}  // namespace record
