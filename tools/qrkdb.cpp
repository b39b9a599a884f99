// qrkdb: the command-line companion of QRK for the data set in the data directory. The
// commands and their formats are in man/qrkdb.1; each is in tools/qrkdb_read.cpp or
// tools/qrkdb_write.cpp.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "options/program_options.h"
#include "storage/data_set_files.h"
#include "storage/file_system.h"
#include "storage/posix_file_system.h"
#include "storage/qrk_layout.h"
#include "storage/table.h"
#include "tools/data_set_internal.h"
#include "tools/qrkdb_commands.h"

using storage::Status;

namespace tools {

namespace {

constexpr options::ProgramTexts Qrkdb{
    .name = "qrkdb",
    .version = "qrkdb 1.32a\n",
    .synopsis =
        "usage: qrkdb [-d DIR | --data DIR | --data=DIR] COMMAND [ARGUMENTS]\n"
        "       qrkdb -h | --help\n"
        "       qrkdb -V | --version\n"
        "commands:\n"
        "  init                        create an empty data set (never over existing files)\n"
        "  check [--repair]            report every problem of the files; exit 1 if any\n"
        "                              (--repair: first finish what a power cut left)\n"
        "  dump                        list the records: number, flag, block, memo length, model\n"
        "  memo N [--raw]              write record N's description (--raw: as stored)\n"
        "  add MODEL < TEXT            append a record; its description from standard input\n"
        "  fill N [BYTES]              append N generated records (descriptions of BYTES bytes)\n"
        "  export [--format csv|json]  write every record to standard output\n"
        "  import FILE                 append the records of a CSV or JSON file\n"
        "  find [--model | --description] [--ignore-case] [--all-lines] TEXT\n"
        "                              list the records holding TEXT; exit 1 if none does\n"
        "  backup DIR [--force]        copy the data set into DIR as it is at one moment\n"
        "  recover DIR [--force]       save what a damaged data set holds into a new one in\n"
        "                              DIR; exit 1 if anything is lost\n",
    .details = "Texts are read and written in UTF-8; the files keep code page 437.\n",
    .usageHint = "see qrkdb --help\n",
};

struct Command {
  std::string_view name;
  int (*run)(CommandRun&, CommandArgs);
  // It writes files, and says so once they are in place: output it could not write then
  // is no failure of the command (Report).
  bool writes;
};

constexpr Command Commands[] = {
    {"init", RunInit, true},      {"check", RunCheck, false},    {"dump", RunDump, false},
    {"memo", RunMemo, false},     {"add", RunAdd, true},         {"fill", RunFill, true},
    {"export", RunExport, false}, {"import", RunImport, true},   {"find", RunFind, false},
    {"backup", RunBackup, true},  {"recover", RunRecover, true},
};

}  // namespace

std::string MessageDirectory(const std::string& dir) {
  std::string named = dir;
  if (dir == ".") {
    std::array<char, 4096> path{};
    if (getcwd(path.data(), path.size()) != nullptr) named = path.data();
  }
  if (!named.empty() && named.back() != '/') named += '/';
  return named;
}

std::string Named(const CommandRun& run, std::string_view file) {
  return run.directory + std::string(file);
}

std::string CauseOf(Status status) {
  return std::string(WordsOf(status)) + " (Error #" + std::to_string(StatusCode(status)) + ")";
}

std::string LayoutFault(const storage::Table& table) {
  if (table.RecordLength() != storage::QrkRecordLength) {
    return "its records are " + std::to_string(table.RecordLength()) + " bytes long, qrk's " +
           std::to_string(storage::QrkRecordLength);
  }
  for (const storage::RecordField& wanted : storage::QrkFields) {
    const std::string field(wanted.name);
    const storage::Result<storage::FieldInfo> info = table.FindField(wanted.name);
    switch (storage::FitOf(table, wanted)) {
      case storage::FieldFit::Fits: continue;
      case storage::FieldFit::Missing: return "it has no field " + field;
      case storage::FieldFit::OtherType:
        return "its field " + field + " is of type " + info->type + ", qrk's " + wanted.type;
      case storage::FieldFit::OtherLength:
        return "its field " + field + " is " + std::to_string(info->length) +
               " bytes long, qrk's " + std::to_string(wanted.length);
      case storage::FieldFit::OtherOffset:
        return "its field " + field + " is at byte " + std::to_string(info->offset) +
               ", qrk's at " + std::to_string(wanted.offset);
    }
  }
  return "its layout is not qrk's";
}

int UsageFailure(std::string_view message) { return options::UsageFailure(Qrkdb, message); }

int Failure(std::string_view what) {
  std::fprintf(stderr, "%s: %.*s\n", Qrkdb.name.data(), static_cast<int>(what.size()), what.data());
  return ExitFailed;
}

int OpenFailure(const CommandRun& run, std::string_view file, Status status, bool writing) {
  std::string what = "cannot open " + Named(run, file) + ": " + CauseOf(status);
  const bool missing = status == Status::FileNotFound || status == Status::PathNotFound;
  if (missing && file == storage::DataTableName) {
    what += "; qrkdb init makes an empty data set";
  } else if (missing) {
    what += "; the data set lacks it: qrkdb check tells more";
  } else if (writing && (status == Status::AccessDenied || status == Status::WriteProtected)) {
    what += "; the data set is read-only: qrkfind reads it";
  } else if (status == Status::NotTable) {
    what += "; qrkdb check names the fault";
  }
  return Failure(what);
}

// The length is passed on, so zero bytes in a raw memo are written too. A failed write is not
// reported here: it stays marked on stdout, where main finds it.
void Output(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

bool OutputWritten() { return options::FlushOutput(Qrkdb); }

int Report(const std::string& text, std::string_view what, int status) {
  Output(text);
  if (!OutputWritten()) {
    Failure(std::string(what) + " all the same (exit status " + std::to_string(status) + ")");
  }
  return status;
}

// A standard stream that was closed is given a descriptor that refuses it (standard input
// one open for writing only, the others one for reading only), so that a reading of it
// fails as a read of a closed stream does, and no file of the data set ever becomes
// standard output.
void HoldClosedStandardStreams() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int held = open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
    if (held >= 0 && held != fd) close(held);  // a lower one was closed too: taken in turn
  }
}

