// qrkdb's writing commands: init, add, fill and import. add, fill and import hold the pack
// mutex exclusively for their run (storage/station.h): a pack waits for them, and they
// wait for a pack, so no record is appended to a table being packed. Every text is checked
// before anything is locked or written, and the records go in all or none
// (tools/record_appender.h).
//
// What the exit status says: 0 when every record is in the table, 1 when none is. The
// report (the record number, "Appended N records.") is written once the count is on the
// disk; should standard output not take it, a line on standard error says so and the
// status stays 0, since the records are there: a script that runs the command again on a
// failure never appends them twice. A signal (SIGINT, SIGTERM, SIGHUP) that comes before
// the count stops the run between two rows: the records are cut off again, the message
// says that nothing was appended, and the signal then ends the process as it would have;
// one that comes once the count is being written changes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "storage/data_set_files.h"
#include "storage/memo_file.h"
#include "storage/qrk_layout.h"
#include "storage/station.h"
#include "storage/table.h"
#include "tools/data_set.h"
#include "tools/qrkdb_args.h"
#include "tools/qrkdb_commands.h"
#include "tools/record_appender.h"
#include "tools/record_formats.h"
#include "tools/text_codec.h"
#include "tools/text_input.h"

using storage::CommandAccess;
using storage::RecordNo;
using storage::Status;

namespace tools {

namespace {

constexpr std::string_view Dbf = storage::DataTableName;
constexpr std::string_view Dbt = storage::DataMemoName;
constexpr uint64_t DefaultFillBytes = 600;
constexpr std::string_view NothingAppended = "; nothing was appended";
constexpr std::size_t ReadChunk = 65536;
constexpr std::array<int, 3> StoppingSignals = {SIGHUP, SIGINT, SIGTERM};

std::string SignalName(int signal) {
  switch (signal) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "signal " + std::to_string(signal);
  }
}

// The signals that end a command by default, held back while records are appended, so
// that one that comes stops the run between two rows (Pending). Those whose action is not
// the default are left alone: an import started under nohup goes on ignoring SIGHUP. When
// this ends, a signal still pending ends the process as it would have at once.
class HeldSignals {
 public:
  HeldSignals() {
    sigemptyset(&held_);
    for (const int signal : StoppingSignals) {
      struct sigaction action {};
      if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) {
        sigaddset(&held_, signal);
      }
    }
    pthread_sigmask(SIG_BLOCK, &held_, &before_);
  }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

  // A signal held back that came meanwhile; 0 when none did.
  int Pending() const {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    for (const int signal : StoppingSignals) {
      if (sigismember(&held_, signal) == 1 && sigismember(&pending, signal) == 1) return signal;
    }
    return 0;
  }
  // Takes the signals that came without acting on them: the records are in by then.
  void Discard() {
    const timespec now{};
    while (sigtimedwait(&held_, nullptr, &now) > 0) {
    }
  }

 private:
  sigset_t held_{};
  sigset_t before_{};
};

// Standard input, up to limit bytes and one more (then cutShort): read until the first
// read that reports its end, so that one Ctrl-D ends it at a terminal. false, with the
// errno of the read, when a read fails (a directory, a closed or write-only input).
bool ReadStandardInput(std::size_t limit, std::string& text, bool& cutShort, int& error) {
  std::vector<char> chunk(ReadChunk);
  cutShort = false;
  while (text.size() <= limit) {
    const ssize_t got = read(STDIN_FILENO, chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      return false;
    }
    if (got == 0) return true;
    text.append(chunk.data(), static_cast<std::size_t>(got));
  }
  text.resize(limit);
  cutShort = true;
  return true;
}

int AppendFailure(const CommandRun& run, std::string_view file, Status status) {
  std::string what = "cannot append to " + Named(run, file) + ": " + CauseOf(status);
  if (status == Status::NotTable) what += "; qrkdb check names the fault";
  return Failure(what + std::string(NothingAppended));
}

enum class Said : uint8_t { Number, Last, Count };

