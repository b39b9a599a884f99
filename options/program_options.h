// The options qrk, qrkfind and qrkdb share, read from the front of the command line: the
// data directory (-d DIR, -dDIR, --data DIR, --data=DIR; without it the environment
// variable QRK_DATA; without that the current directory), -h/--help and -V/--version.
// Every program prints its own usage and version; the rules are the same for all three:
// help and version go to standard output with exit status 0 (1, said on standard error,
// when they cannot be written there: a full disk, a closed output), a usage error and a
// data directory that cannot be used to standard error with exit status 2, and none of
// them opens a data file.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "storage/file_system.h"

namespace options {

// The exit status of a usage error, and of a data directory that cannot be used.
constexpr int UsageExit = 2;

// What the program does after its options.
enum class OptionsVerdict : unsigned char {
  Run,      // goes on in the data directory named; operands from the index given
  Help,     // prints its usage to standard output and exits with 0
  Version,  // prints its name and version to standard output and exits with 0
  Usage,    // prints the message and its usage to standard error and exits with UsageExit
};

struct ProgramOptions {
  OptionsVerdict verdict = OptionsVerdict::Run;
  std::string dataDirectory;  // Run: the directory to use
  std::string message;        // Usage: what is wrong, e.g. "unknown option '-x'"
  int operands = 1;           // Run: argv index of the first argument after the options
};

// Reads the options from argv[1] on, up to the first argument that is none ("-" is none)
// or up to "--". The first -h or -V decides, whatever follows it; the last data directory
// given counts. dataEnv is QRK_DATA's value (nullptr when it is not set; an empty value
// counts as not set). A program without operands (withOperands false) refuses an
// argument left over as a usage error.
ProgramOptions ReadProgramOptions(int argc, const char* const* argv, const char* dataEnv,
                                  bool withOperands);

// Makes dir the data directory of files. An empty text when it is; otherwise the line to
// show on standard error (without the program's name), which names dir: "data directory
// 'DIR': no such directory", "...: not a directory", or "...: cannot be used (Error #N)".
std::string UseDataDirectory(storage::FileSystem& files, const std::string& dir);

// What a program says about itself: its name (the start of every line on standard error),
// its version line, and its usage. The usage is printed as synopsis, then the line that
// says where the data set is (the same for all three), then details.
struct ProgramTexts {
  std::string_view name;
  std::string_view version;    // e.g. "qrk 1.32a\n"
  std::string_view synopsis;   // the "usage:" lines, each ending in a line end
  std::string_view details;    // after the data directory's line; may be empty
  std::string_view usageHint;  // the line a usage error ends with instead of the whole
                               // usage, e.g. "see qrkdb --help\n"; empty: the usage
};

// The exit status of help or version that could not be written.
constexpr int AnswerNotWritten = 1;

// The usage, on standard output or standard error.
void PrintUsage(const ProgramTexts& program, bool toError);
// "NAME: message" on standard error, then the usage hint there, or the whole usage when
// the program has none; UsageExit.
int UsageFailure(const ProgramTexts& program, std::string_view message);
// Flushes standard output: true when everything written to it arrived. Otherwise "NAME:
// cannot write to standard output: CAUSE" on standard error, and false.
bool FlushOutput(const ProgramTexts& program);

// The answer to options whose verdict is not Run (help, version, a usage error), printed
// as the header above says: the exit status. Nothing for Run.
std::optional<int> AnswerOptions(const ProgramTexts& program, const ProgramOptions& options);

// The whole command line of a program without operands (qrk, qrkfind): read with
// QRK_DATA from the environment, answered, and the data directory put to use in files.
// The exit status when the program must end now (help, version, a usage error, a data
// directory that cannot be used, each reported as above); nothing when it runs.
std::optional<int> TakeCommandLine(const ProgramTexts& program, int argc, const char* const* argv,
                                   storage::FileSystem& files);

}  // namespace options
