// The dBASE III memo engine: 512-byte blocks, block 0 holding the next free block, each
// memo its text and one end byte from the start of a block.
//
// A memo of text length L occupies (L + 1) div 512 + 1 blocks from its first block; the
// next appended memo starts right after them. Blocks are never reused, nor written twice:
// an edited memo is written to fresh blocks as a new one is, and the caller then stores
// the new block number in the record; the old blocks stay unused until the next pack.
//
// Where a memo goes: at the next free block as block 0 holds it, or after the last block
// the file holds when that is later (a damaged block 0 that points inside the memos must
// not let an append overwrite them). The lone end byte after block 0 of an empty memo
// file starts no block.
//
// Durability: every write of a memo file opened for writing goes through its journal
// (storage/journal.h, "QRK.JNL" beside it). AppendText and RewriteText make the text (at
// fresh blocks) and block 0 (in place) one entry, journaled, written and synced, so the
// memo is on the disk before any record names it and a power cut leaves block 0 old or
// new, never a mix. In a run (MemoHeader::AtRunEnd: qrkdb's bulk appends) block 0 stays
// as it is until the run's end moves it past every memo of the run in the entry that
// counts their records (storage/append_run.h); meanwhile another station's append still
// goes after them, as an append always goes after the last block the file holds.
//
// Block numbers are held in 64 bits, so a 10-digit block text never overflows an offset.
// A block text that is not a plain number (NoField), names block 0 (NoField: that is the
// header), or names a block at or past the end of the file (ShortRead) reads and writes
// nothing.
//
// Every transfer takes the caller's buffer as a span: a text is read into at most
// buffer.size() bytes, and a text to write ends at its first 0 or end byte, cut to
// buffer.size() - 1 bytes. The callers hold the memo-file lock (storage/locks.h) around
// every read, append and rewrite; a shared memo file asserts it for every write in debug
// builds.
//
// A MemoFile is movable; its destructor closes it. After a move or Close it is empty:
// only IsOpen and the destructor may be used then.
#pragma once
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "storage/dbase_format.h"
#include "storage/file_system.h"
#include "storage/journal.h"
#include "storage/lock_mode.h"
#include "storage/status.h"

namespace storage {

constexpr int BlockTextLength = 10;
// Block numbers are kept in 32 bits: an append never takes the next free block past this.
constexpr int64_t MemoBlockLimit = INT32_MAX;
// The blocks an append of a terminated text (its bytes and the end byte) moves the next
// free block on by.
constexpr int64_t AppendedBlocks(std::size_t terminatedSize) {
  return static_cast<int64_t>(terminatedSize / MemoBlockSize) + 1;
}
// The shortest memo buffer: a byte of text, its end byte, and the byte the terminator
// looks at behind them.
constexpr std::size_t SmallestMemoBuffer = 3;

// Where the next append to a memo file of size bytes writes at the lowest (an append goes
// after every block the file holds). Bytes before it other than block 0 are never written
// again while the file only grows: a reader may copy them without the memo-file lock. Only
// a pack and a give-back (GiveBack) make the file shorter.
uint64_t MemoAppendFloor(uint64_t size);

// A block-number text: the block as decimal digits right-aligned in 10 with blanks.
using BlockText = std::array<char, BlockTextLength>;
inline std::string_view BlockTextView(const BlockText& b) { return {b.data(), b.size()}; }
// block >= 0.
BlockText MakeBlockText(int32_t block);
// The block named by a block-number text (at most 10 characters; blanks before the digits
// are skipped); false for a text that is not a plain decimal number (empty, blanks only, a
// sign, letters, blanks after the digits) or longer than 10 characters.
bool ParseBlockText(std::string_view text, int64_t& block);

// When an append moves block 0 past its memo: at once (Now), or at the end of a run of
// appends (AtRunEnd), by StageRunEnd, in the entry that counts the run's records.
enum class MemoHeader : uint8_t { Now, AtRunEnd };

// Where a memo ends: length text bytes before its first end byte, ended when one was found.
struct MemoEnd {
  int64_t length;
  bool ended;
};

class MemoFile {
 public:
  // ---- Files and block 0 (memo_file.cpp, memo_create.cpp) ----

