// qrkdb's commands that write the data set into another directory: backup (a copy as it
// is at one moment, tools/backup.h) and recover (what a damaged one still holds,
// tools/recover.h). Both read the data set as a reading command does and make the new one
// under work names, put in place once complete (tools/new_data_set.h).
#include <cstdio>
#include <optional>
#include <string>

#include "storage/data_set_files.h"
#include "storage/file_system.h"
#include "storage/posix_file_system.h"
#include "tools/backup.h"
#include "tools/data_set_internal.h"
#include "tools/qrkdb_args.h"
#include "tools/qrkdb_commands.h"
#include "tools/recover.h"

using storage::Status;

namespace tools {

namespace {

constexpr std::string_view Dbf = storage::DataTableName;

struct CopyArgs {
  std::string dir;
  bool force = false;
};

// DIR and --force, in either order. Nothing when they are right; else the usage failure.
std::optional<int> ReadCopyArgs(std::string_view command, CommandArgs args, CopyArgs& out) {
  const std::string name(command);
  bool given = false;
  bool options = true;
  for (const std::string_view arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--force" && !out.force) {
      out.force = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return UsageFailure(name + ": unknown option '" + std::string(arg) + "'");
    } else if (!given && !arg.empty()) {
      out.dir = arg;
      given = true;
    } else {
      return UsageFailure(name + ": unexpected argument '" + std::string(arg) + "'");
    }
  }
  if (!given) return UsageFailure(name + " needs the directory to write the data set into");
  return std::nullopt;
}

// The command's run into its directory: the verb of its messages and how they name it.
struct Into {
  std::string_view verb;  // "back up", "recover"
  std::string directory;  // as messages name it, with its '/'
  bool force = false;
  std::string Named(std::string_view file) const { return directory + std::string(file); }
  // The directory alone, without its '/'.
  std::string Itself() const {
    return directory.size() > 1 ? directory.substr(0, directory.size() - 1) : directory;
  }
};

// Where the data set's files are.
std::string SourceFailure(const CommandRun& run, const Into& into, const SetOutcome& o) {
  switch (o.step) {
    case SetStep::SourcePack: return UnfinishedPack(run);
    case SetStep::SourceJournal:
      return o.status == Status::JournalForeign ? ForeignJournal(run) : UnfinishedSave(run);
    case SetStep::SourceLayout:
      return "cannot recover " + Named(run, o.file) +
             ": its header does not name qrk's fields (MODEL C 72 and MEMOFLD M 10, then "
             "0x0D), so its records cannot be told; qrkdb check names the fault";
    default: break;
  }
  std::string what = (o.step == SetStep::SourceOpen ? "cannot open " : "cannot read ") +
                     Named(run, o.file) + ": " + CauseOf(o.status);
  const bool damaged = o.status == Status::NotTable || o.status == Status::ShortRead;
  if (damaged && into.verb == "back up") {
    what += "; qrkdb check names the fault, qrkdb recover saves what the files still hold";
  } else if (damaged) {
    what += "; qrkdb check names the fault";
  } else if (o.status == Status::FileNotFound && o.file == Dbf) {
    what += "; qrkdb init makes an empty data set";
  }
  return what;
}

// What stands in the way in the directory, before anything was written there.
std::string InTheWay(const Into& into, const SetOutcome& o) {
  const std::string cannot = "cannot " + std::string(into.verb) + " into " + into.Itself() + ": ";
  switch (o.step) {
    case SetStep::Taken:
      return cannot + into.Named(o.file) + " already exists; --force replaces the data set there";
    case SetStep::Leftover:
      if (o.file == storage::DataJournalName) {
        return cannot + into.Named(o.file) +
               " is the journal of another user, which the new data set cannot use, and you "
               "may not remove it: its owner (or root) may";
      }
      if (o.status != Status::FileExists) {
        return "cannot remove " + into.Named(o.file) + ": " + CauseOf(o.status);
      }
      return cannot + into.Named(o.file) +
             " is left by a backup or recovery that was cut off (or one running now): remove "
             "it, or give --force";
    case SetStep::NotPlain:
      return "cannot replace " + into.Named(o.file) + ": " + CauseOf(o.status) +
             "; nothing is written through it";
    case SetStep::SameFiles:
      return cannot + into.Named(o.file) + " is a file of the data set itself";
    case SetStep::InUse:
      return "cannot replace the data set in " + into.Itself() +
             ": qrk or qrkfind has it open; run this again once they have ended";
    case SetStep::TargetPack:
      return cannot + "a pack there was cut off and is not finished (" + into.Named(o.file) +
             " is there), and qrk would finish it over the new files: start qrk there first, "
             "or remove " +
             into.Named(o.file);
    default: return {};
  }
}

// The steps of writing the new files; nothing of them stays after a failure.
std::string WritingFailure(const Into& into, const SetOutcome& o) {
  const char* verb = "";
  switch (o.step) {
    case SetStep::Create: verb = "cannot create "; break;
    case SetStep::Write: verb = "cannot write "; break;
    case SetStep::Sync: verb = "cannot sync "; break;
    case SetStep::Replace: verb = "cannot replace "; break;
    case SetStep::Rename: verb = "cannot put in place "; break;
    default: return {};
  }
  std::string what = verb + into.Named(o.file) + ": " + CauseOf(o.status);
  if (o.step == SetStep::Rename && into.force) {
    what += "; the data set that was in " + into.Itself() + " is removed";
  }
  return what;
}

int CopyFailure(const CommandRun& run, const Into& into, const SetOutcome& o) {
  if (o.step == SetStep::DirectorySync) {
    return Failure("the new data set is in " + into.Itself() +
                   ", but the directory cannot be synced: " + CauseOf(o.status) +
                   "; a power cut may lose it until it is");
  }
  std::string what = InTheWay(into, o);
  if (what.empty()) what = WritingFailure(into, o);
  if (what.empty()) what = SourceFailure(run, into, o);
  return Failure(what + "; nothing was written to " + into.Itself());
}

// The arguments of a run and its directory, in target; the exit status when they cannot
// be had.
std::optional<int> Prepare(std::string_view command, std::string_view verb, CommandArgs args,
                           Into& into, storage::FileSystem& target) {
  CopyArgs copy;
  if (const auto refused = ReadCopyArgs(command, args, copy)) return refused;
  into = {verb, MessageDirectory(copy.dir), copy.force};
  const Status status = target.SetDataDirectory(copy.dir);
  if (IsOk(status)) return std::nullopt;
  std::string what = "cannot " + std::string(verb) + " into " + into.Itself() + ": ";
  if (status == Status::FileNotFound || status == Status::PathNotFound) {
    what += "no such directory; make it first";
  } else {
    what += CauseOf(status);
  }
  return Failure(what);
}

std::string Records(storage::RecordNo n) {
  return std::to_string(n) + (n == 1 ? " record" : " records");
}

}  // namespace

