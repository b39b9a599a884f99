// The files of a data set and the record layout of the application's table.
#pragma once
#include <cstddef>
#include <string_view>

namespace storage {

constexpr std::string_view DataTableName = "QRK.DBF";
constexpr std::string_view DataMemoName = "QRK.DBT";
constexpr std::string_view DataBackupName = "QRK.BAK";  // the memo file before the last pack

// The files of a pack while it runs (pack/pack.h has their states).
constexpr std::string_view PackTempMemoName = "Temp.DBT";  // the new memo file
constexpr std::string_view PackScratchName = "Temp.DBX";   // the packed table while it is written
constexpr std::string_view PackCommitName = "Temp.DBF";    // the same, once complete: the commit

// The application's record: byte 0 the deletion flag, MODEL C 72 at 1, MEMOFLD M 10 at 73
// (the memo's first block as right-aligned decimal digits).
constexpr std::string_view ModelFieldName = "MODEL";
constexpr std::string_view MemoFieldName = "MEMOFLD";
constexpr int QrkRecordLength = 83;
constexpr int QrkHeaderLength = 97;  // the header, two descriptors and 0x0D
constexpr int ModelOffset = 1;
constexpr int ModelLength = 72;
constexpr int MemoFieldOffset = 73;
constexpr int MemoFieldLength = 10;

// Every memo transfer of the programs and of qrkdb is bounded by a buffer of this size,
// the end byte included.
constexpr std::size_t MemoBufferSize = 4096;

}  // namespace storage
