// The station lock: how every qrk and qrkfind process tells the others that it has the
// data files open, how the pack gets the only access to both files, and how a qrkdb
// command keeps out of a pack's way.
//
// Each process joins with a Station on "QRK.DBF" at start-up, before the table itself is
// opened, and keeps it until shut-down. Two lock bytes past any record carry the protocol
// (open-file-description locks, so they belong to the Station's file, not to the
// process). They lie at 2^47: the last byte of a table the engine can open comes before
// header length (at most 65,535) + 2^31 - 1 records x record length (at most 65,535) + 5
// end bytes < 2^47, so no record lock, of any table, ever covers them (the application's
// table, 83-byte records, ends before 2^38).
//
//   pack mutex (PackMutexOffset)   held exclusively by a start-up and for a whole pack
//   presence   (PresenceOffset)    held shared by every station that has the files open,
//                                  exclusively by the one station that packs
//
//   start-up:  open --mutex (wait)--> [no unfinished pack] --presence shared--> release
//              mutex --> joined
//   pack:      joined --mutex (wait)--> --presence shared->exclusive (no wait)--> packing
//              packing --presence exclusive->shared--> --release mutex--> joined
//   shut-down: joined --close--> (closing the file releases both)
//
// A qrkdb command is no station: it holds the pack mutex for its whole run and never the
// presence byte, and it opens the table and memo file it works on only once it holds the
// mutex (before, a pack may still rename the memo file). A command refuses to read or
// write while a pack cut off after its commit is unfinished; only the check looks then.
//
//   reading:   open (read only) --mutex shared (wait)--> reads --close--> done
//   writing:   open --mutex exclusive (wait)--> [no unfinished pack] --> appends --close-->
//              done
//
// A pack waits for a command's mutex and then finds no presence of it, so it runs once the
// command has ended; a command started during a pack waits for the pack's mutex, so it
// never writes into a table being copied nor reads one half-copied. Reading commands run
// side by side; a start-up of qrk or qrkfind waits until a command has ended.
//
// A program that starts during a pack waits for the pack's mutex; a pack that finds
// another station's shared presence lock is refused at once and changes nothing. The
// conversions happen in place on the one open file description, so the pack never lets
// go of its presence while it asks.
//
// This module only reads: the recovery of a cut-off pack (pack/pack.h) is the full
// program's alone, and the find-only program refuses to open files a pack left unfinished.
#pragma once
#include <cstdint>
#include <string_view>

#include "storage/file_system.h"
#include "storage/lock_mode.h"
#include "storage/record_no.h"
#include "storage/status.h"

namespace storage {

constexpr uint64_t PackMutexOffset = uint64_t{1} << 47;
constexpr uint64_t PresenceOffset = PackMutexOffset + 1;
constexpr uint64_t StationLockLength = 1;
static_assert(uint64_t{65535} + uint64_t{MaxRecordNo} * 65535 + 5 <= PackMutexOffset,
              "a record lock of the largest table would cover the station's bytes");

class Station {
 public:
  Station() = default;
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;
  // Closing the file releases whatever the station holds.
  ~Station() = default;

  // Opens tableName and joins: waits for the pack mutex, refuses (PackUnfinished, nothing
  // held, file closed) when "Temp.DBF" exists, takes the presence byte shared without
  // waiting, releases the mutex. The statuses of the open; the lock's (LockViolation when
  // the presence byte is held exclusively, which only a pack does, under the mutex). On
  // any failure the station is left and holds nothing. A joined station leaves first.
  // A station that only reads (Access::ReadOnly: qrkfind) opens the file for reading and
  // takes the mutex shared, as a reading command does; it can never pack.
  Status Join(FileSystem& files, std::string_view tableName, Access access = Access::ReadWrite);
  // Closes the station's file (releasing whatever it holds). Nothing when not joined.
  void Leave();

