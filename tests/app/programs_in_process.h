// The three programs run in-process on a file system the test chooses, as a user starts
// them on a data set: qrk and qrkfind on the scripted console, left at their menu at once
// (so that what runs is their start-up: the recoveries, the refusals and the fatal panel),
// and one of qrkdb's commands with its output put away or kept.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "storage/file_system.h"
#include "tools/qrkdb_commands.h"

// qrk started on the data set in the data directory of files, then left: its exit status.
// The screen stays as the run left it (ScreenHas, ScreenDump).
int RunQrkToItsMenu(storage::FileSystem& files);
// The same for qrkfind.
int RunQrkFindToItsMenu(storage::FileSystem& files);

// A qrkdb command (tools::RunCheck, RunInit...) with its arguments on the data directory of
// files, named directory in its messages: its exit status, and what it wrote to standard
// output and standard error, as one text.
using QrkdbCommand = int (*)(tools::CommandRun&, tools::CommandArgs);
struct QrkdbRun {
  int exit = 0;
  std::string output;
};
QrkdbRun RunQrkdb(QrkdbCommand command, storage::FileSystem& files, std::string_view directory,
                  const std::vector<const char*>& args = {});
// The same with the output sent to /dev/null: the exit status.
int RunQrkdbQuietly(QrkdbCommand command, storage::FileSystem& files, std::string_view directory,
                    const std::vector<const char*>& args = {});
