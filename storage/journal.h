// The journal of the data set's in-place writes: "QRK.JNL" beside the table and the memo
// file, so that a power cut in the middle of a write over bytes that are in use leaves
// them old or new after the recovery, never a mix.
//
// Most writes of the data set go where nothing counted lies: a memo text to fresh blocks
// after every memo, an appended record after the count. Four kinds go over bytes in use:
// a record written again (the edit's save, the mark of a removal), the table's header
// (the record count of an append, the header written back at close), and block 0 of the
// memo file (the next free block). A disk that loses power while it writes such bytes may
// keep any part of them: a record across two sectors half old, half new, its MEMOFLD
// naming another record's memo; a count or a next free block made of old and new bytes.
//
// The mechanism is a redo journal of one entry. A writer stages its writes in a
// JournalBatch and commits them:
//
//   lock the journal (wait; ranked after every lock of storage/locks.h)
//   settle: an entry left valid by a writer that died (or the power) is rolled forward
//   read the bytes each in-place write goes over (the old bytes)
//   entry := every write that changes bytes in use, with its old bytes, and the fresh
//            writes beside it; written at offset 0 of the journal, synced
//   the writes, file by file in their order; every file written synced
//   the entry's first bytes zeroed (not synced): it is complete
//   unlock the journal
//
// After a cut, an entry whose first bytes are still there and whose checksum holds may not
// have reached the files whole: writing its bytes again finishes it, and doing so twice
// changes nothing, so a cut during the recovery is recovered again. A cut before the entry
// was synced leaves a torn entry (the checksum fails: it is not replayed) and the files
// untouched. The fresh writes of an entry (a text in fresh blocks, a record after the
// count) are in it so that the recovery finishes them too: they need no sync of their own
// before the entry, and the in-place writes that name them are never replayed without
// them. A fresh write that does not fit beside the rest is written and synced before the
// entry instead.
//
// Why one slot and a redo journal: the journal lock orders every commit of the data set,
// and a commit syncs its files before it lets the lock go, so the one entry that can be
// incomplete is the last one, and the next commit may write over it (after settling it)
// without a sync to invalidate it first. An undo journal would have to sync the end of
// every entry before the success line (else a recovery rolls back an acknowledged save).
// The zeroed first bytes are no invalidation the recovery relies on: a cut that loses them
// leaves an entry that is replayed over the bytes it wrote, which changes nothing.
//
// Every write of the data files goes through a batch, also those that need no entry (a
// record run after the count, a cut of an uncounted tail): so they too come after the
// settling of an entry a dead writer left, and the recovery never writes over them.
//
// An entry is replayed only where its in-place bytes are as it left them: each byte old or
// new (a cut may have kept any of them), and where its files still hold the bytes it
// relies on (the counted records, the memos before its own: a hold). Where a byte is
// neither, or a file is shorter, something else wrote there since (another program, a
// file put back from an older copy): the entry is stale and is dropped, not replayed. The pack
// empties the journal (durably) before it copies the packed table over the table, so no entry is
// ever replayed onto the packed files.
//
// Entry layout (little-endian):
//   0   8  "QRK JNL1" (zeros once the entry is complete)
//   8   4  length of the entry, checksum included
//   12  4  number of writes
//   then each write: 1 kind (1 in place, 2 fresh, 3 cut, 4 holds), 1 name length N,
//                    2 zero, 4 byte count L (0 for a cut and a hold), 8 offset (the size
//                    for a cut and a hold),
//                    N name (the file's name in the journal's directory),
//                    L new bytes, and for an in-place write L old bytes
//   last 4  CRC-32 of everything before it
//
// Readers (qrkfind, the find of qrk, qrkdb's reading commands) never take the journal
// lock: every in-place write is made under the lock of its bytes, as before. The journal
// is nothing another dBASE reader needs to know of: the table and the memo file stay
// plain dBASE III. Only a start-up looks at it (the recovery, or qrkfind's refusal of a
// data set whose recovery is still due), and `qrkdb check`.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "storage/byte_buffer.h"
#include "storage/file_system.h"
#include "storage/lock_mode.h"
#include "storage/status.h"

