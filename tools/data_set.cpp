// Creating, checking, listing and filling data sets through the engines.
#include "tools/data_set.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include "storage/memo.h"
#include "storage/locks.h"
#include "storage/table.h"

namespace {

constexpr int QrkHeaderLength = 97;
constexpr int QrkRecordLength = 83;
constexpr int ModelLength = 72;
constexpr int MemoFieldLength = 10;
constexpr int ModelOffset = 1;
constexpr int MemoFieldOffset = 73;

std::string Status(EngineStatus rc) { return "(Error #" + std::to_string(rc) + ")"; }

// The 98 bytes of an empty table of the application's layout, dated today.
std::string EmptyTable() {
  std::string s(QrkHeaderLength + 1, '\0');
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  s[0] = static_cast<char>(0x83);
  s[1] = static_cast<char>(local.tm_year % 256);  // years since 1900
  s[2] = static_cast<char>(local.tm_mon + 1);
  s[3] = static_cast<char>(local.tm_mday);
  s[8] = static_cast<char>(QrkHeaderLength);
  s[10] = static_cast<char>(QrkRecordLength);
  auto descriptor = [&s](size_t at, std::string_view name, char type, int length) {
    for (size_t i = 0; i < name.size(); ++i) s[at + i] = name[i];
    s[at + 11] = type;
    s[at + 16] = static_cast<char>(length);
  };
  descriptor(32, "MODEL", 'C', ModelLength);
  descriptor(64, "MEMOFLD", 'M', MemoFieldLength);
  s[96] = 0x0D;
  s[97] = 0x1A;
  return s;
}

struct TableCloser {
  void operator()(TableHandle* t) const { CloseTable(t); }
};
struct MemoCloser {
  void operator()(MemoHandle* m) const { CloseMemoFile(m); }
};
using TablePtr = std::unique_ptr<TableHandle, TableCloser>;
using MemoPtr = std::unique_ptr<MemoHandle, MemoCloser>;

EngineStatus OpenBothReadOnly(std::string_view dbf, std::string_view dbt, TablePtr& table,
                              MemoPtr& memo) {
  TableHandle* t = nullptr;
  EngineStatus rc = OpenTableReadOnly(dbf, t);
  table.reset(t);
  if (rc != StatusOk) return rc;
  MemoHandle* m = nullptr;
  rc = OpenMemoFileReadOnly(dbt, m);
  memo.reset(m);
  return rc;
}

bool QrkLayout(const TableHandle& t) {
  FieldInfo model{}, memo{};
  return TableRecordLength(t) == QrkRecordLength && FindField(t, "MODEL", model) == StatusOk &&
         model.type == 'C' && model.length == ModelLength && model.offset == ModelOffset &&
         FindField(t, "MEMOFLD", memo) == StatusOk && memo.length == MemoFieldLength &&
         memo.offset == MemoFieldOffset;
}

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

struct Extent {
  int64_t first;
  int64_t last;  // block holding the first 0x1A
  int32_t record;
};

}  // namespace

std::string DataSetPath(std::string_view dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string p(dir);
  if (p.back() != '/') p += '/';
  return p + std::string(name);
}

