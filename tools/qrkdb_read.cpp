// qrkdb's reading commands: check, dump, memo, export and find. Each holds the pack mutex
// shared for its run (storage/station.h), so it never reads a table a pack is copying.
#include <cstdio>
#include <string>
#include <vector>

#include "record/search_rule.h"
#include "storage/data_set_files.h"
#include "storage/journal.h"
#include "storage/memo_file.h"
#include "storage/qrk_layout.h"
#include "storage/station.h"
#include "storage/table.h"
#include "tools/data_set.h"
#include "tools/qrkdb_args.h"
#include "tools/qrkdb_commands.h"
#include "tools/record_formats.h"
#include "tools/text_codec.h"

using storage::CommandAccess;
using storage::Status;

namespace tools {

namespace {

constexpr std::string_view Dbf = storage::DataTableName;
constexpr std::string_view Dbt = storage::DataMemoName;

std::string RecordName(storage::RecordNo n) { return "record " + std::to_string(n); }

// The memo a command needs could not be read: said on standard error.
void MemoUnreadable(const CommandRun& run, const RecordWithMemo& record, std::string_view what) {
  Failure(RecordName(record.record.Number()) + ": its description cannot be read from " +
          Named(run, Dbt) + ": " + CauseOf(record.memoRead) + "; " + std::string(what));
}

// A read of the data set failed: the file it is about is the table, unless that opens and
// the memo file does not. A table of another layout is named with how it departs.
int ReadFailure(CommandRun& run, Status status) {
  if (status == Status::NotTable) {
    const storage::Result<storage::Table> table = storage::Table::OpenReadOnly(run.files, Dbf);
    if (table && !storage::HasQrkLayout(*table)) {
      return Failure(Named(run, Dbf) + " is not a table qrk opens: " + LayoutFault(*table) +
                     "; qrkdb check names the fault");
    }
  }
  std::string_view file = Dbf;
  if (storage::Table::OpenReadOnly(run.files, Dbf) &&
      !storage::MemoFile::OpenReadOnly(run.files, Dbt)) {
    file = Dbt;
  }
  const bool opening = status == Status::FileNotFound || status == Status::PathNotFound ||
                       status == Status::AccessDenied;
  if (opening) return OpenFailure(run, file, status, false);
  std::string what = "cannot read " + Named(run, file) + ": " + CauseOf(status);
  if (status == Status::NotTable || status == Status::ShortRead) {
    what += "; qrkdb check names the fault";
  }
  return Failure(what);
}

// What check --repair did, said before the check's own lines: the save a power cut left
// unfinished (storage/journal.h) and the uncounted record a cut-off append left, both as
// qrk's start-up mends them. false when it could not.
bool Repair(CommandRun& run) {
  storage::JournalState state = storage::JournalState::Empty;
  if (RecoverSave(run, &state)) return false;
  const std::string journal = Named(run, storage::DataJournalName);
  if (state == storage::JournalState::Pending) {
    Output(journal + ": the save a power cut left unfinished is finished.\n");
  } else if (state == storage::JournalState::Stale) {
    Output(journal + ": a save over bytes written since by something else was dropped.\n");
  }
  storage::Result<storage::Table> table =
      storage::Table::Open(run.files, Dbf, storage::Sharing::Shared);
  // A table qrk would refuse is the check's to report.
  if (!table) return true;
  const storage::Result<uint64_t> before = table->FileSize();
  const Status cut = table->CutUncountedTail();
  const storage::Result<uint64_t> after = table->FileSize();
  if (!IsOk(cut)) {
    Failure("cannot cut the uncounted record off " + Named(run, Dbf) + ": " + CauseOf(cut));
    return false;
  }
  if (before && after && *after < *before) {
    Output(Named(run, Dbf) + ": the uncounted record a cut-off append left is cut off.\n");
  }
  return true;
}

}  // namespace

int RunCheck(CommandRun& run, CommandArgs args) {
  bool repair = false;
  for (const std::string_view arg : args) {
    if (arg != "--repair" || repair) return UsageFailure("check takes no arguments but --repair");
    repair = true;
  }
  storage::CommandStation station;
  if (repair) {
    // Repairing, it holds the pack mutex exclusively, as a writing command does; a pack
    // left unfinished is qrk's to finish, and the check says so.
    const Status entered = station.Enter(run.files, Dbf, CommandAccess::Writing);
    if (!IsOk(entered)) return OpenFailure(run, Dbf, entered, true);
    if (!station.PackLeftUnfinished() && !Repair(run)) return ExitFailed;
  } else {
    // A table that cannot be opened (nothing then held) is what the check reports first;
    // a cut-off pack is what it says most about.
    static_cast<void>(station.Enter(run.files, Dbf, CommandAccess::Reading));
  }
  // Each problem is out as soon as it is found: a long check shows what it found so far.
  const bool sound = CheckDataSet(run.files, Dbf, Dbt, [](const std::string& line) {
    Output(line + "\n");
    std::fflush(stdout);
  });
  if (!sound) return ExitFailed;
  Output(std::string(Dbf) + " and " + std::string(Dbt) + " are sound.\n");
  return ExitDone;
}

int RunDump(CommandRun& run, CommandArgs args) {
  if (!args.empty()) return UsageFailure("dump takes no arguments");
  storage::CommandStation station;
  if (const auto refused = EnterStation(run, station, CommandAccess::Reading)) return *refused;
  const Status status = DumpDataSet(run.files, Dbf, Dbt, [](const DumpEntry& e) {
    Output(std::to_string(e.number) + "\t" + GlyphsToUtf8(std::string_view(&e.flag, 1)) + "\t" +
           GlyphsToUtf8(e.block) + "\t" + std::to_string(e.memoLength) + "\t" +
           ModelToUtf8(e.model) + "\n");
  });
  return IsOk(status) ? ExitDone : ReadFailure(run, status);
}

int RunMemo(CommandRun& run, CommandArgs args) {
  bool raw = false;
  std::optional<uint64_t> number;
  for (const std::string_view arg : args) {
    if (arg == "--raw" && !raw) {
      raw = true;
    } else if (!number) {
      number = WholeNumber(arg, storage::MaxRecordNo);
      if (!number) return UsageFailure("memo: '" + std::string(arg) + "' is no record number");
    } else {
      return UsageFailure("memo: unexpected argument '" + std::string(arg) + "'");
    }
  }
  if (!number) return UsageFailure("memo needs a record number");
  storage::CommandStation station;
  if (const auto refused = EnterStation(run, station, CommandAccess::Reading)) return *refused;
  std::string text;
  const auto n = static_cast<storage::RecordNo>(*number);
  const Status status = ReadMemoOfRecord(run.files, Dbf, Dbt, n, text);
  if (status == Status::RecordRange) {
    const storage::Result<storage::Table> table = storage::Table::OpenReadOnly(run.files, Dbf);
    return Failure("no " + RecordName(n) + ": " + Named(run, Dbf) + " holds " +
                   (table ? std::to_string(table->Count()) : std::string("fewer")) +
                   (table && table->Count() == 1 ? " record" : " records"));
  }
  if (!IsOk(status)) return ReadFailure(run, status);
  Output(raw ? text : MemoToUtf8(text));
  return ExitDone;
}

int RunExport(CommandRun& run, CommandArgs args) {
  RecordFormat format = RecordFormat::Csv;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view value;
    if (arg == "--format" && i + 1 < args.size()) {
      value = args[++i];
    } else if (arg.starts_with("--format=")) {
      value = arg.substr(9);
    } else {
      return UsageFailure("export: unexpected argument '" + std::string(arg) + "'");
    }
    if (value == "csv") {
      format = RecordFormat::Csv;
    } else if (value == "json") {
      format = RecordFormat::Json;
    } else {
      return UsageFailure("export: the format is csv or json, not '" + std::string(value) + "'");
    }
  }
  storage::CommandStation station;
  if (const auto refused = EnterStation(run, station, CommandAccess::Reading)) return *refused;
  bool first = true;
  bool complete = true;
  Output(ExportStart(format));
  const Status status = WalkRecords(run.files, Dbf, Dbt, [&](const RecordWithMemo& record) {
    if (!IsOk(record.memoRead)) {
      MemoUnreadable(run, record, "exported without it");
      complete = false;
    }
    ExportRecord out{record.record.Number(), record.record.Flag() != storage::LiveFlag, {}};
    for (const storage::RecordField& field : storage::QrkFields) {
      out.texts[field.id] = FieldToUtf8(
          field, field.type == 'M' ? std::string_view(record.memo) : record.record.Text(field.id));
    }
    Output(ExportRecordText(format, out, first));
    first = false;
    return true;
  });
  Output(ExportEnd(format, !first));
  if (!IsOk(status)) return ReadFailure(run, status);
  return complete ? ExitDone : ExitFailed;
}

