// The options the three programs share.
#include "options/program_options.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace options {

namespace {

constexpr std::string_view CurrentDirectory = ".";
constexpr std::string_view DataDirectoryRule =
    "The data directory is DIR, else $QRK_DATA, else the current directory.\n";

// The pieces one after the other. Appended to one string: GCC's -Wrestrict takes the
// inlined copies of "text" + std::string for overlapping ones.
std::string Joined(std::initializer_list<std::string_view> pieces) {
  // Adding up the sizes first lets one reserve cover the whole text, so no append has to
  // reallocate.
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  for (std::string_view piece : pieces) text.append(piece);
  return text;
}

// The result of fwrite is dropped here. A failed write to stdout stays in the stream's error
// indicator, where FlushOutput finds it.
void Print(std::FILE* out, std::string_view text) { std::fwrite(text.data(), 1, text.size(), out); }

void PrintProblem(const ProgramTexts& program, std::string_view problem) {
  Print(stderr, Joined({program.name, ": ", problem, "\n"}));
}

ProgramOptions UsageError(std::string message) {
  ProgramOptions o;
  o.verdict = OptionsVerdict::Usage;
  o.message = std::move(message);
  return o;
}

}  // namespace

// The loop stops with i at the first operand, or at argc when there is none. For "qrk -d x f", i=1
// takes "x" and moves to 2, the loop steps to 3, "f" breaks, and operands becomes 3.
ProgramOptions ReadProgramOptions(int argc, const char* const* argv, const char* dataEnv,
                                  bool withOperands) {
  ProgramOptions o;
  bool dataGiven = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      // Steps over "--" itself, so whatever follows is an operand even if it starts with '-'.
      ++i;
      break;
    }
    if (arg.size() < 2 || arg[0] != '-') break;  // the first operand
    if (arg == "-h" || arg == "--help") {
      o.verdict = OptionsVerdict::Help;
      return o;
    }
    if (arg == "-V" || arg == "--version") {
      o.verdict = OptionsVerdict::Version;
      return o;
    }
    if (arg == "-d" || arg == "--data") {
      // The next argument is taken as the directory whatever it looks like: "-d -h" names the
      // directory "-h" and asks for no help.
      if (i + 1 >= argc) return UsageError(Joined({"option '", arg, "' needs a directory"}));
      o.dataDirectory = argv[++i];
    } else if (arg.starts_with("--data=")) {
      // 7 is the length of "--data=". With nothing after it the directory is empty, yet counts as
      // given, so QRK_DATA is not consulted.
      o.dataDirectory = arg.substr(7);
    } else if (arg.starts_with("-d") && !arg.starts_with("--")) {
      o.dataDirectory = arg.substr(2);
    } else {
      return UsageError(Joined({"unknown option '", arg, "'"}));
    }
    // Only the directory options get here; the other branches have returned or left the loop.
    dataGiven = true;
  }
  if (!withOperands && i < argc) return UsageError(Joined({"unexpected argument '", argv[i], "'"}));
  if (!dataGiven) {
    o.dataDirectory = dataEnv != nullptr && *dataEnv != '\0' ? dataEnv : CurrentDirectory;
  }
  o.operands = i;
  return o;
}

std::string UseDataDirectory(storage::FileSystem& files, const std::string& dir) {
  const std::string named = Joined({"data directory '", dir, "': "});
  struct stat st {};
  // stat follows symbolic links, so a link to a directory passes as one.
  if (stat(dir.c_str(), &st) != 0) {
    // Any other error, such as EACCES, falls through to SetDataDirectory, whose status then
    // supplies the error number.
    if (errno == ENOENT || errno == ENOTDIR) return named + "no such directory";
  } else if (!S_ISDIR(st.st_mode)) {
    return named + "not a directory";
  }
  const storage::Status status = files.SetDataDirectory(dir);
  if (IsOk(status)) return {};
  return Joined({named, "cannot be used (Error #", std::to_string(StatusCode(status)), ")"});
}

void PrintUsage(const ProgramTexts& program, bool toError) {
  std::FILE* out = toError ? stderr : stdout;
  Print(out, program.synopsis);
  Print(out, DataDirectoryRule);
  Print(out, program.details);
}

int UsageFailure(const ProgramTexts& program, std::string_view message) {
  PrintProblem(program, message);
  if (program.usageHint.empty()) {
    PrintUsage(program, true);
  } else {
    Print(stderr, program.usageHint);
  }
  return UsageExit;
}

bool FlushOutput(const ProgramTexts& program) {
  // The error of the write that failed is gone by now; the flush, which tries what is
  // left, gives it again (ENOSPC for /dev/full, EBADF for a closed output).
  errno = 0;
  // Both tests are needed: fflush can succeed with nothing left to write, while ferror still
  // remembers an earlier write that failed.
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  // Saved at once, because building and printing the message may change errno.
  const int failed = errno;
  PrintProblem(program, Joined({"cannot write to standard output: ",
                                failed != 0 ? std::strerror(failed) : "the write failed"}));
  return false;
}

std::optional<int> AnswerOptions(const ProgramTexts& program, const ProgramOptions& options) {
  switch (options.verdict) {
    case OptionsVerdict::Help: PrintUsage(program, false); break;
    case OptionsVerdict::Version: Print(stdout, program.version); break;
    // Returns without the flush below, since a usage error writes nothing to standard output.
    case OptionsVerdict::Usage: return UsageFailure(program, options.message);
    case OptionsVerdict::Run: return std::nullopt;
  }
  // A help or version the caller never got is no success: a script asking for it learns so.
  return FlushOutput(program) ? EXIT_SUCCESS : AnswerNotWritten;
}

std::optional<int> TakeCommandLine(const ProgramTexts& program, int argc, const char* const* argv,
                                   storage::FileSystem& files) {
  const ProgramOptions options = ReadProgramOptions(argc, argv, std::getenv("QRK_DATA"), false);
  // The condition tests whether there is an exit status, not its value: a printed help answers 0
  // and still ends the program here.
  if (std::optional<int> answered = AnswerOptions(program, options)) return answered;
  const std::string problem = UseDataDirectory(files, options.dataDirectory);
  if (problem.empty()) return std::nullopt;
  PrintProblem(program, problem);
  return UsageExit;
}

}  // namespace options
