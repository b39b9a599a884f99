// qrkdb: the command-line companion of QRK for the data set in the data directory. The
// commands and their formats are in man/qrkdb.1; each is in tools/qrkdb_read.cpp or
// tools/qrkdb_write.cpp.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "options/program_options.h"
#include "storage/file_system.h"
#include "tools/qrkdb_commands.h"

namespace {

constexpr ProgramTexts Qrkdb{
    .name = "qrkdb",
    .version = "qrkdb 1.32a\n",
    .synopsis =
        "usage: qrkdb [-d DIR | --data DIR | --data=DIR] COMMAND [ARGUMENTS]\n"
        "       qrkdb -h | --help\n"
        "       qrkdb -V | --version\n"
        "commands:\n"
        "  init                        create an empty data set (never over existing files)\n"
        "  check                       report every problem of the files; exit 1 if any\n"
        "  dump                        list the records: number, flag, block, memo length, model\n"
        "  memo N [--raw]              write record N's description (--raw: as stored)\n"
        "  add MODEL < TEXT            append a record; its description from standard input\n"
        "  fill N [BYTES]              append N generated records (descriptions of BYTES bytes)\n"
        "  export [--format csv|json]  write every record to standard output\n"
        "  import FILE                 append the records of a CSV or JSON file\n"
        "  find [--model | --description] [--ignore-case] [--all-lines] TEXT\n"
        "                              list the records holding TEXT; exit 1 if none does\n",
    .details = "Texts are read and written in UTF-8; the files keep code page 437.\n",
};

// A command's name as typed and the function main calls for it, whose answer becomes the exit
// status unless the output fails.
struct Command {
  std::string_view name;
  int (*run)(storage::FileSystem&, CommandArgs);
};

constexpr Command Commands[] = {
    {"init", RunInit},     {"check", RunCheck},   {"dump", RunDump},
    {"memo", RunMemo},     {"add", RunAdd},       {"fill", RunFill},
    {"export", RunExport}, {"import", RunImport}, {"find", RunFind},
};

}  // namespace

void PrintUsage(bool toError) { PrintUsage(Qrkdb, toError); }

int UsageFailure(std::string_view message) { return UsageFailure(Qrkdb, message); }

int Failure(std::string_view what, storage::Status status) {
  // The precision bounds the text, since a string_view need not end in a zero byte. The program's
  // name comes from a literal, so plain %s can print it.
  std::fprintf(stderr, "%s: %.*s (Error #%d)\n", Qrkdb.name.data(), static_cast<int>(what.size()),
               what.data(), StatusCode(status));
  return ExitFailed;
}

int Failure(std::string_view what) {
  std::fprintf(stderr, "%s: %.*s\n", Qrkdb.name.data(), static_cast<int>(what.size()), what.data());
  return ExitFailed;
}

// The length is passed on, so zero bytes in a raw memo are written too. A failed write is not
// reported here: it stays marked on stdout, where main finds it.
void Output(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

int main(int argc, char** argv) {
  const ProgramOptions options = ReadProgramOptions(argc, argv, std::getenv("QRK_DATA"), true);
  if (std::optional<int> answered = AnswerOptions(Qrkdb, options)) return *answered;
  // operands is the index of the command's name in argv; at argc there is none.
  if (options.operands >= argc) return UsageFailure("no command given");
  const std::string_view name = argv[options.operands];
  const Command* command = nullptr;
  for (const Command& c : Commands) {
    if (c.name == name) command = &c;
  }
  if (command == nullptr) return UsageFailure("unknown command '" + std::string(name) + "'");

  // The directory is looked at only for a command: help, version and usage open nothing.
  storage::FileSystem files;
  const std::string problem = UseDataDirectory(files, options.dataDirectory);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", Qrkdb.name.data(), problem.c_str());
    // A data directory that cannot be used ends with the status of a usage error, before any
    // command runs.
    return UsageExit;
  }
  // The command gets what follows its name. For qrkdb -d DIR memo 5, argc is 5 and operands 3, so
  // first is 4 and the span holds just the 5. operands is below argc here, so the subtraction
  // cannot wrap; a command without arguments gets an empty span.
  const auto first = static_cast<std::size_t>(options.operands) + 1;
  int status =
      command->run(files, CommandArgs(argv + first, static_cast<std::size_t>(argc) - first));
  // Output that could not be written (a full disk, a closed pipe) is a failure too.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    // This replaces the command's own answer, even a success. Both tests are needed: fflush
    // reports bytes that were still buffered, ferror a write that failed earlier in the run.
    status = Failure("cannot write the output");
  }
  return status;
}