namespace {

// What qrkdb find was asked: the text and where to look for it.
struct FindRequest {
  std::string_view text;
  bool modelOnly = false;
  bool descriptionOnly = false;
  bool allLines = false;
  record::LetterCase letters = record::LetterCase::AsTyped;
  std::string refusal;  // what is wrong with the arguments; empty when nothing is
};

FindRequest ReadFindRequest(CommandArgs args) {
  FindRequest f;
  std::optional<std::string_view> text;
  bool options = true;
  for (const std::string_view arg : args) {
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "--model") {
      f.modelOnly = true;
    } else if (options && arg == "--description") {
      f.descriptionOnly = true;
    } else if (options && arg == "--ignore-case") {
      f.letters = record::LetterCase::Either;
    } else if (options && arg == "--all-lines") {
      f.allLines = true;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      f.refusal = "find: unknown option '" + std::string(arg) + "'";
      return f;
    } else if (!text) {
      text = arg;
    } else {
      f.refusal = "find: unexpected argument '" + std::string(arg) + "'";
      return f;
    }
  }
  if (!text) {
    f.refusal = "find needs the text to look for";
  } else if (f.modelOnly && f.descriptionOnly) {
    f.refusal = "find: --model and --description exclude each other";
  } else if (f.modelOnly && f.allLines) {
    f.refusal = "find: --all-lines searches descriptions only";
  } else if (text->empty()) {
    f.refusal = "find: the text to look for is empty";
  } else {
    f.text = *text;
  }
  return f;
}

