// The shared options: what each command line asks for, and the data directory put to use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options/program_options.h"
#include "storage/data_set_files.h"
#include "storage/posix_file_system.h"
#include "tests/storage/engine_fixture.h"

using options::OptionsVerdict;
using options::ProgramOptions;
using options::ReadProgramOptions;
using options::UseDataDirectory;

namespace {

// One command line and what reading it must give. The fields after verdict are compared only for
// the verdict named beside them, so the other rows fill them with "" or 0.
struct Case {
  const char* what;
  std::vector<const char*> args;  // after the program's name
  // A null pointer stands for a variable that is not set. An empty string must give the same
  // result, the directory ".".
  const char* dataEnv;
  // When false, a first argument that is no option is refused, as 'extra' is. When true, it ends
  // the options: in "-d a check -x" the -x is left to the command and not reported as unknown.
  bool withOperands;
  OptionsVerdict verdict;
  const char* dataDirectory;  // Run
  // Index in argv of the first operand, or the argument count when there is none: "-d a check -x"
  // gives 3, the place of check, and "-- -d" gives 2, just behind the "--".
  int operands;               // Run
  const char* message;        // Usage
};

TEST(ProgramOptions, EachCommandLine) {
  // Arguments count from left to right, and the first one that settles the verdict wins:
  // "--version -x" is Version, while "-q -h" is Usage. A directory is different, as a later one
  // replaces an earlier one. Help is given even after "-d /none", since reading the options does
  // not look at the disk.
  const Case cases[] = {
      {"nothing", {}, nullptr, false, OptionsVerdict::Run, ".", 1, ""},
      {"QRK_DATA", {}, "/srv/qrk", false, OptionsVerdict::Run, "/srv/qrk", 1, ""},
      {"empty QRK_DATA", {}, "", false, OptionsVerdict::Run, ".", 1, ""},
      {"-d over QRK_DATA", {"-d", "here"}, "/srv/qrk", false, OptionsVerdict::Run, "here", 3, ""},
      {"-dDIR", {"-dhere"}, nullptr, false, OptionsVerdict::Run, "here", 2, ""},
      {"--data DIR", {"--data", "a b"}, nullptr, false, OptionsVerdict::Run, "a b", 3, ""},
      {"--data=DIR", {"--data=x/y"}, nullptr, false, OptionsVerdict::Run, "x/y", 2, ""},
      {"the last counts", {"-d", "a", "--data=b"}, nullptr, false, OptionsVerdict::Run, "b", 4, ""},
      {"a command", {"-d", "a", "check", "-x"}, nullptr, true, OptionsVerdict::Run, "a", 3, ""},
      {"-- ends them", {"--", "-d"}, nullptr, true, OptionsVerdict::Run, ".", 2, ""},
      {"- is an operand", {"-"}, nullptr, true, OptionsVerdict::Run, ".", 1, ""},
      {"-h", {"-h"}, nullptr, false, OptionsVerdict::Help, "", 0, ""},
      {"--help after -d",
       {"-d", "/none", "--help"},
       nullptr,
       false,
       OptionsVerdict::Help,
       "",
       0,
       ""},
      {"-V", {"-V"}, nullptr, true, OptionsVerdict::Version, "", 0, ""},
      {"--version", {"--version", "-x"}, nullptr, false, OptionsVerdict::Version, "", 0, ""},
      {"unknown short",
       {"-x"},
       nullptr,
       false,
       OptionsVerdict::Usage,
       "",
       0,
       "unknown option '-x'"},
      {"unknown long",
       {"--dat", "x"},
       nullptr,
       true,
       OptionsVerdict::Usage,
       "",
       0,
       "unknown option '--dat'"},
      {"unknown before -h",
       {"-q", "-h"},
       nullptr,
       false,
       OptionsVerdict::Usage,
       "",
       0,
       "unknown option '-q'"},
      {"-d without a directory",
       {"-d"},
       nullptr,
       false,
       OptionsVerdict::Usage,
       "",
       0,
       "option '-d' needs a directory"},
      {"--data without a directory",
       {"--data"},
       nullptr,
       true,
       OptionsVerdict::Usage,
       "",
       0,
       "option '--data' needs a directory"},
      {"a stray argument",
       {"-d", "a", "extra"},
       nullptr,
       false,
       OptionsVerdict::Usage,
       "",
       0,
       "unexpected argument 'extra'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The program's name takes index 0, so the expected operand indexes start at 1.
    std::vector<const char*> argv = {"qrk"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProgramOptions o =
        ReadProgramOptions(static_cast<int>(argv.size()), argv.data(), c.dataEnv, c.withOperands);
    EXPECT_EQ(o.verdict, c.verdict);
    // For Help and Version the verdict alone is checked.
    if (c.verdict == OptionsVerdict::Run) {
      EXPECT_EQ(o.dataDirectory, c.dataDirectory);
      EXPECT_EQ(o.operands, c.operands);
    }
    if (c.verdict == OptionsVerdict::Usage) {
      EXPECT_EQ(o.message, c.message);
    }
  }
}

TEST(ProgramOptions, DataDirectoryPutToUse) {
  TempDir dir;
  // A regular file, used below both as the directory itself and as a parent in plain/x; the two
  // are refused with different words.
  WriteFileBytes(dir / "plain", "x");
  // One object serves the whole test, so a directory wrongly kept from a refusal would show in the
  // later checks.
  storage::PosixFileSystem files;
  const struct {
    std::string dir;
    std::string problem;
  } refused[] = {
      {dir / "none", "data directory '" + dir / "none" + "': no such directory"},
      {dir / "none/deeper", "data directory '" + dir / "none/deeper" + "': no such directory"},
      {dir / "plain", "data directory '" + dir / "plain" + "': not a directory"},
      {dir / "plain/x", "data directory '" + dir / "plain/x" + "': no such directory"},
      {"", "data directory '': no such directory"},
  };
  // The result is the text of the problem, and an empty string means the directory was taken.
  for (const auto& r : refused) EXPECT_EQ(UseDataDirectory(files, r.dir), r.problem);
  // The refusals changed nothing: names are still taken from the current directory.
  EXPECT_FALSE(files.Exists(std::string(storage::DataTableName)));

  // Made only now, because the check above needs the name to be absent. The same bare name must be
  // found once the directory is in use.
  WriteFileBytes(dir / std::string(storage::DataTableName), "table");
  EXPECT_EQ(UseDataDirectory(files, dir.path), "");
  EXPECT_TRUE(files.Exists(storage::DataTableName));
}

}  // namespace
