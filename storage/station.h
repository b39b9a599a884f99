// The station lock: how every qrk and qrkfind process tells the others that it has the
// data files open, and how the pack gets the only access to both files.
//
// Each process opens a station handle on "QRK.DBF" at start-up, before the table itself,
// and keeps it until shut-down. Two lock bytes far past any record carry the protocol
// (open-file-description locks, so they belong to the handle, not to the process):
//
//   pack mutex (PackMutexOffset)   held exclusively by a start-up and for a whole pack
//   presence   (PresenceOffset)    held shared by every station that has the files open,
//                                  exclusively by the one station that packs
//
//   start-up:  open --mutex (wait)--> [no unfinished pack] --presence shared--> release
//              mutex --> joined
//   pack:      joined --mutex (wait)--> --presence shared->exclusive (no wait)--> packing
//              packing --presence exclusive->shared--> --release mutex--> joined
//   shut-down: joined --close--> (closing the handle releases both)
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

#include "storage/dos_file.h"
#include "storage/engine_status.h"

constexpr uint64_t PackMutexOffset = 0x7FFFFF00u;
constexpr uint64_t PresenceOffset = 0x7FFFFF01u;

// The files of the pack, beside "QRK.DBF" and "QRK.DBT" in the current directory.
constexpr std::string_view PackTableFileName = "QRK.DBF";
constexpr std::string_view PackTempMemoName = "Temp.DBT";    // the new memo file
constexpr std::string_view PackScratchName = "Temp.DBX";     // the packed table while it is written
constexpr std::string_view PackCommitName = "Temp.DBF";      // the same, once complete: the commit

// The status of a start-up that found a pack cut off after its commit ("Temp.DBF" exists):
// the files must not be used until the full program has finished that pack.
constexpr EngineStatus StatusPackUnfinished = 550;

struct StationHandle {
  DosFile file;          // open on "QRK.DBF" while this station is joined
  bool mutexHeld;        // this handle holds the pack mutex
  bool presenceShared;   // this handle holds the presence byte shared
  bool presenceOwned;    // this handle holds the presence byte exclusively (packing)
};

// The station of this process (start-up to shut-down).
extern StationHandle ThisStation;

// The status the full program's start-up recovery left (0 when it ran clean or not at
// all); StationStartUp shows it instead of 550 when the recovery could not finish.
extern EngineStatus PackRecoveryStatus;

// Opens s on tableName and joins: waits for the pack mutex, refuses (550, nothing held,
// handle closed) when "Temp.DBF" exists, takes the presence byte shared without waiting,
// releases the mutex. DOS codes of the open; the lock's status (33 when the presence byte
// is held exclusively, which only a pack does, under the mutex). On any failure s is
// closed and holds nothing. A joined s is left first.
EngineStatus JoinStations(StationHandle& s, std::string_view tableName);
// Closes s (releasing whatever it holds). Nothing when it is not open.
void LeaveStations(StationHandle& s);

// The pack's access: waits for the pack mutex, then turns s's shared presence lock into
// an exclusive one without waiting. 33 when another station holds the presence byte (it
// has the files open): the mutex is released again and s is joined as before. Another
// status: the lock call failed, likewise nothing more held. 6 when s is not joined.
EngineStatus TakePackAccess(StationHandle& s);
// Back to joined: presence shared again, and the mutex released unless keepMutex (a pack
// whose table copy could not be finished keeps other stations out until this process
// ends). A failed unlock or conversion is tried once more.
void ReturnPackAccess(StationHandle& s, bool keepMutex);