// Appends the rows of next, rows of them (or fewer, when the source refuses one), through
// the same locks as qrk, the pack mutex held; then says what was appended. The exit
// status.
int AppendAll(CommandRun& run, uint64_t rows, const RowSource& next, Said said) {
  storage::CommandStation station;
  if (const auto refused = EnterStation(run, station, CommandAccess::Writing)) return *refused;
  storage::Result<storage::Table> table =
      storage::Table::Open(run.files, Dbf, storage::Sharing::Shared);
  if (!table) return OpenFailure(run, Dbf, table.status(), true);
  // qrk opens only tables of its layout: no record goes where qrk would not read it.
  if (!storage::HasQrkLayout(*table)) {
    return Failure(Named(run, Dbf) + " is not a table qrk opens: " + LayoutFault(*table) +
                   "; qrkdb check names the fault" + std::string(NothingAppended));
  }
  if (rows > storage::MaxRecordNo - table->Count()) {
    return Failure(Named(run, Dbf) + " holds " + std::to_string(table->Count()) +
                   " records; a table holds at most " + std::to_string(storage::MaxRecordNo) +
                   std::string(NothingAppended));
  }
  storage::Result<storage::MemoFile> memo =
      storage::MemoFile::Open(run.files, Dbt, storage::Sharing::Shared);
  // The table closes itself on the way out: nothing was written to it.
  if (!memo) return OpenFailure(run, Dbt, memo.status(), true);
  AppendOutcome outcome;
  {
    HeldSignals signals;
    outcome = AppendRecords(run.files, *table, *memo, next, [&] { return signals.Pending(); });
    if (outcome.stop == AppendStop::Stopped) {
      // The signal ends the process once it is let through, at the end of this block.
      return Failure("stopped by " + SignalName(outcome.signal) +
                     " before the records were counted" + std::string(NothingAppended));
    }
    signals.Discard();
  }
  switch (outcome.stop) {
    case AppendStop::Done: break;
    case AppendStop::Table: return AppendFailure(run, Dbf, outcome.status);
    case AppendStop::Memo: return AppendFailure(run, Dbt, outcome.status);
    case AppendStop::NoRoom:
      return Failure(Named(run, Dbf) + " has no room for another record" +
                     std::string(NothingAppended));
    case AppendStop::Refused:  // the source said why
    case AppendStop::Stopped: return ExitFailed;
  }
  const RecordNo last = outcome.first + outcome.count - 1;
  // Both were only appended to, and the count is on the disk: how the closes go changes
  // nothing of what is in the table.
  const Status tableClosed = table->Close();
  const Status memoClosed = memo->Close();
  const Status closed = storage::FirstFailure(tableClosed, memoClosed);
  if (!IsOk(closed))
    Failure("the records are appended, but closing the files failed: " + CauseOf(closed));
  switch (said) {
    case Said::Number:
    case Said::Last:
      if (outcome.count == 0) return ExitDone;
      return Report(std::to_string(last) + "\n", "record " + std::to_string(last) + " is appended");
    case Said::Count:
      return Report("Appended " + std::to_string(outcome.count) +
                        (outcome.count == 1 ? " record.\n" : " records.\n"),
                    std::to_string(outcome.count) + " records are appended");
  }
  return ExitDone;
}

// Where a row of an import file is: "FILE:LINE: " and for JSON its element.
std::string RowPlace(const std::string& path, RecordFormat format, const ImportRow& row) {
  return path + ":" + std::to_string(row.line) + ": " +
         (format == RecordFormat::Json ? "element [" + std::to_string(row.index) + "]: " : "");
}

// A row of an import file converted, or its refusals said, one a field (false).
bool ConvertRow(const std::string& place, const ImportRow& row, NewRecord& record) {
  bool ok = true;
  for (const storage::RecordField& field : storage::QrkFields) {
    StoredText text = FieldFromUtf8(field, row.texts[field.id]);
    if (!text.ok()) {
      Failure(place + std::string(field.column) + ": " + text.refusal);
      ok = false;
    }
    record.texts[field.id] = std::move(text.bytes);
  }
  return ok;
}

TextInput FileInput(storage::File& file) {
  return TextInput(
      [&file](uint64_t offset, std::span<uint8_t> into) { return file.ReadUpTo(offset, into); });
}

// The failure to open the file to import: one that is no plain file says so.
int ImportOpenFailure(const std::string& path, Status status) {
  struct stat st {};
  const bool other =
      status == Status::AccessDenied && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  return Failure("cannot read " + path + ": " +
                 (other ? "not a plain file (Error #" + std::to_string(StatusCode(status)) + ")"
                        : CauseOf(status)) +
                 std::string(NothingAppended));
}

int ImportUnreadable(const std::string& path, const TextInput& input) {
  return Failure("cannot read " + path + ": " + CauseOf(input.status()) +
                 std::string(NothingAppended));
}

int ImportMalformed(const std::string& path, const ImportReader& reader) {
  return Failure(path + ":" + std::to_string(reader.errorLine()) + ": " + reader.error() +
                 std::string(NothingAppended));
}

// The rows of the file to import, each converted: their number, or the exit status of a
// file that cannot be read, is no CSV or JSON of records, or has a row refused (each
// refusal said).
struct ImportScan {
  uint64_t rows = 0;
  std::optional<int> failed;
};

ImportScan ScanImport(const std::string& path, TextInput& input) {
  ImportScan scan;
  std::size_t refused = 0;
  try {
    ImportReader reader(input);
    ImportRow row;
    NewRecord record;
    while (reader.Next(row)) {
      ++scan.rows;
      if (!ConvertRow(RowPlace(path, reader.format(), row), row, record)) ++refused;
    }
    if (!IsOk(input.status())) {
      scan.failed = ImportUnreadable(path, input);
    } else if (!reader.ok()) {
      scan.failed = ImportMalformed(path, reader);
    }
  } catch (const std::bad_alloc&) {
    scan.failed = Failure("not enough memory to read " + path + std::string(NothingAppended));
  }
  if (!scan.failed && refused > 0) {
    scan.failed = Failure(std::to_string(refused) + (refused == 1 ? " row" : " rows") + " refused" +
                          std::string(NothingAppended));
  }
  return scan;
}

}  // namespace

