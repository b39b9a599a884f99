// The commands of qrkdb (tools/qrkdb.cpp reads the options and calls one). Each gets the
// command's run (the file system, whose data directory is set, and how the messages name
// that directory) and its own arguments (after its name), and answers the exit status.
// Reading commands hold the pack mutex shared for their run, writing ones exclusively
// (storage/station.h).
//
// Messages: a failure is one line on standard error, "qrkdb: " and what could not be done,
// naming the file with its directory, the cause in words with the status's number, and
// what to do where there is something ("qrkdb init makes an empty data set"). A usage
// error is its line and "see qrkdb --help".
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "storage/file_system.h"
#include "storage/status.h"
#include "storage/table.h"

namespace tools {

using CommandArgs = std::span<const char* const>;

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;  // also: check found problems, find found nothing

// One command's run.
struct CommandRun {
  storage::FileSystem& files;
  std::string directory;  // the data directory as messages name it, with its '/'
};

// A directory as messages name it: as given, with its '/'; the current one by its path.
std::string MessageDirectory(const std::string& dir);
// A data-set file with its directory, as messages name it.
std::string Named(const CommandRun& run, std::string_view file);
// A status in words, with its number: "no such file (Error #2)".
std::string CauseOf(storage::Status status);

// How a table departs from the application's layout (the first way), as a command that
// refuses it says it: "its field MODEL is at byte 11, qrk's at 1".
std::string LayoutFault(const storage::Table& table);

// A usage error of a command: its message on standard error, then the hint; UsageExit.
int UsageFailure(std::string_view message);
// A failure: "qrkdb: what" on standard error; ExitFailed.
int Failure(std::string_view what);
// A file that could not be opened for a command: "qrkdb: cannot open FILE: CAUSE", and
// what to do about that cause when writing (or reading only); ExitFailed.
int OpenFailure(const CommandRun& run, std::string_view file, storage::Status status, bool writing);
// Writes bytes to standard output.
void Output(std::string_view bytes);
// Standard output flushed: true when all that was written to it arrived; else false, and
// the reason on standard error.
bool OutputWritten();
// The report of a command whose files are in place on standard output; should it not
// arrive, standard error says that what is done ("what") is done all the same, and the
// exit status stays status.
int Report(const std::string& text, std::string_view what, int status = ExitDone);

// The program: what main runs (tools/qrkdb_main.cpp), the options read, the command run.
int RunProgram(int argc, char** argv);

int RunInit(CommandRun& run, CommandArgs args);
int RunCheck(CommandRun& run, CommandArgs args);
int RunDump(CommandRun& run, CommandArgs args);
int RunMemo(CommandRun& run, CommandArgs args);
int RunExport(CommandRun& run, CommandArgs args);
int RunFind(CommandRun& run, CommandArgs args);
int RunAdd(CommandRun& run, CommandArgs args);
int RunFill(CommandRun& run, CommandArgs args);
int RunImport(CommandRun& run, CommandArgs args);
int RunBackup(CommandRun& run, CommandArgs args);
int RunRecover(CommandRun& run, CommandArgs args);

}  // namespace tools
