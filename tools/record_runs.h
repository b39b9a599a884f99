// Records in a row that share a fault, said in one line: what qrkdb check and recover
// report about records.
#pragma once
#include <functional>
#include <string>

#include "storage/record_no.h"

namespace tools {

// "record 5" or "records 5 to 9".
std::string RecordsNamed(storage::RecordNo from, storage::RecordNo to);

// Collects records that follow each other with the same fault, and says them as one line
// ("records 5 to 9" and the fault) once the run ends: at a record of another fault or
// one that does not follow, at Flush, or at the end of its life.
class RecordRun {
 public:
  explicit RecordRun(std::function<void(std::string)> say) : say_(std::move(say)) {}
  ~RecordRun() { Flush(); }
  RecordRun(const RecordRun&) = delete;
  RecordRun& operator=(const RecordRun&) = delete;

  // Record n (or records n to last) have the fault (what follows "record N" in its line).
  void Add(storage::RecordNo n, storage::RecordNo last, const std::string& fault);
  void Flush();

 private:
  std::function<void(std::string)> say_;
  storage::RecordNo from_ = 0;  // 0 while no run is open
  storage::RecordNo to_ = 0;
  std::string fault_;
};

}  // namespace tools