  // Creates an empty memo file of 513 bytes (next free block 1) under a free name:
  // FileExists when the name is taken, whatever it names (nothing is replaced). The
  // statuses of the create, the write and the close; a file made but not completed is
  // removed again.
  static Status Create(FileSystem& files, std::string_view name);
  // What a new memo file holds (the 513 bytes above): block 0 naming block 1 the next
  // free one, and an end byte.
  static std::array<uint8_t, MemoBlockSize + 1> EmptyBytes();
  // Writes them into file, a new empty file.
  static Status WriteEmpty(File& file);
  // Opens an existing memo file for reading and writing, and the journal beside it (made
  // when it is missing: storage/journal.h), through which it writes. The statuses of the
  // open (FileNotFound...) and of the journal's; ShortRead for a file shorter than 512
  // bytes.
  static Result<MemoFile> Open(FileSystem& files, std::string_view name, Sharing sharing);
  // As Open unshared, but for reading only (qrkdb check).
  static Result<MemoFile> OpenReadOnly(FileSystem& files, std::string_view name);
  // As Open shared, but for reading only, its lock shared (as Table::OpenSharedForReading).
  static Result<MemoFile> OpenSharedForReading(FileSystem& files, std::string_view name);

  MemoFile(MemoFile&& other) noexcept = default;
  MemoFile& operator=(MemoFile&& other) noexcept;
  MemoFile(const MemoFile&) = delete;
  MemoFile& operator=(const MemoFile&) = delete;
  ~MemoFile() = default;  // the File closes itself

  // Closes the file; the memo file is empty afterwards whatever the status says.
  Status Close();
  bool IsOpen() const { return file_.IsOpen(); }
  bool Shared() const { return shared_; }
  // This memo file's copy of block 0's bytes 0-3.
  int32_t NextFreeBlock() const { return nextFreeBlock_; }
  bool SameFileAs(int fd) const { return file_.SameFileAs(fd); }
  bool SameFileAs(std::string_view name) const { return file_.SameFileAs(name); }
  FileId Identity() const { return file_.Identity(); }
  // The file's length as it is now (how far a memo may run).
  Result<uint64_t> FileSize() const { return file_.Size(); }

  // NextFreeBlock := block 0 bytes 0-3 as the file has them. The read's status.
  Status ReadHeader();
  // NextFreeBlock := nextFree, and block 0 written from it (bytes 4-511 zero), through the
  // journal (journaled and synced when it changes block 0). The write's status.
  Status WriteHeader(int32_t nextFree);

  // ---- Memo texts (memo_read.cpp, memo_span_read.cpp, memo_write.cpp) ----

  // Reads up to buffer.size() bytes from the memo's first block into buffer; reaching the
  // end of the file is no error and the bytes beyond those read keep their contents.
  // MemoBufferTooSmall for a buffer below SmallestMemoBuffer; NoField for a block text
  // that is not a block number (or block 0); ShortRead for a block at or past the end of
  // the file (buffer untouched); the read's status.
  Status ReadText(std::string_view blockText, std::span<uint8_t> buffer);
  // Whether the memo at blockText is the buffer's text byte for byte: the text as
  // AppendText would store it (up to its first 0 or end byte, at most buffer.size() - 1
  // bytes), then its end byte. The buffer is not changed. MemoBufferTooSmall, NoField and
  // ShortRead as ReadText; the read's status.
  Result<bool> HoldsText(std::string_view blockText, std::span<const uint8_t> buffer);
  // Where the memo from firstBlock ends. Scans at most limit bytes (length is then limit
  // and ended false when no end byte was found in them) and stops at the end of the file.
  // NoField for block 0 or below; ShortRead for a block at or past the end of the file.
  Result<MemoEnd> FindEnd(int64_t firstBlock, int64_t limit);
  // Reads up to buffer.size() bytes of the file from the start of block into buffer, which
  // may hold the beginnings of several consecutive memos: the find walk takes the first
  // lines of a run of memos this way, under one memo-file lock. done := the bytes read;
  // reaching the end of the file is no error. NoField for a block below 1; ShortRead for
  // a block at or past the end of the file (done 0); the read's status.
  Partial ReadSpan(int64_t block, std::span<uint8_t> buffer);

