// The options the three programs share.
#include "options/program_options.h"

#include <sys/stat.h>

#include <cerrno>
#include <initializer_list>

namespace {

constexpr std::string_view CurrentDirectory = ".";

// The pieces one after the other. Appended to one string: GCC's -Wrestrict takes the
// inlined copies of "text" + std::string for overlapping ones.
std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  for (std::string_view piece : pieces) text.append(piece);
  return text;
}

ProgramOptions UsageError(std::string message) {
  ProgramOptions o;
  o.verdict = OptionsVerdict::Usage;
  o.message = std::move(message);
  return o;
}

}  // namespace

ProgramOptions ReadProgramOptions(int argc, const char* const* argv, const char* dataEnv,
                                  bool withOperands) {
  ProgramOptions o;
  bool dataGiven = false;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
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
      if (i + 1 >= argc) return UsageError(Joined({"option '", arg, "' needs a directory"}));
      o.dataDirectory = argv[++i];
    } else if (arg.starts_with("--data=")) {
      o.dataDirectory = arg.substr(7);
    } else if (arg.starts_with("-d") && !arg.starts_with("--")) {
      o.dataDirectory = arg.substr(2);
    } else {
      return UsageError(Joined({"unknown option '", arg, "'"}));
    }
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
  if (stat(dir.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return named + "no such directory";
  } else if (!S_ISDIR(st.st_mode)) {
    return named + "not a directory";
  }
  const storage::Status status = files.SetDataDirectory(dir);
  if (IsOk(status)) return {};
  return Joined({named, "cannot be used (Error #", std::to_string(StatusCode(status)), ")"});
}
