// The output device of the print function: the console ("CON", the screen at the
// cursor), the print spooler ("PRN", `lp` started without a shell, the listing on its
// standard input) or any other name as a file, created or emptied. A name is used as a
// path as typed and is never handed to a command interpreter.
//
// The listing goes to a file or the spooler in the user's character set: UTF-8 with LF
// line ends where the locale's character set is UTF-8, else the stored code page 437
// bytes with CR LF; QRK_LISTING=cp437 in the environment asks for the stored form
// everywhere (ListingFormOf).
//
// Writes stop at the first failure (a full disk, a spooler that went away); the failure
// is kept and reported by Close, which always closes the device. SIGPIPE is ignored
// while the spooler runs, so a spooler that ends early only makes the writes fail. What
// the spooler says on its standard error is kept in a file of its own, so that it can
// never block the spooler, and its first line is there for the panel of a failure.
#pragma once
#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <string_view>

#include "console/screen.h"
#include "console/short_text.h"
#include "storage/file_system.h"
#include "storage/memo_file.h"
#include "storage/status.h"
#include "storage/table.h"

namespace functions {

enum class OutputDevice : uint8_t { Console, Printer, File };

// The names of the two devices that are no file.
constexpr std::string_view ConsoleName = "CON";
constexpr std::string_view PrinterName = "PRN";
// The print spooler the printer's listing goes to, found on PATH.
constexpr std::string_view SpoolerProgram = "lp";

// The bytes a listing is written in.
enum class ListingForm : uint8_t {
  Stored,  // code page 437 as the files hold it, CR LF line ends
  Utf8,    // each character's UTF-8 form, LF line ends
};
// The variable and value that ask for the stored form whatever the locale.
constexpr std::string_view ListingVariable = "QRK_LISTING";
constexpr std::string_view ListingStoredValue = "cp437";
// The form for the environment the program runs in: Stored when QRK_LISTING is cp437 (in
// any letter case) or the locale's character set (LC_ALL, LC_CTYPE, LANG) is not UTF-8,
// else Utf8.
ListingForm ListingFormOf();

class PrintOutput {
 public:
  // Why an output did not open, beside its status.
  enum class Refusal : uint8_t {
    None,
    DataSetFile,  // the name or the file is one of the data set's (AccessDenied)
  };
  struct Opened;

  // Opens name for writing: "CON" the console, "PRN" a pipe to `lp` found on PATH (its
  // standard output goes to /dev/null, so it cannot draw over the screen), anything else a
  // file, created or emptied; a relative name is taken from the current directory. A file
  // of the data set is refused (AccessDenied, DataSetFile): one of its names in the data
  // directory, whether the file is there or not (a listing made there would be taken for
  // a pack's file), and any name for one of its files (a link, the directory by another
  // path), before anything is emptied. A pipe nobody reads is refused (FileNotFound), and
  // so is a link to nowhere (FileExists: where it leads is not followed). The status of a
  // device that cannot be opened says why: a directory on the way missing is PathNotFound,
  // no spooler on PATH FileNotFound; then nothing stays open. form is how a file or the
  // spooler gets the listing.
  static Opened Open(std::string_view name, const storage::FileSystem& files,
                     const storage::Table& table, const storage::MemoFile& memo,
                     ListingForm form = ListingFormOf());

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

  // Writes text (code page 437) to the device (the console: written at the screen's
  // cursor). Nothing once a write has failed.
  void Text(console::Screen& screen, std::string_view text);
  // Writes text and a line end in one write (the console: the rest of the row blanked,
  // then a line end).
  void Line(console::Screen& screen, std::string_view text);

  // Closes the device: the file or the pipe; then waits for the spooler to end. The first
  // failure of the writes, the close or the spooler (GeneralFailure when it did not end
  // with exit code 0, as for a write into a pipe nobody reads any more), or Ok. The device
  // is closed in every case; nothing is written after it.
  storage::Status Close();

  // After Close, of a spooler that failed: the first line it wrote on its standard error
  // (in code page 437, cut to a screen row; empty when it wrote nothing), and how it ended:
  // its exit code (-1 when a signal ended it) or that signal (0 when none did).
  std::string_view SpoolerSaid() const { return console::TextView(spoolerSaid_); }
  int SpoolerExitCode() const { return spoolerExit_; }
  int SpoolerSignal() const { return spoolerSignal_; }

 private:
  explicit PrintOutput(OutputDevice device, ListingForm form) : device_(device), form_(form) {}
  storage::Status OpenFile(std::string_view name, const storage::FileSystem& files,
                           const storage::Table& table, const storage::MemoFile& memo,
                           Refusal& refusal);
  storage::Status StartSpooler();
  void KeepSpoolerSaid();
  void WriteBytes(const char* bytes, std::size_t n);
  void WriteListing(std::string_view text, bool lineEnd);

  OutputDevice device_;
  ListingForm form_;
  int fd_ = -1;                          // the file, or the write end of the spooler's pipe
  int spoolerErrors_ = -1;               // the file the spooler's standard error goes to
  pid_t spooler_ = 0;                    // the spooler's process while it runs
  struct sigaction savedPipeAction_ {};  // SIGPIPE as it was before the spooler started
  storage::Status error_ = storage::Status::Ok;
  bool open_ = true;  // until Close
  console::ShortText spoolerSaid_;
  int spoolerExit_ = 0;
  int spoolerSignal_ = 0;
};

struct PrintOutput::Opened {
  storage::Result<PrintOutput> output;
  Refusal refusal = Refusal::None;
};

}  // namespace functions
