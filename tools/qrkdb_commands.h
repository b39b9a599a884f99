// The commands of qrkdb (tools/qrkdb.cpp reads the options and calls one). Each gets the
// file system, whose data directory is set, and the command's own arguments (after its
// name), and answers the exit status. Reading commands hold the pack mutex shared for
// their run, writing ones exclusively (storage/station.h).
#pragma once
#include <span>
#include <string_view>

#include "storage/file_system.h"
#include "storage/status.h"

using CommandArgs = std::span<const char* const>;

constexpr int ExitDone = 0;
constexpr int ExitFailed = 1;  // also: check found problems, find found nothing

// The usage, written to standard output (help) or standard error (a usage error, then the
// exit status UsageExit).
void PrintUsage(bool toError);
// A usage error of a command: its message on standard error, then the usage.
int UsageFailure(std::string_view message);
// A failure: "qrkdb: what (Error #N)" on standard error; ExitFailed.
int Failure(std::string_view what, storage::Status status);
// A failure without a status: "qrkdb: what"; ExitFailed.
int Failure(std::string_view what);
// Writes bytes to standard output.
void Output(std::string_view bytes);

int RunInit(storage::FileSystem& files, CommandArgs args);
int RunCheck(storage::FileSystem& files, CommandArgs args);
int RunDump(storage::FileSystem& files, CommandArgs args);
int RunMemo(storage::FileSystem& files, CommandArgs args);
int RunExport(storage::FileSystem& files, CommandArgs args);
int RunFind(storage::FileSystem& files, CommandArgs args);
int RunAdd(storage::FileSystem& files, CommandArgs args);
int RunFill(storage::FileSystem& files, CommandArgs args);
int RunImport(storage::FileSystem& files, CommandArgs args);