namespace storage {

// The journal lock: the first byte of the journal file.
constexpr uint64_t JournalLockOffset = 0;
constexpr uint64_t JournalLockLength = 1;
// The buffer an entry is built and read in at first: enough for the largest save of the
// programs (a memo of MemoBufferSize bytes, block 0 old and new, a record old and new,
// the header old and new) with room to spare; it grows for a longer entry.
constexpr std::size_t JournalCapacity = 16384;
// The longest entry: every in-place write of the engines fits (a record of a table's
// longest, 65,535 bytes, old and new); fresh writes that would make it longer are written
// and synced before the entry instead.
constexpr std::size_t JournalLongestEntry = std::size_t{1} << 20;
// The writes one batch may hold.
constexpr std::size_t JournalBatchWrites = 8;

// The kinds of writes of a batch.
enum class JournalWrite : uint8_t {
  InPlace = 1,  // over bytes in use: in the entry with the old bytes, when it changes them
  Fresh = 2,    // where nothing counted lies: in the entry when any in-place write is
  Cut = 3,      // the file cut to a size, where nothing counted lies
  Holds = 4,    // no write: the file holds at least this many bytes the entry relies on
};

// What the recovery found in the journal.
enum class JournalState : uint8_t {
  Empty,    // no entry waits: nothing to do (also: no journal file)
  Done,     // an entry whose files already hold all it wrote, its mark lost in a cut
  Pending,  // an entry whose writes may not have reached the files whole: to be replayed
  Stale,    // an entry over bytes something else wrote since: dropped, not replayed
};

// A file's name in its directory (the last part of a data-set name), as journal entries
// name the files they write.
class JournalName {
 public:
  JournalName() = default;
  explicit JournalName(std::string_view name);
  std::string_view View() const { return {text_.data(), size_}; }

 private:
  std::array<char, MaxFileName + 1> text_{};
  std::size_t size_ = 0;
};

// An open journal, beside the data files it serves. Movable, not copyable; its file is
// closed with it.
class Journal {
 public:
  // Opens the journal in the directory of dataFile (a data-set name; "QRK.JNL" there),
  // made when it is missing, for reading and writing, with the buffer its entries are
  // built in. Shared: each commit takes the journal lock. The statuses of the open and
  // of the create (SymbolicLink for a link at its name), InsufficientMemory;
  // JournalForeign for a journal of a user the programs do not trust
  // (JournalOwnerTrusted), which is neither replayed nor written through.
  static Result<Journal> Open(FileSystem& files, std::string_view dataFile, Sharing sharing);

  Journal(Journal&&) noexcept = default;
  Journal& operator=(Journal&&) noexcept = default;
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  ~Journal() = default;

  bool IsOpen() const { return file_.IsOpen(); }
  bool Shared() const { return shared_; }
  // The journal lock (storage/locks.h: taken after every other lock, held only inside a
  // commit or a recovery). NoLocking when unshared; LockHeld when held already.
  Status Lock(LockMode mode);
  bool HoldsLock() const { return locked_; }

  // Under the journal lock (taken and released here): rolls an incomplete entry forward
  // (each file it names opened for the replay, written and synced), drops a stale one,
  // and marks it complete. What was found. The statuses of the lock, the reads, opens,
  // writes and syncs: the entry then stays as it was.
  Result<JournalState> Settle();
  // Settles, then leaves the journal with no entry on the disk (its first bytes zeroed and
  // synced): the pack, before the packed table is copied over the table.
  Status Empty();

  // The directory part of the data-set names (with its '/'; empty for the data directory).
  std::string_view Directory() const { return {directory_.data(), directoryLength_}; }

 private:
  friend class JournalBatch;
  Journal(FileSystem& files, File file, ByteBuffer entry, Sharing sharing);

  // Settle with the journal lock held by the caller.
  Result<JournalState> SettleLocked();
  // Writes entry at the start of the journal and syncs it.
  Status WriteEntry(std::span<const uint8_t> entry);

  FileSystem* files_ = nullptr;
  File file_;
  ByteBuffer entry_;  // where an entry is built and read back
  bool shared_ = false;
  bool locked_ = false;
  std::array<char, MaxFileName + 1> directory_{};
  std::size_t directoryLength_ = 0;
};

// Writes made as one through a journal, in the order they are staged. Each staged write
// names its file (the open file it goes through, and its name in the journal's directory,
// by which a recovery finds it) and its bytes, which stay the caller's until the commit:
// they must live until Commit returns. The caller holds the locks of every byte it stages
// (asserted by the engines that stage) until Commit has returned.
class JournalBatch {
 public:
  // How the batch's files end when nothing of it needed an entry: SaveSync each file
  // written (Saved), or no sync at all (Unsynced: the header written back at close, which
  // writes what the file holds).
  enum class Ends : uint8_t { Saved, Unsynced };

