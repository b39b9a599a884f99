// The pieces of qrkdb's commands that read their arguments and join the stations.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "storage/journal.h"
#include "storage/station.h"
#include "tools/qrkdb_commands.h"

namespace tools {

// A whole number from 1 to limit, digits only (no sign, no blanks); nothing otherwise.
std::optional<uint64_t> WholeNumber(std::string_view text, uint64_t limit);

// Why a command refuses to read or write a data set whose pack was cut off after its
// commit, and what to do.
std::string UnfinishedPack(const CommandRun& run);
// What a command that reads the data set says of a save a power cut left unfinished in
// the journal (storage/journal.h).
std::string UnfinishedSave(const CommandRun& run);
// What a command says of a journal of another user, which it neither replays nor writes
// through (storage::JournalOwnerTrusted), and what to do.
std::string ForeignJournal(const CommandRun& run);
// The recovery of qrk's start-up, for a command that holds the pack mutex exclusively:
// the journal opened (made when missing) and settled; what it found into found. Nothing
// when it could; else the exit status, the failure said.
std::optional<int> RecoverSave(CommandRun& run, storage::JournalState* found = nullptr);
// Enters the station for a command's run (storage/station.h). Nothing when it did; else
// the exit status, the failure said. A pack left unfinished is refused unless allowed.
std::optional<int> EnterStation(CommandRun& run, storage::CommandStation& station,
                                storage::CommandAccess access, bool unfinishedPackAllowed = false);

}  // namespace tools
