// Writing memo texts: every text, new or edited, goes to fresh blocks after all the
// blocks the file holds, and block 0 is advanced past it, the two in one journal entry
// (storage/journal.h); then the file is synced. Only after that does the caller write the
// record that names the new blocks (or, for the edit's save, in the same entry), so at
// every moment of a cut the record names a complete memo: its old one or its new one. The
// old blocks of an edited memo stay as they are until the next pack drops them.
//
// The open for writing is here too: it attaches the journal, which only the write side
// needs.
#include <algorithm>
#include <cassert>

#include "storage/data_set_files.h"
#include "storage/journal_internal.h"
#include "storage/memo_file.h"

namespace storage {

namespace {

// Measures the caller's text and terminates it in place: the text ends at the first 0 or
// end byte, cut to buffer.size() - 1 bytes, and one end byte follows it. The bytes to
// write (text and end byte).
std::span<const uint8_t> TerminateText(std::span<uint8_t> buffer) {
  assert(buffer.size() >= SmallestMemoBuffer);
  std::size_t count = 1;
  uint8_t* p = buffer.data();
  while (count < buffer.size() && *p != 0 && *p != EndByte) {
    ++count;
    ++p;
  }
  if (*p == 0) *p = EndByte;
  if (count == buffer.size()) *p = EndByte;
  return buffer.first(count);
}

// The blocks a memo file of size bytes holds: every block with a byte in it, except that
// the lone end byte an empty memo file has after block 0 starts no block of its own (no
// memo can end there: block 0 is none).
int64_t BlocksHeld(uint64_t size) {
  if (size <= static_cast<uint64_t>(MemoBlockSize) + 1) return 1;
  return static_cast<int64_t>((size + MemoBlockSize - 1) / MemoBlockSize);
}

}  // namespace

uint64_t MemoAppendFloor(uint64_t size) { return MemoBlockOffset(BlocksHeld(size)); }

Result<MemoFile> MemoFile::Open(FileSystem& files, std::string_view name, Sharing sharing) {
  Result<MemoFile> memo = OpenOn(files.Open(name, Access::ReadWrite), sharing);
  if (!memo) return memo;
  // The memo file first: a missing one is reported as such, and no journal made beside it.
  Result<Journal> journal = Journal::Open(files, name, sharing);
  if (!journal) return journal.status();
  memo->journal_.emplace(std::move(*journal));
  memo->fileName_ = JournalName(name);
  return memo;
}

std::string_view MemoFile::EntryName() {
  if (FileName() == DataMemoName) return FileName();
  // The pack opens the new memo file under its temporary name and then gives it the memo
  // file's: from then on a recovery finds it there.
  std::array<char, MaxFileName + 1> own{}, memo{};
  std::string_view ownPath, memoPath;
  const std::string_view directory = journal_->Directory();
  if (JoinName(directory, FileName(), own, ownPath) && !file_.SameFileAs(ownPath) &&
      JoinName(directory, DataMemoName, memo, memoPath) && file_.SameFileAs(memoPath)) {
    fileName_ = JournalName(DataMemoName);
  }
  return FileName();
}

Result<uint64_t> MemoFile::CurrentSize() {
  if (shared_ || !sizeKnown_) {
    const Result<uint64_t> size = file_.Size();
    if (!size) return size.status();
    knownSize_ = *size;
    sizeKnown_ = !shared_;
  }
  return knownSize_;
}

Result<BlockText> MemoFile::AppendTerminated(std::span<const uint8_t> text, int64_t lowest,
                                             MemoHeader header, JournalBatch* staged) {
  assert((!shared_ || lockHeld_) && "a memo is written under the memo-file lock");
  if (!journal_) return Status::InvalidHandle;
  // A save a writer that died left is finished before block 0 and the size are read.
  const Result<JournalState> settled = journal_->Settle();
  if (!settled) return settled.status();
  const Status read = ReadHeader();
  if (!IsOk(read)) return read;
  if (nextFreeBlock_ < 1) return Status::NotTable;  // block 0 is damaged: it would be written over
  const Result<uint64_t> size = CurrentSize();
  if (!size) return size.status();
  // A next free block that lies inside the memos (a damaged block 0, or one a run has not
  // moved yet) must not let this text overwrite them: it goes after the last block the
  // file holds, and in a run after the run's last memo.
  const int64_t first =
      std::max({static_cast<int64_t>(nextFreeBlock_), BlocksHeld(*size), lowest, runNext_});
  const int64_t next = first + AppendedBlocks(text.size());
  if (next > MemoBlockLimit) return Status::ShortWrite;  // the file cannot grow any further
  JournalBatch own(*journal_);
  JournalBatch& batch = staged != nullptr ? *staged : own;
  batch.Fresh(file_, EntryName(), MemoBlockOffset(first), text);
  const uint64_t end = MemoBlockOffset(first) + text.size();
  if (header == MemoHeader::Now) {
    StageNextFree(static_cast<int32_t>(next), batch);
  } else {
    runNext_ = next;
    runEnd_ = std::max(runEnd_, end);
  }
  if (staged != nullptr) {
    // The caller commits: the size is asked again next time.
    sizeKnown_ = false;
  } else {
    const Status written = own.Commit();
    // A failed write may have written part of the text: the size is asked again next time.
    sizeKnown_ = sizeKnown_ && IsOk(written);
    knownSize_ = std::max(knownSize_, end);
    // In a run, the next memo goes after what this one may have left.
    if (!IsOk(written)) return written;
  }
  return MakeBlockText(static_cast<int32_t>(first));
}

Result<BlockText> MemoFile::AppendText(std::span<uint8_t> buffer, MemoHeader header) {
  assert(IsOpen());
  if (buffer.size() < SmallestMemoBuffer) return Status::MemoBufferTooSmall;
  return AppendTerminated(TerminateText(buffer), 1, header, nullptr);
}

namespace {

// The block an edited memo's text stands at, when it names one of the file's.
Result<int64_t> EditedBlock(std::string_view blockText, uint64_t size) {
  int64_t block = 0;
  // Block 0 is the file's header and holds no memo.
  if (!ParseBlockText(blockText, block) || block < 1) return Status::NoField;
  // The record must name a memo of this file: a block past its end names none.
  if (MemoBlockOffset(block) >= size) return Status::ShortRead;
  return block;
}

}  // namespace

Result<BlockText> MemoFile::Rewrite(std::string_view blockText, std::span<uint8_t> buffer,
                                    JournalBatch* batch) {
  assert(IsOpen());
  if (buffer.size() < SmallestMemoBuffer) return Status::MemoBufferTooSmall;
  const Result<uint64_t> size = CurrentSize();
  if (!size) return size.status();
  const Result<int64_t> block = EditedBlock(blockText, *size);
  if (!block) return block.status();
  return AppendTerminated(TerminateText(buffer), *block + 1, MemoHeader::Now, batch);
}

Result<BlockText> MemoFile::RewriteText(std::string_view blockText, std::span<uint8_t> buffer) {
  return Rewrite(blockText, buffer, nullptr);
}

Result<BlockText> MemoFile::RewriteText(std::string_view blockText, std::span<uint8_t> buffer,
                                        JournalBatch& batch) {
  return Rewrite(blockText, buffer, &batch);
}

Status MemoFile::StageRunEnd(JournalBatch& batch) {
  assert(IsOpen() && (lockHeld_ || !shared_));
  const int64_t next = std::exchange(runNext_, 0);
  const uint64_t end = std::exchange(runEnd_, 0);
  if (next == 0) return Status::Ok;
  const Status read = ReadHeader();
  if (!IsOk(read)) return read;
  if (nextFreeBlock_ >= next) return Status::Ok;
  // The run's memos are on the disk already (the caller synced them), not in the entry: a
  // memo file put back from an older copy lacks them, and the entry is then dropped.
  batch.Holds(file_, EntryName(), end);
  StageNextFree(static_cast<int32_t>(next), batch);
  return Status::Ok;
}

Result<bool> MemoFile::GiveBack(int64_t first, uint64_t size) {
  assert(IsOpen() && (lockHeld_ || !shared_));
  assert(first >= 1 && first <= MemoBlockLimit);
  runNext_ = 0;
  runEnd_ = 0;
  if (!journal_) return Status::InvalidHandle;
  const Result<JournalState> settled = journal_->Settle();
  if (!settled) return settled.status();
  const Status read = ReadHeader();
  if (!IsOk(read)) return read;
  if (nextFreeBlock_ > first) return false;
  JournalBatch cut(*journal_, JournalBatch::Ends::Unsynced);
  cut.Cut(file_, EntryName(), size);
  sizeKnown_ = false;
  const Status status = cut.Commit();
  if (!IsOk(status)) return status;
  return true;
}

}  // namespace storage