EngineStatus InitDataSet(std::string_view dir, std::string& message) {
  const std::string dbf = DataSetPath(dir, DataTableName);
  const std::string dbt = DataSetPath(dir, DataMemoName);
  for (const std::string& name : {dbf, dbt}) {
    if (DosExists(name)) {
      message = name + " already exists; nothing was created.";
      return 80;
    }
  }
  // Both names are taken exclusively before anything is written, so a file that appears
  // meanwhile is never overwritten either.
  DosFile table;
  EngineStatus rc = DosCreateNew(dbf, table);
  if (rc != StatusOk) {
    message = "cannot create " + dbf + " " + Status(rc);
    return rc;
  }
  DosFile memo;
  rc = DosCreateNew(dbt, memo);
  if (rc != StatusOk) {
    DosClose(table);
    DosUnlink(dbf);
    message = (rc == 80 ? dbt + " already exists; nothing was created."
                        : "cannot create " + dbt + " " + Status(rc));
    return rc;
  }
  DosClose(memo);
  rc = CreateMemoFile(dbt);
  if (rc == StatusOk) {
    const std::string bytes = EmptyTable();
    rc = DosWrite(table, 0, bytes.data(), bytes.size());
  }
  EngineStatus closed = DosClose(table);
  if (rc == StatusOk) rc = closed;
  if (rc != StatusOk) {
    DosUnlink(dbf);
    DosUnlink(dbt);
    message = "cannot write the data set " + Status(rc);
  }
  return rc;
}

bool CheckDataSet(std::string_view dbf, std::string_view dbt, std::vector<std::string>& problems) {
  const size_t before = problems.size();
  const std::string tableName(dbf), memoName(dbt);
  TableHandle* t = nullptr;
  EngineStatus rc = OpenTableReadOnly(dbf, t);
  TablePtr table(t);
  if (rc == StatusNotTable) {
    problems.push_back(tableName + ": not a dBASE III table, or a layout the engine refuses " +
                       Status(rc));
  } else if (rc != StatusOk) {
    problems.push_back(tableName + ": cannot be opened " + Status(rc));
  }
  MemoHandle* m = nullptr;
  rc = OpenMemoFileReadOnly(dbt, m);
  MemoPtr memo(m);
  if (rc != StatusOk) problems.push_back(memoName + ": cannot be opened " + Status(rc));
  if (memo && memo->nextFreeBlock < 1) {
    problems.push_back(memoName + ": next free block " + std::to_string(memo->nextFreeBlock) +
                       " is below 1");
  }
  if (!table) return problems.size() == before;

  const bool layout = QrkLayout(*table);
  if (!layout) {
    problems.push_back(tableName +
                       ": fields do not fit the record image (MODEL C 72 at 1, MEMOFLD 10 at "
                       "73, record length 83)");
  }
  uint64_t size = 0;
  rc = DosFileSize(table->file, size);
  const uint64_t needed = TableHeaderLength(*table) +
                          static_cast<uint64_t>(table->recordCount) * TableRecordLength(*table);
  int32_t readable = table->recordCount;
  if (rc == StatusOk && size < needed) {
    const uint64_t held = size < TableHeaderLength(*table)
                              ? 0
                              : (size - TableHeaderLength(*table)) / TableRecordLength(*table);
    readable = static_cast<int32_t>(held);
    problems.push_back(tableName + ": header counts " + std::to_string(table->recordCount) +
                       " records but the file holds only " + std::to_string(held));
  }

  std::vector<Extent> extents;
  std::vector<uint8_t> image(TableRecordLength(*table));
  uint64_t memoSize = 0;
  if (memo) DosFileSize(memo->file, memoSize);
  for (int32_t n = 1; n <= readable; ++n) {
    int16_t deleted = 0;
    rc = ReadRecord(*table, n, image.data(), deleted);
    const std::string rec = "record " + std::to_string(n);
    if (rc != StatusOk) {
      problems.push_back(rec + ": cannot be read " + Status(rc));
      break;
    }
    if (deleted < 0) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", image[0]);
      problems.push_back(rec + ": deletion flag " + hex + " is neither blank nor '*'");
      continue;
    }
    if (deleted == 1 || !layout || !memo) continue;
    char type = 0;
    std::string_view block;
    GetField(*table, "MEMOFLD", image.data(), type, block);
    int64_t first = 0;
    if (!ParseBlockText(block, first) || first < 1) {
      problems.push_back(rec + ": MEMOFLD '" + std::string(block) + "' is not a block number");
      continue;
    }
    if (first >= memo->nextFreeBlock) {
      problems.push_back(rec + ": memo block " + std::to_string(first) +
                         " is at or past the next free block " +
                         std::to_string(memo->nextFreeBlock));
      continue;
    }
    int64_t length = 0;
    bool ended = false;
    rc = FindMemoEnd(*memo, first, static_cast<int64_t>(memoSize), length, ended);
    if (rc != StatusOk || !ended) {
      problems.push_back(rec + ": memo at block " + std::to_string(first) +
                         " has no end byte before the end of the file");
      continue;
    }
    extents.push_back({first, first + length / MemoBlockSize, n});
  }

  std::sort(extents.begin(), extents.end(),
            [](const Extent& a, const Extent& b) { return a.first < b.first; });
  int64_t end = 0;  // last block of the memos so far
  const Extent* reach = nullptr;
  for (const Extent& e : extents) {
    if (reach != nullptr && e.first <= end) {
      problems.push_back("records " + std::to_string(reach->record) + " and " +
                         std::to_string(e.record) + ": memos overlap (blocks " +
                         std::to_string(reach->first) + "-" + std::to_string(reach->last) +
                         " and " + std::to_string(e.first) + "-" + std::to_string(e.last) + ")");
    }
    if (reach == nullptr || e.last > end) {
      end = e.last;
      reach = &e;
    }
  }
  if (reach != nullptr && memo->nextFreeBlock <= end) {
    problems.push_back(memoName + ": next free block " + std::to_string(memo->nextFreeBlock) +
                       " is before the end of the last memo (block " + std::to_string(end) + ")");
  }
  return problems.size() == before;
}