// Whether the record holds the search where the request looks (its memo only when it was
// read).
bool FindHits(const FindRequest& f, std::string_view search, const RecordWithMemo& record) {
  if (!f.descriptionOnly && record::HoldsText(record.record.Model(), search, f.letters)) {
    return true;
  }
  if (f.modelOnly || !IsOk(record.memoRead)) return false;
  const std::string_view memo = record.memo;
  return record::HoldsText(f.allLines ? memo : record::FirstMemoLine(memo), search, f.letters);
}

// A hit as find prints it: the number and the model on a line, then each line of the
// description after a tab.
std::string FoundText(const RecordWithMemo& record) {
  std::string shown =
      std::to_string(record.record.Number()) + "\t" + ModelToUtf8(record.record.Model()) + "\n";
  const std::string memo = MemoToUtf8(record.memo);
  for (std::size_t at = 0; at < memo.size();) {
    std::size_t end = memo.find('\n', at);
    if (end == std::string::npos) end = memo.size();
    shown += '\t';
    shown.append(memo, at, end - at);
    shown += '\n';
    at = end + 1;
  }
  return shown;
}

}  // namespace

int RunFind(CommandRun& run, CommandArgs args) {
  const FindRequest f = ReadFindRequest(args);
  if (!f.refusal.empty()) return UsageFailure(f.refusal);
  const StoredText search = SearchFromUtf8(f.text, f.letters == record::LetterCase::Either);
  if (!search.ok()) return UsageFailure("find: the text to look for: " + search.refusal);

  storage::CommandStation station;
  if (const auto refused = EnterStation(run, station, CommandAccess::Reading)) return *refused;
  bool found = false;
  const Status status = WalkRecords(run.files, Dbf, Dbt, [&](const RecordWithMemo& record) {
    if (!record::SearchLooksAt(record.record.Flag())) return true;
    const bool hit = FindHits(f, search.bytes, record);
    if (!IsOk(record.memoRead) && (hit || !f.modelOnly)) {
      MemoUnreadable(run, record, hit ? "shown without it" : "not searched");
    }
    if (!hit) return true;
    found = true;
    Output(FoundText(record));
    return true;
  });
  if (!IsOk(status)) return ReadFailure(run, status);
  return found ? ExitDone : ExitFailed;
}

}  // namespace tools
