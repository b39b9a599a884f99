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

#include "storage/memo.h"
#include "storage/table.h"
#include "tools/data_set.h"

namespace {

constexpr int ExitSound = 0;
constexpr int ExitProblems = 1;
constexpr int ExitUsage = 2;

const std::string Dbf(DataTableName);
const std::string Dbt(DataMemoName);

int Usage() {
  std::fprintf(stderr,
               "usage: qrkdb init | check | dump | memo N | add MODEL < memo | fill N [BYTES]\n"
               "  works on QRK.DBF and QRK.DBT in the current directory\n");
  return ExitUsage;
}

int Fail(const std::string& what, EngineStatus rc) {
  std::fprintf(stderr, "qrkdb: %s (Error #%d)\n", what.c_str(), rc);
  return ExitProblems;
}

// A whole number from 1 up; false for anything else.
bool PositiveNumber(const char* text, long& value) {
  char* end = nullptr;
  value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && value >= 1 && value <= 2147483647L;
}

int Init() {
  std::string message;
  EngineStatus rc = InitDataSet("", message);
  if (rc != StatusOk) {
    std::fprintf(stderr, "qrkdb: %s\n", message.c_str());
    return ExitProblems;
  }
  std::printf("Created empty %s and %s.\n", Dbf.c_str(), Dbt.c_str());
  return ExitSound;
}

int Check() {
  std::vector<std::string> problems;
  if (CheckDataSet(Dbf, Dbt, problems)) {
    std::printf("%s and %s are sound.\n", Dbf.c_str(), Dbt.c_str());
    return ExitSound;
  }
  for (const std::string& p : problems) std::printf("%s\n", p.c_str());
  return ExitProblems;
}

int Dump() {
  std::vector<DumpEntry> entries;
  EngineStatus rc = DumpDataSet(Dbf, Dbt, entries);
  for (const DumpEntry& e : entries) {
    std::printf("%d\t%c\t%s\t%lld\t%s\n", e.number, e.flag, e.block.c_str(),
                static_cast<long long>(e.memoLength), e.model.c_str());
  }
  return rc == StatusOk ? ExitSound : Fail("cannot list the records", rc);
}

int Memo(const char* number) {
  long n = 0;
  if (!PositiveNumber(number, n)) return Usage();
  std::string text;
  EngineStatus rc = ReadMemoOfRecord(Dbf, Dbt, static_cast<int32_t>(n), text);
  if (rc != StatusOk) return Fail("cannot read the memo of record " + std::to_string(n), rc);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return ExitSound;
}

int Add(const char* model) {
  std::string memoText((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  TableHandle* table = nullptr;
  MemoHandle* memo = nullptr;
  EngineStatus rc = OpenTable(Dbf, OpenShared, table);
  if (rc != StatusOk) return Fail("cannot open " + Dbf, rc);
  rc = OpenMemoFile(Dbt, OpenShared, memo);
  if (rc != StatusOk) {
    CloseTable(table);
    return Fail("cannot open " + Dbt, rc);
  }
  int32_t number = 0;
  rc = AppendRecordWithMemo(*table, *memo, model, memoText, number);
  EngineStatus closeTable = CloseTable(table);
  EngineStatus closeMemo = CloseMemoFile(memo);
  if (rc == StatusOk) rc = closeTable != StatusOk ? closeTable : closeMemo;
  if (rc != StatusOk) return Fail("cannot append the record", rc);
  std::printf("%d\n", number);
  return ExitSound;
}

int Fill(const char* count, const char* bytes) {
  long n = 0, b = 600;
  if (!PositiveNumber(count, n) || (bytes != nullptr && !PositiveNumber(bytes, b))) return Usage();
  TableHandle* table = nullptr;
  EngineStatus rc = OpenTable(Dbf, OpenShared, table);
  if (rc != StatusOk) return Fail("cannot open " + Dbf, rc);
  const int32_t first = table->recordCount + 1;
  CloseTable(table);
  rc = FillDataSet("", first, static_cast<int32_t>(n), static_cast<int32_t>(b));
  if (rc != StatusOk) return Fail("cannot append the records", rc);
  return ExitSound;
}

}  // namespace

int main(int argc, char** argv) {
  MemoLimit = 4096;
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "init" && argc == 2) return Init();
  if (command == "check" && argc == 2) return Check();
  if (command == "dump" && argc == 2) return Dump();
  if (command == "memo" && argc == 3) return Memo(argv[2]);
  if (command == "add" && argc == 3) return Add(argv[2]);
  if (command == "fill" && (argc == 3 || argc == 4)) return Fill(argv[2], argc == 4 ? argv[3] : nullptr);
  return Usage();
}