int RunInit(CommandRun& run, CommandArgs args) {
  if (!args.empty()) return UsageFailure("init takes no arguments");
  std::string message;
  const Status status = InitDataSet(run.files, "", message);
  if (status == Status::FileExists) {
    const std::string_view there = run.files.Exists(Dbf) ? Dbf : Dbt;
    return Failure(Named(run, there) + " already exists; nothing was created");
  }
  // Another user's journal there, which init removes, is what stopped it when it stays.
  const storage::NameEntry journal = run.files.Look(storage::DataJournalName);
  if (!IsOk(status) && journal.kind == storage::NameKind::PlainFile &&
      !storage::JournalOwnerTrusted(run.files, journal.owner, std::nullopt)) {
    return Failure("cannot remove " + Named(run, storage::DataJournalName) +
                   ", the journal of another user, which the new data set cannot use: " +
                   CauseOf(status) + "; its owner (or root) may; nothing was created");
  }
  if (!IsOk(status)) {
    std::string dir = run.directory;
    if (dir.size() > 1) dir.pop_back();  // its '/'
    return Failure("cannot make the data set in " + dir + ": " + CauseOf(status) +
                   "; nothing was created");
  }
  return Report("Created an empty data set: " + std::string(Dbf) + ", " + std::string(Dbt) +
                    " and " + std::string(storage::DataJournalName) + ".\n",
                "the data set is created");
}

int RunAdd(CommandRun& run, CommandArgs args) {
  if (args.size() != 1) return UsageFailure("add needs the model, and only that");
  if (*args[0] == '\0') return Failure("the model is empty" + std::string(NothingAppended));
  const StoredText model = ModelFromUtf8(args[0]);
  if (!model.ok()) return Failure("the model: " + model.refusal + std::string(NothingAppended));
  std::string text;
  bool cutShort = false;
  int error = 0;
  if (!ReadStandardInput(LongestMemoInput, text, cutShort, error)) {
    const std::string cause =
        error == EBADF ? "it is closed, or open for writing only" : std::strerror(error);
    return Failure("cannot read the description from standard input: " + cause +
                   std::string(NothingAppended));
  }
  const StoredText memo = MemoFromUtf8(text, cutShort);
  if (!memo.ok()) {
    return Failure("the description: " + memo.refusal + std::string(NothingAppended));
  }
  bool given = false;
  return AppendAll(
      run, 1,
      [&](NewRecord& record, RecordNo) {
        if (given) return RowStep::End;
        given = true;
        record = NewRecord::Of(model.bytes, memo.bytes);
        return RowStep::Row;
      },
      Said::Number);
}

int RunFill(CommandRun& run, CommandArgs args) {
  if (args.empty() || args.size() > 2) return UsageFailure("fill needs a count and perhaps a size");
  const std::optional<uint64_t> count = WholeNumber(args[0], storage::MaxRecordNo);
  const std::optional<uint64_t> bytes =
      args.size() == 2 ? WholeNumber(args[1], storage::MemoBufferSize - 1) : DefaultFillBytes;
  if (!count || !bytes) return UsageFailure("fill: the count and size are whole numbers from 1");
  uint64_t made = 0;
  return AppendAll(
      run, *count,
      [&](NewRecord& record, RecordNo number) {
        if (made == *count) return RowStep::End;
        ++made;
        const auto n = static_cast<int32_t>(number);
        record = NewRecord::Of(GeneratedModel(n), GeneratedMemo(n, static_cast<int32_t>(*bytes)));
        return RowStep::Row;
      },
      Said::Last);
}

int RunImport(CommandRun& run, CommandArgs args) {
  if (args.size() != 1) return UsageFailure("import needs the file, and only that");
  const std::string path = args[0];
  storage::Result<storage::File> file = run.files.OpenUserPath(path);
  if (!file) return ImportOpenFailure(path, file.status());
  TextInput input = FileInput(*file);
  // The whole file is read and every row converted before the first is appended: a file
  // with one bad row appends nothing. Only the row at hand is held.
  const ImportScan scan = ScanImport(path, input);
  if (scan.failed) return *scan.failed;
  // Then once more, appending. A file that changed meanwhile is held to the same rules.
  input.Rewind();
  ImportReader reader(input);
  ImportRow row;
  return AppendAll(
      run, scan.rows,
      [&](NewRecord& record, RecordNo) {
        if (reader.Next(row)) {
          if (ConvertRow(RowPlace(path, reader.format(), row), row, record)) return RowStep::Row;
          Failure(path + " changed while it was imported" + std::string(NothingAppended));
          return RowStep::Refused;
        }
        if (!IsOk(input.status())) {
          ImportUnreadable(path, input);
          return RowStep::Refused;
        }
        if (!reader.ok()) {
          ImportMalformed(path, reader);
          return RowStep::Refused;
        }
        return RowStep::End;
      },
      Said::Count);
}

}  // namespace tools
