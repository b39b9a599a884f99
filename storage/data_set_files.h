// The files of a data set and the record layout of the application's table.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/dbase_format.h"

namespace storage {

constexpr std::string_view DataTableName = "QRK.DBF";
constexpr std::string_view DataMemoName = "QRK.DBT";
constexpr std::string_view DataBackupName = "QRK.BAK";  // the memo file before the last pack
// The journal of the in-place writes (storage/journal.h).
constexpr std::string_view DataJournalName = "QRK.JNL";

// The files of a pack while it runs (pack/pack.h has their states).
constexpr std::string_view PackTempMemoName = "Temp.DBT";  // the new memo file
constexpr std::string_view PackScratchName = "Temp.DBX";   // the packed table while it is written
constexpr std::string_view PackCommitName = "Temp.DBF";    // the same, once complete: the commit

// Every name of a data set's files, in the order the README lists them: what no file the
// programs write for a user may be (the print's output), and what the pack knows.
constexpr std::array<std::string_view, 7> DataSetNames = {
    DataTableName,    DataMemoName,    DataBackupName, DataJournalName,
    PackTempMemoName, PackScratchName, PackCommitName,
};

// The files a journal entry may name: the table, the memo file and the pack's new files.
// An entry that names any other file is no entry of the programs': where others may write
// the journal, one could otherwise name a file of the user who recovers it (a file of
// theirs in the data directory) and have the recovery write into it.
constexpr std::array<std::string_view, 5> JournaledNames = {
    DataTableName, DataMemoName, PackTempMemoName, PackScratchName, PackCommitName,
};

// The fields of the application's record, in their order (QrkFields has a row for each).
enum class QrkField : uint8_t { Model, Memo };

// A field of the application's record.
struct RecordField {
  QrkField id;
  std::string_view name;    // as its descriptor holds it: upper case, at most 10 characters
  char type;                // 'C' text, blank-padded; 'M' the memo's first block as
                            // right-aligned decimal digits
  uint8_t length;           // its bytes in the record
  uint16_t offset;          // where it starts in the record (byte 0 is the deletion flag)
  std::string_view column;  // its name in qrkdb's CSV header and JSON keys (of 'M': the text)
};

// The application's record: byte 0 the deletion flag, then these fields one after the
// other, in this order. The table is the record's one definition: the empty table qrkdb
// init writes, the layout check at open (storage/qrk_layout.h), record::Record and
// record::ComposeRecord, qrkdb check and its CSV and JSON columns all follow it.
constexpr std::array<RecordField, 2> QrkFields = {{
    {QrkField::Model, "MODEL", 'C', 72, 1, "model"},
    {QrkField::Memo, "MEMOFLD", 'M', 10, 73, "memo"},
}};

constexpr std::size_t QrkFieldCount = QrkFields.size();
constexpr const RecordField& FieldOf(QrkField field) {
  return QrkFields[static_cast<std::size_t>(field)];
}

// The rows as a file can hold them: row i for field i, each field where the one before
// it ends (the first after the flag), a name a descriptor holds and a lookup finds (at
// most 10 characters, no lower-case letter), one memo field (a record has one
// description, and the stores and the pack keep it).
constexpr bool QrkFieldsHold() {
  int at = 1;
  int memos = 0;
  for (std::size_t i = 0; i < QrkFieldCount; ++i) {
    const RecordField& field = QrkFields[i];
    if (static_cast<std::size_t>(field.id) != i || field.offset != at || field.length == 0 ||
        field.name.empty() || field.name.size() > FieldNameLength) {
      return false;
    }
    for (const char c : field.name) {
      if (c >= 'a' && c <= 'z') return false;
    }
    at += field.length;
    memos += field.type == 'M' ? 1 : 0;
  }
  return memos == 1 && FieldOf(QrkField::Memo).type == 'M';
}
static_assert(QrkFieldsHold());

// A value for each field of the record, by field.
template <typename T>
class PerField {
 public:
  T& operator[](QrkField field) { return values_[static_cast<std::size_t>(field)]; }
  const T& operator[](QrkField field) const { return values_[static_cast<std::size_t>(field)]; }

 private:
  std::array<T, QrkFieldCount> values_{};
};

constexpr int QrkRecordLength = QrkFields.back().offset + QrkFields.back().length;  // 83
// The header, a descriptor a field and 0x0D: 97.
constexpr int QrkHeaderLength =
    TableHeaderSize + FieldDescriptorSize * static_cast<int>(QrkFieldCount) + 1;

// The places of the fields the programs read by themselves.
constexpr int ModelOffset = FieldOf(QrkField::Model).offset;
constexpr int ModelLength = FieldOf(QrkField::Model).length;
constexpr int MemoFieldOffset = FieldOf(QrkField::Memo).offset;
constexpr int MemoFieldLength = FieldOf(QrkField::Memo).length;

// Every memo transfer of the programs and of qrkdb is bounded by a buffer of this size,
// the end byte included.
constexpr std::size_t MemoBufferSize = 4096;

}  // namespace storage
