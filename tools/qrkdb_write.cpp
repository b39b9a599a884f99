// qrkdb's writing commands: init, add, fill and import. add, fill and import hold the pack
// mutex exclusively for their run (storage/station.h): a pack waits for them, and they
// wait for a pack, so no record is appended to a table being packed. Every text is checked
// before anything is locked or written.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "storage/data_set_files.h"
#include "storage/memo_file.h"
#include "storage/station.h"
#include "storage/table.h"
#include "tools/data_set.h"
#include "tools/qrkdb_args.h"
#include "tools/qrkdb_commands.h"
#include "tools/record_formats.h"
#include "tools/text_codec.h"

using storage::CommandAccess;
using storage::Status;

namespace {

constexpr std::string_view Dbf = storage::DataTableName;
constexpr std::string_view Dbt = storage::DataMemoName;
constexpr uint64_t DefaultFillBytes = 600;
constexpr std::size_t ReadChunk = 65536;

// A model and its description, converted and ready to append.
struct NewRecord {
  std::string model;
  std::string memo;
};

std::string ReadStandardInput() {
  std::string text;
  std::vector<char> chunk(ReadChunk);
  std::size_t got = 0;
  while ((got = std::fread(chunk.data(), 1, chunk.size(), stdin)) > 0)
    text.append(chunk.data(), got);
  return text;
}

// The whole of a file the user named, or the status of the open or read that failed.
Status ReadUserFile(storage::FileSystem& files, std::string_view path, std::string& text) {
  storage::Result<storage::File> file = files.OpenUserPath(path);
  if (!file) return file.status();
  std::vector<uint8_t> chunk(ReadChunk);
  for (uint64_t at = 0;;) {
    const storage::Partial read = file->ReadUpTo(at, chunk);
    text.append(reinterpret_cast<const char*>(chunk.data()), read.done);
    at += read.done;
    if (read.status == Status::ShortRead) return Status::Ok;  // the end of the file
    if (!IsOk(read.status)) return read.status;
  }
}

// Appends the records through the same locked appends as qrk, the pack mutex held. The
// exit status; "Appended N records." when every one is in the table. A bulk append
// (import) syncs both files once at the end, as fill does; a single add syncs as qrk's
// enter does.
int AppendAll(storage::FileSystem& files, const std::vector<NewRecord>& records, bool bulk) {
  storage::CommandStation station;
  if (const auto refused = EnterStation(files, station, CommandAccess::Writing)) return *refused;
  storage::Result<storage::Table> table =
      storage::Table::Open(files, Dbf, storage::Sharing::Shared);
  if (!table) return Failure("cannot open " + std::string(Dbf), table.status());
  storage::Result<storage::MemoFile> memo =
      storage::MemoFile::Open(files, Dbt, storage::Sharing::Shared);
  // The table closes itself on the way out: nothing was written to it.
  if (!memo) return Failure("cannot open " + std::string(Dbt), memo.status());
  std::size_t appended = 0;
  storage::Result<storage::RecordNo> number = Status::InvalidFunction;
  const auto appendAll = [&] {
    for (const NewRecord& r : records) {
      number = AppendRecordWithMemo(*table, *memo, r.model, r.memo);
      if (!number) return number.status();
      ++appended;
    }
    return Status::Ok;
  };
  const Status failed = bulk ? AppendWithOneSync(files, *table, *memo, appendAll) : appendAll();
  const Status closeTable = table->Close();
  const Status closeMemo = memo->Close();
  const Status status = storage::FirstFailure(failed, storage::FirstFailure(closeTable, closeMemo));
  if (!IsOk(status) && appended == records.size()) {
    return Failure("the records were appended, but the files could not be synced", status);
  }
  if (!IsOk(status)) {
    return Failure("cannot append record " + std::to_string(appended + 1) + " of " +
                       std::to_string(records.size()) + "; " + std::to_string(appended) +
                       " were appended",
                   status);
  }
  if (bulk) {
    Output("Appended " + std::to_string(appended) + (appended == 1 ? " record.\n" : " records.\n"));
  } else if (number) {
    Output(std::to_string(*number) + "\n");
  }
  return ExitDone;
}

}  // namespace