EngineStatus DumpDataSet(std::string_view dbf, std::string_view dbt, std::vector<DumpEntry>& entries) {
  TablePtr table;
  MemoPtr memo;
  EngineStatus rc = OpenBothReadOnly(dbf, dbt, table, memo);
  if (rc != StatusOk) return rc;
  std::vector<uint8_t> image(TableRecordLength(*table));
  uint64_t memoSize = 0;
  DosFileSize(memo->file, memoSize);
  for (int32_t n = 1; n <= table->recordCount; ++n) {
    int16_t deleted = 0;
    rc = ReadRecord(*table, n, image.data(), deleted);
    if (rc != StatusOk) return rc;
    DumpEntry e{n, static_cast<char>(image[0]), "", "", -1};
    char type = 0;
    std::string_view text;
    if (GetField(*table, "MODEL", image.data(), type, text) == StatusOk) e.model = TrimRight(text);
    if (GetField(*table, "MEMOFLD", image.data(), type, text) == StatusOk) {
      e.block = std::string(text);
      int64_t first = 0, length = 0;
      bool ended = false;
      if (ParseBlockText(text, first) &&
          FindMemoEnd(*memo, first, static_cast<int64_t>(memoSize), length, ended) == StatusOk) {
        e.memoLength = length;
      }
    }
    entries.push_back(e);
  }
  return StatusOk;
}

EngineStatus ReadMemoOfRecord(std::string_view dbf, std::string_view dbt, int32_t n, std::string& text) {
  TablePtr table;
  MemoPtr memo;
  EngineStatus rc = OpenBothReadOnly(dbf, dbt, table, memo);
  if (rc != StatusOk) return rc;
  std::vector<uint8_t> image(TableRecordLength(*table));
  int16_t deleted = 0;
  rc = ReadRecord(*table, n, image.data(), deleted);
  if (rc != StatusOk) return rc;
  char type = 0;
  std::string_view block;
  rc = GetField(*table, "MEMOFLD", image.data(), type, block);
  if (rc != StatusOk) return rc;
  int64_t first = 0;
  if (!ParseBlockText(block, first)) return StatusNoField;
  uint64_t size = 0;
  rc = DosFileSize(memo->file, size);
  int64_t length = 0;
  bool ended = false;
  if (rc == StatusOk) rc = FindMemoEnd(*memo, first, static_cast<int64_t>(size), length, ended);
  if (rc != StatusOk) return rc;
  text.assign(static_cast<size_t>(length), '\0');
  if (length == 0) return StatusOk;
  return DosRead(memo->file, static_cast<uint64_t>(first) * MemoBlockSize, text.data(), text.size());
}

