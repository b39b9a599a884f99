// Arguments and the station of qrkdb's commands (tools/qrkdb_args.h).
#include "tools/qrkdb_args.h"

#include <charconv>
#include <string>

#include "storage/data_set_files.h"
#include "storage/journal.h"
#include "tools/data_set_internal.h"

namespace tools {

// Reads number arguments and decides whether a command may go on with the data set. The functions
// returning std::optional<int> give an exit status, its message already printed, when the command
// must stop, and nullopt when it may go on. EnterStation enters the station first, then asks about
// an unfinished pack, and only then turns to the journal: a writing command settles it through
// RecoverSave, a reading one only looks at its state. The functions returning std::string build
// message text and print nothing.
std::optional<uint64_t> WholeNumber(std::string_view text, uint64_t limit) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars takes no sign or leading blank here and stops at the first character that is no
  // digit, so the whole text must be digits. With limit 100, "007" gives 7, while "12x" stops at
  // the x, "-5" does not parse and "0" and "101" are out of range. A number too big for 64 bits
  // comes back as an error, not wrapped.
  if (text.empty() || error != std::errc() || stop != end || value < 1 || value > limit) {
    return std::nullopt;
  }
  return value;
}

std::optional<int> EnterStation(CommandRun& run, storage::CommandStation& station,
                                storage::CommandAccess access, bool unfinishedPackAllowed) {
  const storage::Status entered = station.Enter(run.files, storage::DataTableName, access);
  if (!IsOk(entered)) {
    return OpenFailure(run, storage::DataTableName, entered,
                       access == storage::CommandAccess::Writing);
  }
  if (station.PackLeftUnfinished() && !unfinishedPackAllowed) return Failure(UnfinishedPack(run));
  // Reached only when the caller allows an unfinished pack. The journal is then neither looked at
  // nor settled, even for writing, and nullopt looks the same as for a finished data set: such a
  // caller must ask the station itself.
  if (station.PackLeftUnfinished()) return std::nullopt;
  if (access == storage::CommandAccess::Writing) {
    // A writing command holds the pack mutex as qrk's start-up does, and recovers as it
    // does, before it opens the files (storage/journal.h).
    return RecoverSave(run);
  }
  // A reading command cannot finish a save a cut left: it does not read files that wait
  // for that.
  const storage::Result<storage::JournalState> state =
      storage::LookAtJournal(run.files, storage::DataTableName);
  if (!state && state.status() == storage::Status::JournalForeign)
    return Failure(ForeignJournal(run));
  if (!state) {
    return Failure("cannot read " + Named(run, storage::DataJournalName) + ": " +
                   CauseOf(state.status()));
  }
  if (*state == storage::JournalState::Pending) return Failure(UnfinishedSave(run));
  return std::nullopt;
}

// found may be null; it is set only when settling succeeds and is left untouched on every failure.
std::optional<int> RecoverSave(CommandRun& run, storage::JournalState* found) {
  storage::Result<storage::Journal> journal =
      storage::Journal::Open(run.files, storage::DataTableName, storage::Sharing::Shared);
  if (!journal && journal.status() == storage::Status::JournalForeign)
    return Failure(ForeignJournal(run));
  if (!journal) return OpenFailure(run, storage::DataJournalName, journal.status(), true);
  const storage::Result<storage::JournalState> settled = journal->Settle();
  // Settling can report a foreign journal just as opening can, so both give the same message.
  if (!settled && settled.status() == storage::Status::JournalForeign)
    return Failure(ForeignJournal(run));
  if (!settled) {
    return Failure("cannot finish the save a power cut left in " +
                   Named(run, storage::DataJournalName) + ": " + CauseOf(settled.status()));
  }
  if (found != nullptr) *found = *settled;
  return std::nullopt;
}

std::string UnfinishedSave(const CommandRun& run) {
  return "a save was cut off by a power loss and is not finished (" +
         Named(run, storage::DataJournalName) +
         "): start qrk or run qrkdb check --repair to finish it";
}

std::string ForeignJournal(const CommandRun& run) {
  const std::string journal = Named(run, storage::DataJournalName);
  // The owner is looked up anew after the status was reported, so there may be none to name; the
  // message then gives only the cause.
  const std::optional<uint32_t> owner =
      storage::ForeignJournalOwner(run.files, storage::DataTableName);
  if (!owner) return "cannot use " + journal + ": " + CauseOf(storage::Status::JournalForeign);
  return journal + " " + ForeignJournalText(run.files, storage::DataTableName, *owner);
}

std::string UnfinishedPack(const CommandRun& run) {
  return "a pack was cut off and is not finished (" + Named(run, storage::PackCommitName) +
         " is there): start qrk to finish it; qrkdb check tells more";
}

}  // namespace tools