  bool Joined() const { return file_.IsOpen(); }
  bool MutexHeld() const { return mutexHeld_; }
  bool PresenceShared() const { return presenceShared_; }
  bool PresenceOwned() const { return presenceOwned_; }

 private:
  friend class PackAccess;

  // Exclusively, or shared for a station that only reads.
  Status LockMutex(LockKind kind);
  // A refused unlock would keep every other station out; it is asked once more.
  void ReleaseMutex();
  // Exclusive presence back to shared, in place (the byte is never free in between).
  void SharePresence();

  File file_;
  bool mutexHeld_ = false;       // the pack mutex
  bool presenceShared_ = false;  // the presence byte, shared
  bool presenceOwned_ = false;   // the presence byte, exclusively (packing)
};

// The pack's access, for as long as it lives: waits for the pack mutex, then turns the
// station's shared presence lock into an exclusive one without waiting. LockViolation
// when another station holds the presence byte (it has the files open): the mutex is
// released again and the station is joined as before. Another status: the lock call
// failed, likewise nothing more held. InvalidHandle when the station is not joined.
// Return (or the destructor) makes it joined again: presence shared, the mutex released
// unless KeepMutex was called. A failed unlock or conversion is tried once more.
class PackAccess {
 public:
  explicit PackAccess(Station& station);
  PackAccess(const PackAccess&) = delete;
  PackAccess& operator=(const PackAccess&) = delete;
  ~PackAccess() { Return(); }

  explicit operator bool() const { return IsOk(status_); }
  Status status() const { return status_; }
  // A pack whose table copy could not be finished keeps other stations out until this
  // process ends (the next start finishes it).
  void KeepMutex() { keepMutex_ = true; }
  void Return();

 private:
  Station& station_;
  Status status_;
  bool held_;
  bool keepMutex_ = false;
};

// The pack mutex through a file of its own on the table, waiting for it: the start-up's
// recovery of a cut-off pack holds it while it works.
class PackMutex {
 public:
  explicit PackMutex(File& file);
  PackMutex(const PackMutex&) = delete;
  PackMutex& operator=(const PackMutex&) = delete;
  // The unlock's status is not reported: closing the file lets go of the mutex too.
  ~PackMutex();

  explicit operator bool() const { return IsOk(status_); }
  Status status() const { return status_; }

 private:
  File& file_;
  Status status_;
};

// What a qrkdb command does to the data set.
enum class CommandAccess : uint8_t { Reading, Writing };

// A qrkdb command's hold on the pack mutex, from Enter to Leave or the destructor.
class CommandStation {
 public:
  CommandStation() = default;
  CommandStation(const CommandStation&) = delete;
  CommandStation& operator=(const CommandStation&) = delete;
  // Closing the file releases the mutex.
  ~CommandStation() = default;

  // Opens tableName (for reading only when Reading) and waits for the pack mutex, shared
  // for Reading, exclusively for Writing; then notes whether "Temp.DBF" exists (a pack
  // cut off after its commit, which qrk finishes at its next start). The statuses of the
  // open and of the lock; on a failure nothing is held. An entered station leaves first.
  Status Enter(FileSystem& files, std::string_view tableName, CommandAccess access);
  // Closes the station's file (releasing the mutex). Nothing when not entered.
  void Leave();

  bool Entered() const { return file_.IsOpen(); }
  // "Temp.DBF" existed when the mutex was had: the table may be half-copied, or name the
  // memos of the pack's new memo file. A command neither writes nor reads records then.
  bool PackLeftUnfinished() const { return packLeftUnfinished_; }
  // Whether a station (qrk, qrkfind) has the data set open: another file holds its
  // presence byte. Asked under the mutex held exclusively, the answer holds until Leave,
  // since no station joins meanwhile: a command that replaces the files asks it. The
  // status of the test.
  Result<bool> StationsPresent() const;

 private:
  File file_;
  bool packLeftUnfinished_ = false;
};

}  // namespace storage
