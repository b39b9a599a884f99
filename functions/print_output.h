// The output device of the print function: the console ("CON", the screen at the
// cursor), the print spooler ("PRN", `lp` started without a shell, the listing on its
// standard input) or any other name as a file, created or emptied. A name is used as a
// path as typed and is never handed to a command interpreter.
//
// Writes stop at the first failure (a full disk, a spooler that went away); the failure
// is kept and reported by Close, which always closes the device. SIGPIPE is ignored
// while the spooler runs, so a spooler that ends early only makes the writes fail.
#pragma once
#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <string_view>

#include "storage/memo_file.h"
#include "storage/status.h"
#include "storage/table.h"

enum class OutputDevice : uint8_t { Console, Printer, File };

// The names of the two devices that are no file.
constexpr std::string_view ConsoleName = "CON";
constexpr std::string_view PrinterName = "PRN";
// The print spooler the printer's listing goes to, found on PATH.
constexpr std::string_view SpoolerProgram = "lp";

class PrintOutput {
 public:
  // Opens name for writing: "CON" the console, "PRN" a pipe to `lp` found on PATH (its own
  // output goes to /dev/null, so it cannot draw over the screen), anything else a file,
  // created or emptied; a relative name is taken from the current directory. A name that
  // is one of the open data files is refused with AccessDenied (emptying it would destroy
  // the table or the memos), and so is a pipe nobody reads (FileNotFound, no reader). The
  // status of a device that cannot be opened says why: a directory on the way missing is
  // PathNotFound, no spooler on PATH FileNotFound; then nothing stays open.
  static storage::Result<PrintOutput> Open(std::string_view name, const storage::Table& table,
                                           const storage::MemoFile& memo);

  PrintOutput(PrintOutput&& other) noexcept;
  PrintOutput& operator=(PrintOutput&&) = delete;
  PrintOutput(const PrintOutput&) = delete;
  PrintOutput& operator=(const PrintOutput&) = delete;
  // Closes what is still open; the status is lost then: whoever must know it calls Close.
  ~PrintOutput();

  OutputDevice Device() const { return device_; }
  bool IsConsole() const { return device_ == OutputDevice::Console; }
  // The first failed write's status, Ok while all went well.
  storage::Status Error() const { return error_; }

  // Writes text to the device (the console: KitWrite at the cursor). Nothing once a
  // write has failed.
  void Text(std::string_view text);
  // Writes text and a line end (CR LF in one write; the console: the rest of the row
  // blanked, then KitWriteLn).
  void Line(std::string_view text);

  // Closes the device: the file or the pipe; then waits for the spooler to end. The first
  // failure of the writes, the close or the spooler (GeneralFailure when it did not end
  // with exit code 0, as for a write into a pipe nobody reads any more), or Ok. The device
  // is closed in every case; nothing is written after it.
  storage::Status Close();

 private:
  explicit PrintOutput(OutputDevice device) : device_(device) {}
  storage::Status OpenFile(std::string_view name, const storage::Table& table,
                           const storage::MemoFile& memo);
  storage::Status StartSpooler();
  void WriteBytes(const char* bytes, std::size_t n);

  OutputDevice device_;
  int fd_ = -1;                          // the file, or the write end of the spooler's pipe
  pid_t spooler_ = 0;                    // the spooler's process while it runs
  struct sigaction savedPipeAction_ {};  // SIGPIPE as it was before the spooler started
  storage::Status error_ = storage::Status::Ok;
  bool open_ = true;  // until Close
};
