// The names of a data set's files (storage/data_set_files.h) as the tests use them with
// paths, streams and the C library.
#pragma once
#include <string>

#include "storage/data_set_files.h"

inline const std::string Dbf(storage::DataTableName);
inline const std::string Dbt(storage::DataMemoName);
inline const std::string Bak(storage::DataBackupName);
inline const std::string TempDbt(storage::PackTempMemoName);
inline const std::string TempDbx(storage::PackScratchName);
inline const std::string TempDbf(storage::PackCommitName);