int RunInit(storage::FileSystem& files, CommandArgs args) {
  if (!args.empty()) return UsageFailure("init takes no arguments");
  std::string message;
  if (!IsOk(InitDataSet(files, "", message))) return Failure(message);
  Output("Created empty " + std::string(Dbf) + " and " + std::string(Dbt) + ".\n");
  return ExitDone;
}

int RunAdd(storage::FileSystem& files, CommandArgs args) {
  if (args.size() != 1) return UsageFailure("add needs the model, and only that");
  const StoredText model = ModelFromUtf8(args[0]);
  if (!model.ok()) return Failure("the model: " + model.refusal + "; nothing was appended");
  const StoredText memo = MemoFromUtf8(ReadStandardInput());
  if (!memo.ok()) return Failure("the description: " + memo.refusal + "; nothing was appended");
  return AppendAll(files, {NewRecord{model.bytes, memo.bytes}}, false);
}

int RunFill(storage::FileSystem& files, CommandArgs args) {
  if (args.empty() || args.size() > 2) return UsageFailure("fill needs a count and perhaps a size");
  const std::optional<uint64_t> count = WholeNumber(args[0], storage::MaxRecordNo);
  const std::optional<uint64_t> bytes =
      args.size() == 2 ? WholeNumber(args[1], storage::MemoBufferSize - 1) : DefaultFillBytes;
  if (!count || !bytes) return UsageFailure("fill: the count and size are whole numbers from 1");
  storage::CommandStation station;
  if (const auto refused = EnterStation(files, station, CommandAccess::Writing)) return *refused;
  storage::RecordNo first = 0;
  {
    storage::Result<storage::Table> table =
        storage::Table::Open(files, Dbf, storage::Sharing::Shared);
    if (!table) return Failure("cannot open " + std::string(Dbf), table.status());
    first = table->Count() + 1;
    // Only the count was read: how the close went changes nothing of the files.
    static_cast<void>(table->Close());
  }
  const Status status = FillDataSet(files, "", first, static_cast<storage::RecordNo>(*count),
                                    static_cast<int32_t>(*bytes));
  if (!IsOk(status)) return Failure("cannot append the records", status);
  return ExitDone;
}

int RunImport(storage::FileSystem& files, CommandArgs args) {
  if (args.size() != 1) return UsageFailure("import needs the file, and only that");
  const std::string path = args[0];
  std::string text;
  const Status read = ReadUserFile(files, path, text);
  if (!IsOk(read)) return Failure("cannot read " + path, read);
  const ImportRows rows = ParseImport(text);
  if (!rows.ok()) {
    return Failure(path + ":" + std::to_string(rows.errorLine) + ": " + rows.error +
                   "; nothing was appended");
  }
  // Every row is converted before the first is appended: a file with one bad row appends
  // nothing.
  std::vector<NewRecord> records;
  std::size_t refused = 0;
  for (const ImportRow& row : rows.rows) {
    const std::string where =
        path + ":" + std::to_string(row.line) + ": " +
        (rows.format == RecordFormat::Json ? "element [" + std::to_string(row.index) + "]: " : "");
    const StoredText model = ModelFromUtf8(row.model);
    const StoredText memo = MemoFromUtf8(row.memo);
    if (!model.ok()) Failure(where + "model: " + model.refusal);
    if (!memo.ok()) Failure(where + "memo: " + memo.refusal);
    if (!model.ok() || !memo.ok()) {
      ++refused;
      continue;
    }
    records.push_back({model.bytes, memo.bytes});
  }
  if (refused > 0) {
    return Failure(std::to_string(refused) + (refused == 1 ? " row" : " rows") +
                   " refused; nothing was appended");
  }
  return AppendAll(files, records, true);
}
