// The output device of the print function: the console ("CON", the screen at the
// cursor), the print spooler ("PRN", `lp` started without a shell, the listing on its
// standard input) or any other name as a file, created or emptied. A name is used as a
// path as typed and is never handed to a command interpreter.
//
// Writes stop at the first failure (a full disk, a spooler that went away); the failure
// is kept and reported by the close, which always closes the device. SIGPIPE is ignored
// while the spooler runs, so a spooler that ends early only makes the writes fail.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <string_view>

#include "storage/status.h"

enum class OutputDevice : uint8_t { Console, Printer, File };

struct PrintOutput {
  OutputDevice device;  // what the name named
  int fd;               // the file, or the write end of the spooler's pipe; -1 otherwise
  pid_t spooler;        // the spooler's process while it runs, else 0
  storage::Status error;  // the first failed write's status, Ok while all went well
  bool open;            // between a successful open and the close
};

// Opens name for writing: "CON" the console, "PRN" a pipe to `lp` found on PATH (its own
// output goes to /dev/null, so it cannot draw over the screen), anything else a file,
// created or emptied. A name that is one of the open data files is refused (emptying it
// would destroy the table or the memos), and so is a pipe nobody reads. false when the
// device cannot be opened; then nothing stays open.
bool OpenPrintOutput(std::string_view name, PrintOutput& out);

// Writes text to the device (the console: KitWrite at the cursor). Nothing once a write
// has failed.
void PrintText(PrintOutput& out, std::string_view text);
// Writes text and a line end (CR LF in one write; the console: KitWriteLn).
void PrintLine(PrintOutput& out, std::string_view text);

// Closes the device: the file or the pipe; then waits for the spooler to end. The first
// failure of the writes, the close or the spooler (GeneralFailure when it did not end with
// exit code 0, as for a write into a pipe nobody reads any more), or Ok. The device is
// closed in every case.
storage::Status ClosePrintOutput(PrintOutput& out);
