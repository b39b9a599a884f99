// The find walk's prefilter: reads the records ahead of the walk in runs (one record lock
// over the run, one read, one unlock) and, for a description search, the first lines of
// their memos in spans (one memo-file lock, one read, one unlock), and says for each
// record whether it can be passed over without reading it again.
//
// Only records that certainly do not match, or that are certainly to be skipped, are
// passed over; everything else (a possible match, a run or span that could not be read,
// a memo line that ends outside what was read, a memo reference that is not a number) is
// examined by CheckRecordForMatch, which reads the record and its memo afresh through the
// current-record routines and shows their failures. A run is taken afresh after every
// wait for the user: the walk forgets it whenever a key was read.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "record/current_record.h"
#include "storage/record_no.h"

// What the walk does with a record.
enum class RecordVerdict : uint8_t {
  Examine,  // CheckRecordForMatch: read afresh, test, show when it matches
  Miss,     // does not match: only its number is shown
  Skip,     // marked deleted (or a flag that is neither ' ' nor '*'): never a hit
};

constexpr storage::RecordNo RunRecords = 64;         // records per run
constexpr size_t MemoSpanBytes = size_t{64} * 1024;  // bytes per memo span read

struct FindRun {
  storage::RecordNo first;                        // first record of the run, 0 when none held
  storage::RecordNo count;                        // records the run covers
  std::array<RecordVerdict, RunRecords> verdict;  // per record of the run
  std::array<uint8_t, std::size_t{RunRecords} * RecordImageSize> records;  // the run as read
  std::array<int64_t, RunRecords> block;    // first memo block per record, -1 when
                                            // its line is not to be read
  std::array<uint8_t, MemoSpanBytes> span;  // the last memo span read
};

// The next RunVerdict reads afresh.
void ForgetRun(FindRun& run);

// The verdict on record n of a walk over records 1..last, reading the run that starts
// at n when the one held does not cover it. search is the search text; modelSearch says
// which text is searched. Needs the open Table and Memo; no lock is held on return.
RecordVerdict RunVerdict(FindRun& run, storage::RecordNo n, storage::RecordNo last,
                         std::string_view search, bool modelSearch);
