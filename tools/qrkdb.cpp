// qrkdb: the command-line companion of QRK for the data set in the current directory.
//
//   qrkdb init         create an empty QRK.DBF and QRK.DBT (never over existing files)
//   qrkdb check        report every problem of the two files; exit 0 sound, 1 otherwise
//   qrkdb dump         list the records: number, flag, block, memo length, model
//   qrkdb memo N       write record N's memo text to standard output
//   qrkdb add MODEL    append a record whose memo text is read from standard input
//   qrkdb fill N [B]   append N generated records with memos of about B bytes (600)
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/data_set_files.h"
#include "storage/file_system.h"
#include "storage/memo_file.h"
#include "storage/table.h"
#include "tools/data_set.h"

using storage::FileSystem;
using storage::Status;

namespace {

constexpr int ExitSound = 0;
constexpr int ExitProblems = 1;
constexpr int ExitUsage = 2;

constexpr std::string_view Dbf = storage::DataTableName;
constexpr std::string_view Dbt = storage::DataMemoName;

int Usage() {
  std::fprintf(stderr,
               "usage: qrkdb init | check | dump | memo N | add MODEL < memo | fill N [BYTES]\n"
               "  works on QRK.DBF and QRK.DBT in the current directory\n");
  return ExitUsage;
}

int Fail(const std::string& what, Status rc) {
  std::fprintf(stderr, "qrkdb: %s (Error #%d)\n", what.c_str(), StatusCode(rc));
  return ExitProblems;
}

// A whole number from 1 up; false for anything else.
bool PositiveNumber(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value >= 1 && value <= 2147483647L;
}

int Init(FileSystem& files) {
  std::string message;
  if (!IsOk(InitDataSet(files, "", message))) {
    std::fprintf(stderr, "qrkdb: %s\n", message.c_str());
    return ExitProblems;
  }
  std::printf("Created empty %s and %s.\n", Dbf.data(), Dbt.data());
  return ExitSound;
}

int Check(FileSystem& files) {
  std::vector<std::string> problems;
  if (CheckDataSet(files, Dbf, Dbt, problems)) {
    std::printf("%s and %s are sound.\n", Dbf.data(), Dbt.data());
    return ExitSound;
  }
  for (const std::string& p : problems) std::printf("%s\n", p.c_str());
  return ExitProblems;
}

int Dump(FileSystem& files) {
  std::vector<DumpEntry> entries;
  const Status rc = DumpDataSet(files, Dbf, Dbt, entries);
  for (const DumpEntry& e : entries) {
    std::printf("%u\t%c\t%s\t%lld\t%s\n", static_cast<unsigned>(e.number), e.flag, e.block.c_str(),
                static_cast<long long>(e.memoLength), e.model.c_str());
  }
  return IsOk(rc) ? ExitSound : Fail("cannot list the records", rc);
}

int Memo(FileSystem& files, const char* number) {
  long n = 0;
  if (!PositiveNumber(number, n)) return Usage();
  std::string text;
  const Status rc = ReadMemoOfRecord(files, Dbf, Dbt, static_cast<storage::RecordNo>(n), text);
  if (!IsOk(rc)) return Fail("cannot read the memo of record " + std::to_string(n), rc);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return ExitSound;
}

int Add(FileSystem& files, const char* model) {
  std::string memoText((std::istreambuf_iterator<char>(std::cin)),
                       std::istreambuf_iterator<char>());
  storage::Result<storage::Table> table =
      storage::Table::Open(files, Dbf, storage::Sharing::Shared);
  if (!table) return Fail("cannot open " + std::string(Dbf), table.status());
  storage::Result<storage::MemoFile> memo =
      storage::MemoFile::Open(files, Dbt, storage::Sharing::Shared);
  // The table closes itself on the way out: nothing was written to it.
  if (!memo) return Fail("cannot open " + std::string(Dbt), memo.status());
  const storage::Result<storage::RecordNo> number =
      AppendRecordWithMemo(*table, *memo, model, memoText);
  const Status closeTable = table->Close();
  const Status closeMemo = memo->Close();
  const Status rc =
      storage::FirstFailure(number.status(), storage::FirstFailure(closeTable, closeMemo));
  if (!IsOk(rc)) return Fail("cannot append the record", rc);
  std::printf("%u\n", static_cast<unsigned>(*number));
  return ExitSound;
}

int Fill(FileSystem& files, const char* count, const char* bytes) {
  long n = 0, b = 600;
  if (!PositiveNumber(count, n) || (bytes != nullptr && !PositiveNumber(bytes, b))) return Usage();
  storage::RecordNo first = 0;
  {
    storage::Result<storage::Table> table =
        storage::Table::Open(files, Dbf, storage::Sharing::Shared);
    if (!table) return Fail("cannot open " + std::string(Dbf), table.status());
    first = table->Count() + 1;
    // Only the count was read: how the close went changes nothing of the files.
    static_cast<void>(table->Close());
  }
  const Status rc =
      FillDataSet(files, "", first, static_cast<storage::RecordNo>(n), static_cast<int32_t>(b));
  if (!IsOk(rc)) return Fail("cannot append the records", rc);
  return ExitSound;
}

}  // namespace

int main(int argc, char** argv) {
  FileSystem files;
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "init" && argc == 2) return Init(files);
  if (command == "check" && argc == 2) return Check(files);
  if (command == "dump" && argc == 2) return Dump(files);
  if (command == "memo" && argc == 3) return Memo(files, argv[2]);
  if (command == "add" && argc == 3) return Add(files, argv[2]);
  if (command == "fill" && (argc == 3 || argc == 4)) {
    return Fill(files, argv[2], argc == 4 ? argv[3] : nullptr);
  }
  return Usage();
}
