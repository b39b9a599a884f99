// Records in a row with one fault, in one line (tools/record_runs.h).
#include "tools/record_runs.h"

namespace tools {

std::string RecordsNamed(storage::RecordNo from, storage::RecordNo to) {
  return from == to ? "record " + std::to_string(from)
                    : "records " + std::to_string(from) + " to " + std::to_string(to);
}

void RecordRun::Add(storage::RecordNo n, storage::RecordNo last, const std::string& fault) {
  if (from_ != 0 && (fault != fault_ || n != to_ + 1)) Flush();
  if (from_ == 0) {
    from_ = n;
    fault_ = fault;
  }
  to_ = last;
}

void RecordRun::Flush() {
  if (from_ == 0) return;
  say_(RecordsNamed(from_, to_) + fault_);
  from_ = 0;
}

}  // namespace tools