  explicit JournalBatch(Journal& journal, Ends ends = Ends::Saved);
  JournalBatch(const JournalBatch&) = delete;
  JournalBatch& operator=(const JournalBatch&) = delete;
  // A batch is committed before it ends, or holds nothing (asserted): staged writes are
  // never dropped.
  ~JournalBatch();

  void InPlace(File& file, std::string_view name, uint64_t offset, std::span<const uint8_t> bytes);
  void Fresh(File& file, std::string_view name, uint64_t offset, std::span<const uint8_t> bytes);
  void Cut(File& file, std::string_view name, uint64_t size);
  // The file holds at least size bytes that the batch's writes rely on, on the disk
  // already (the counted records, the memos before a new one): a recovery that finds it
  // shorter drops the entry as stale (the file was put back from an older copy).
  void Holds(File& file, std::string_view name, uint64_t size);
  bool Empty() const { return count_ == 0; }
  // Forgets the staged writes: nothing of them is made (a step staged after them failed).
  void Drop() { count_ = 0; }

  // Makes the staged writes as the journal's header says. Ok: every write is in its file
  // and on the disk (or, Unsynced without an entry, written). On a failure before the
  // entry was synced nothing is written; on a failure of a write or sync after it, the
  // in-place writes are put back to their old bytes and the entry marked complete, so that
  // no recovery makes a save the caller was told failed (should even that fail, the entry
  // stays, and a recovery finishes the save). The batch is empty afterwards either way.
  Status Commit();
  // The name of the file a failed commit stopped at: a file of the batch, or the
  // journal's own ("QRK.JNL"); empty after a commit that succeeded.
  std::string_view Failed() const { return failed_; }

 private:
  struct Staged {
    JournalWrite kind;
    File* file;
    std::string_view name;
    uint64_t offset;
    std::span<const uint8_t> bytes;
  };
  void Stage(Staged staged);
  class Committing;  // one commit in its steps (journal_write.cpp)

  Journal& journal_;
  Ends ends_;
  std::array<Staged, JournalBatchWrites> writes_{};
  std::size_t count_ = 0;
  std::string_view failed_;
};

// ---- Looking at a journal without changing it (journal_look.cpp) ----

// What a data set's journal holds, for a start-up that only reads (qrkfind) and for
// qrkdb check: the journal beside dataFile opened for reading only, its entry read under
// the journal lock taken shared (so that a commit at work elsewhere is waited for, not
// taken for a writer that died), and held against the bytes of the files it names. Empty
// when there is no journal file. The statuses of the open (other than a missing file), of
// the lock and of the reads.
Result<JournalState> LookAtJournal(FileSystem& files, std::string_view dataFile);

// ---- Whose journal the programs use (journal_look.cpp) ----

// Whether a journal owned by owner (a user as NameEntry::owner names them) is one the
// programs replay and write through, for the table as Look gives it (none: a data set the
// user of files is about to make): root's, that user's, the table owner's, or one whom
// the table's permission bits let write it (its group's, when owner is a member, or
// others'; ACLs are not read, so a user they alone let write it is not trusted). Anyone
// else's may have been put there by a user who may write the directory but not the
// table, to have the next recovery write its bytes into the table; and the entries a
// station wrote into it would not be replayed after a power cut. A journal of one who may
// write the table gives them nothing they could not do to it directly.
bool JournalOwnerTrusted(const FileSystem& files, uint32_t owner,
                         const std::optional<NameEntry>& table);
// The owner of the journal beside dataFile when it is a plain file of a user the programs
// do not trust for the table at dataFile (JournalOwnerTrusted); none when it is trusted,
// missing or no plain file.
std::optional<uint32_t> ForeignJournalOwner(const FileSystem& files, std::string_view dataFile);

// ---- The recovery where the programs start (journal_write.cpp) ----

// The recovery of qrkdb check --repair and of a start-up: opens (or makes) the journal
// beside dataFile and settles it. The caller holds the pack mutex, so no pack moves the
// files meanwhile. What was found, or the failed step's status.
Result<JournalState> RecoverJournal(FileSystem& files, std::string_view dataFile);
// The start-up of qrk, before it joins the stations: waits for the pack mutex on
// "QRK.DBF" and, unless a pack waits to be finished (the join refuses then), recovers the
// journal. Empty when the table cannot be opened (the start-up's own open says why).
Result<JournalState> RecoverJournalAtStart(FileSystem& files);

}  // namespace storage
