// The find walk's prefilter (record/find_prefilter.h).
//
// A run is read as one locked step: LockRecord(first, count) in wait mode, one pread of
// the count records, unlock. A description search then needs the first line of each live
// record's memo; the memos of consecutive records usually lie one after the other, so the
// lines are taken from spans: from the lowest first block still wanted, one read of up to
// MemoSpanBytes under the memo-file lock serves every wanted memo whose line lies inside
// it. Each verdict is what the find's own check would conclude from the same bytes; where
// that cannot be told from what was read, the verdict is Examine.
#include "record/find_prefilter.h"

#include <cassert>

#include "record/search_rule.h"
#include "storage/locks.h"

using storage::MemoBlockSize;
using storage::QrkRecordLength;
using storage::Status;

namespace record {

namespace {

// The first memo line as the find reads it (record/search_rule.h).
constexpr size_t FirstLineBytes = FirstLineLength;
constexpr int64_t NoBlock = -1;

// Reads records first..first+count-1 under one record lock; the number of whole records
// that came, 0 when the step failed before or after the read.
storage::RecordNo ReadRun(storage::Table& table, FindRun& run) {
  storage::RecordLock lock(table, run.first, run.count);
  // A failed lock or unlock leaves the records to the per-record reads, which show the
  // failure.
  if (!lock) return 0;
  const storage::Partial read = table.ReadRecordRun(run.first, run.count, run.records);
  if (!IsOk(lock.Unlock())) return 0;
  // A short read still delivered its whole records under the lock.
  if (!IsOk(read.status) && read.status != Status::ShortRead) return 0;
  return static_cast<storage::RecordNo>(read.done);
}

std::string_view FieldOf(const FindRun& run, storage::RecordNo i, int offset, int length) {
  return {
      reinterpret_cast<const char*>(run.records.data()) + std::size_t{i} * QrkRecordLength + offset,
      static_cast<size_t>(length)};
}

// Verdict on a first memo line that starts at line and of which available bytes were
// read: Examine when the line may hold search or does not end inside what was read.
RecordVerdict LineVerdict(const uint8_t* line, size_t available, std::string_view search) {
  const std::string_view first =
      FirstMemoLine(std::string_view(reinterpret_cast<const char*>(line), available));
  // Short of its full length and ended by what was read, not by a line end.
  if (first.size() == available && available < FirstLineBytes) return RecordVerdict::Examine;
  return HoldsText(first, search) ? RecordVerdict::Examine : RecordVerdict::Miss;
}

// Reads length bytes of the memo file from block low into the run's span under the
// memo-file lock; the bytes that came, 0 when the step failed.
size_t ReadSpan(storage::MemoFile& memo, FindRun& run, int64_t low, size_t length) {
  storage::MemoLock lock(memo);
  if (!lock) return 0;
  const storage::Partial read = memo.ReadSpan(low, std::span(run.span.data(), length));
  if (!IsOk(lock.Finish(read.status))) return 0;
  return read.done;
}

// Reads the first memo lines wanted by the records of the run (block[i] >= 1) span by
// span and gives each its verdict; a span that cannot be read leaves its records to
// Examine.
void ReadFirstLines(storage::MemoFile& memo, FindRun& run, std::string_view search) {
  for (;;) {
    int64_t low = NoBlock;
    for (storage::RecordNo i = 0; i < run.count; ++i) {
      if (run.block[i] != NoBlock && (low == NoBlock || run.block[i] < low)) low = run.block[i];
    }
    if (low == NoBlock) return;
    // The span reaches as far as the last line that fits it.
    const int64_t reach = static_cast<int64_t>(MemoSpanBytes - FirstLineBytes) / MemoBlockSize;
    size_t length = 0;
    for (storage::RecordNo i = 0; i < run.count; ++i) {
      int64_t b = run.block[i];
      if (b == NoBlock || b - low > reach) continue;
      size_t end = static_cast<size_t>(b - low) * MemoBlockSize + FirstLineBytes;
      if (end > length) length = end;
    }
    assert(length >= FirstLineBytes && length <= MemoSpanBytes);
    const size_t got = ReadSpan(memo, run, low, length);
    // The programs read at most MemoBufferSize bytes of a memo; what lies past that is
    // not part of the text a per-record read would see.
    const size_t limit = storage::MemoBufferSize;
    for (storage::RecordNo i = 0; i < run.count; ++i) {
      int64_t b = run.block[i];
      if (b == NoBlock || b - low > reach) continue;
      size_t at = static_cast<size_t>(b - low) * MemoBlockSize;
      size_t available = got > at ? got - at : 0;
      if (available > limit) available = limit;
      run.verdict[i] = available == 0 ? RecordVerdict::Examine
                                      : LineVerdict(run.span.data() + at, available, search);
      run.block[i] = NoBlock;
    }
  }
}

}  // namespace

void LoadRun(storage::Table& table, storage::MemoFile& memo, FindRun& run, storage::RecordNo n,
             storage::RecordNo last, std::string_view search, bool modelSearch) {
  assert(table.RecordLength() == QrkRecordLength);
  run.first = n;
  run.count = last - n + 1 < RunRecords ? last - n + 1 : RunRecords;
  const storage::RecordNo got = ReadRun(table, run);
  for (storage::RecordNo i = 0; i < run.count; ++i) {
    run.block[i] = NoBlock;
    run.verdict[i] = RecordVerdict::Examine;
    if (i >= got) continue;
    const uint8_t flag = run.records[std::size_t{i} * QrkRecordLength];
    if (!SearchLooksAt(flag)) {
      run.verdict[i] = RecordVerdict::Skip;
    } else if (modelSearch) {
      run.verdict[i] =
          HoldsText(FieldOf(run, i, storage::ModelOffset, storage::ModelLength), search)
              ? RecordVerdict::Examine
              : RecordVerdict::Miss;
    } else {
      int64_t block = 0;
      // A reference that is not a block number stays Examine: the memo read shows it.
      if (storage::ParseBlockText(
              FieldOf(run, i, storage::MemoFieldOffset, storage::MemoFieldLength), block) &&
          block >= 1) {
        run.block[i] = block;
      }
    }
  }
  if (!modelSearch) ReadFirstLines(memo, run, search);
}

}  // namespace record