int RunProgram(int argc, char** argv) {
  HoldClosedStandardStreams();
  const options::ProgramOptions given =
      options::ReadProgramOptions(argc, argv, std::getenv("QRK_DATA"), true);
  if (std::optional<int> answered = options::AnswerOptions(Qrkdb, given)) return *answered;
  if (given.operands >= argc) return UsageFailure("no command given");
  const std::string_view name = argv[given.operands];
  const Command* command = nullptr;
  for (const Command& c : Commands) {
    if (c.name == name) command = &c;
  }
  if (command == nullptr) return UsageFailure("unknown command '" + std::string(name) + "'");

  // The directory is looked at only for a command: help, version and usage open nothing.
  storage::PosixFileSystem files;
  const std::string problem = options::UseDataDirectory(files, given.dataDirectory);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", Qrkdb.name.data(), problem.c_str());
    return options::UsageExit;
  }
  CommandRun run{files, MessageDirectory(given.dataDirectory)};
  const auto first = static_cast<std::size_t>(given.operands) + 1;
  int status = ExitFailed;
  try {
    status = command->run(run, CommandArgs(argv + first, static_cast<std::size_t>(argc) - first));
  } catch (const std::bad_alloc&) {
    // Every command holds little at a time: what could not be had is said, not thrown on.
    // A writing command catches it itself before anything is counted.
    status = Failure("not enough memory");
  }
  // Output that could not be written (a full disk, a closed pipe) is a failure of a
  // command that only writes output.
  if (!command->writes && !OutputWritten()) status = ExitFailed;
  return status;
}

}  // namespace tools