EngineStatus AppendRecordWithMemo(TableHandle& table, MemoHandle& memo, std::string_view model,
                                  std::string_view memoText, int32_t& number) {
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max<int32_t>(MemoLimit, 1)) + 1, 0);
  std::copy_n(memoText.begin(), std::min(memoText.size(), buffer.size() - 1), buffer.begin());
  BlockText block{};
  // A locked step: lock, operation, unlock always; the first non-zero status counts.
  auto locked = [](EngineStatus lock, auto operation, auto unlock) {
    EngineStatus rc = lock;
    if (rc == StatusOk || rc == StatusNoLocking) rc = operation();
    EngineStatus u = unlock();
    if (rc == StatusOk && u != StatusNoLocking) rc = u;
    return rc;
  };
  EngineStatus rc = locked(
      LockMemoFile(memo, LockWait), [&] { return AppendMemoText(memo, buffer.data(), block); },
      [&] { return LockMemoFile(memo, LockRelease); });
  if (rc != StatusOk) return rc;

  std::vector<uint8_t> image(TableRecordLength(table), ' ');
  char type = 0;
  rc = PutField(table, "MODEL", image.data(), model, type);
  if (rc == StatusOk) rc = PutField(table, "MEMOFLD", image.data(), BlockTextView(block), type);
  if (rc != StatusOk) return rc;
  const RecordNumber target = static_cast<RecordNumber>(table.recordCount) + 1;
  rc = locked(
      LockRecord(table, target, 1, LockWait), [&] { return AppendRecord(table, image.data()); },
      [&] { return LockRecord(table, target, 1, LockRelease); });
  if (rc == StatusOk) number = table.recordCount;
  return rc;
}

std::string GeneratedModel(int32_t i) {
  char s[80];
  std::snprintf(s, sizeof s, "MODEL-%07d generated record", i);
  return s;
}

std::string GeneratedMemo(int32_t i, int32_t bytes) {
  bytes = std::min(bytes, MemoLimit - 1);
  std::string text;
  for (int line = 1; static_cast<int32_t>(text.size()) < bytes; ++line) {
    char s[96];
    std::snprintf(s, sizeof s, "Record %d, line %d: the quick brown fox jumps over the lazy dog.\r\n",
                  i, line);
    text += s;
  }
  text.resize(static_cast<size_t>(std::max(bytes, 0)));
  if (text.size() >= 2) text.replace(text.size() - 2, 2, "\r\n");
  return text;
}

EngineStatus FillDataSet(std::string_view dir, int32_t first, int32_t count, int32_t memoBytes) {
  TableHandle* t = nullptr;
  EngineStatus rc = OpenTable(DataSetPath(dir, DataTableName), OpenShared, t);
  TablePtr table(t);
  if (rc != StatusOk) return rc;
  MemoHandle* m = nullptr;
  rc = OpenMemoFile(DataSetPath(dir, DataMemoName), OpenShared, m);
  MemoPtr memo(m);
  if (rc != StatusOk) return rc;
  for (int32_t i = first; rc == StatusOk && i < first + count; ++i) {
    int32_t number = 0;
    rc = AppendRecordWithMemo(*table, *memo, GeneratedModel(i), GeneratedMemo(i, memoBytes), number);
  }
  if (rc != StatusOk) return rc;
  TableHandle* raw = table.release();
  rc = CloseTable(raw);
  if (raw != nullptr) table.reset(raw);
  MemoHandle* rawMemo = memo.release();
  EngineStatus mrc = CloseMemoFile(rawMemo);
  return rc != StatusOk ? rc : mrc;
}
