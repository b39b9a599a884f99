// Arguments and the station of qrkdb's commands (tools/qrkdb_args.h).
#include "tools/qrkdb_args.h"

#include <charconv>
#include <string>

#include "storage/data_set_files.h"

namespace tools {

std::optional<uint64_t> WholeNumber(std::string_view text, uint64_t limit) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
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
  return std::nullopt;
}

std::string UnfinishedPack(const CommandRun& run) {
  return "a pack was cut off and is not finished (" + Named(run, storage::PackCommitName) +
         " is there): start qrk to finish it; qrkdb check tells more";
}

}  // namespace tools