int RunBackup(CommandRun& run, CommandArgs args) {
  Into into;
  storage::PosixFileSystem target;
  if (const auto refused = Prepare("backup", "back up", args, into, target)) return *refused;
  storage::RecordNo records = 0;
  const SetOutcome done = BackupDataSet(run.files, target, into.force, records);
  if (!done.Done()) return CopyFailure(run, into, done);
  return Report("Backed up " + Records(records) + " into " + into.Itself() + ".\n",
                "the backup is made");
}

int RunRecover(CommandRun& run, CommandArgs args) {
  Into into;
  storage::PosixFileSystem target;
  if (const auto refused = Prepare("recover", "recover", args, into, target)) return *refused;
  Recovered recovered;
  // Each line is out as soon as it is known, as check's are.
  const SetOutcome done = RecoverDataSet(
      run.files, target, into.force,
      [](const std::string& line) {
        Output(line + "\n");
        std::fflush(stdout);
      },
      recovered);
  if (!done.Done()) return CopyFailure(run, into, done);
  const std::string made = "Recovered " + Records(recovered.records) + " into " + into.Itself();
  if (!recovered.lost) return Report(made + "; nothing was lost.\n", "the recovery is made");
  return Report(made + "; what could not be saved whole is listed above.\n", "the recovery is made",
                ExitFailed);
}

}  // namespace tools