  // Terminates the buffer's text in place (the text ends at the first 0 or end byte, cut
  // to buffer.size() - 1 bytes; one end byte follows it); settles the journal; writes text
  // and end byte at the free block as block 0 and the file's size say now (above; in a
  // run, after the run's last memo too), and advances block 0 past it in the same journal
  // entry (Now) or leaves that to the run's end (AtRunEnd); synced. The new memo's
  // block-number text. MemoBufferTooSmall; NotTable when block 0 names no usable free
  // block (below 1); InvalidHandle for a memo file opened for reading; the statuses of the
  // reads, writes and the syncs (after a failure nothing changed that anyone names: block
  // 0 as it was, the text at most in blocks no record names).
  Result<BlockText> AppendText(std::span<uint8_t> buffer, MemoHeader header = MemoHeader::Now);
  // The edit of the memo at blockText: the text is stored as a new memo exactly as
  // AppendText does, never over the old one; where it now is (always a block other than
  // blockText). The caller then writes the record with it. MemoBufferTooSmall, NoField
  // and ShortRead (a block at or past the end of the file) with nothing written; the
  // statuses of AppendText.
  Result<BlockText> RewriteText(std::string_view blockText, std::span<uint8_t> buffer);
  // The same staged in batch, made when the caller commits it (the edit's save writes the
  // memo and its record as one entry); buffer must live until then.
  Result<BlockText> RewriteText(std::string_view blockText, std::span<uint8_t> buffer,
                                JournalBatch& batch);
  // The end of a run of appends (MemoHeader::AtRunEnd): block 0 moved past the run's last
  // memo, staged in batch, unless it names a later block already. The caller holds the
  // memo-file lock until it commits. The read's status.
  Status StageRunEnd(JournalBatch& batch);
  // Gives back the blocks from first on that a run of appends (MemoHeader::AtRunEnd)
  // wrote and no record names (a run that was abandoned), when nobody appended after them:
  // reads block 0, and when it names no block after first (an append of another station
  // moves it past the run's memos), cuts the file to size, its length before those blocks
  // were written; block 0 is not written. The run is over either way. The caller holds the
  // memo-file lock. true when they were given back; false, nothing changed, when block 0
  // names a later block; the statuses of the read and the cut.
  Result<bool> GiveBack(int64_t first, uint64_t size);

  // ---- The memo-file lock (locks.cpp; the state rules are in storage/locks.h) ----

  Status Lock(LockMode mode);
  bool HoldsLock() const { return lockHeld_; }

  // Flushes the file's data to the disk (the pack, once its new memo file is complete).
  Status Sync() { return file_.Sync(); }

  // The memo file's name in its directory, as its journal entries name it.
  std::string_view FileName() const { return fileName_.View(); }

 private:
  MemoFile(File file, Sharing sharing)
      : file_(std::move(file)), shared_(sharing == Sharing::Shared) {}
  static Result<MemoFile> OpenOn(Result<File> file, Sharing sharing,
                                 LockKind lockKind = LockKind::Exclusive);
  // Writes the terminated text at the free block as block 0 and the file's size have it
  // now, at lowest at all, and moves block 0 past it as header says; in staged when given
  // (the caller commits), else in a batch of its own, committed here.
  Result<BlockText> AppendTerminated(std::span<const uint8_t> text, int64_t lowest,
                                     MemoHeader header, JournalBatch* staged);
  // Stages block 0 naming next in batch.
  void StageNextFree(int32_t next, JournalBatch& batch);
  // The name this file's journal entries give it: the memo file's own, once a pack that
  // opened it under its temporary name has moved it there.
  std::string_view EntryName();
  // RewriteText, staged in batch when given.
  Result<BlockText> Rewrite(std::string_view blockText, std::span<uint8_t> buffer,
                            JournalBatch* batch);
  // The file's size. A shared file is asked every time (other stations append); an
  // unshared one has no other writer, so after the first question its size follows from
  // its own appends (the pack appends every memo of the table to one).
  Result<uint64_t> CurrentSize();

  File file_;
  bool shared_ = false;
  LockKind lockKind_ = LockKind::Exclusive;  // what its lock takes
  int32_t nextFreeBlock_ = 0;
  bool lockHeld_ = false;
  uint64_t knownSize_ = 0;  // unshared: the file's size, when sizeKnown_
  bool sizeKnown_ = false;
  int64_t runNext_ = 0;             // in a run of appends: the block after its last memo; else 0
  uint64_t runEnd_ = 0;             // in a run of appends: where its last memo ends
  std::optional<Journal> journal_;  // opened for writing: what every write goes through
  JournalName fileName_;            // its name, as its journal entries give it
  std::array<uint8_t, MemoBlockSize> headerBlock_{};  // block 0 as a staged write has it
};

}  // namespace storage
