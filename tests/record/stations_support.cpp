/*
 * Runs record reads, edits and appends on a session, and a second station's work on its own
 * thread. Memo text goes through the session's memo buffer, so it is placed there before a save.
 * The second thread reports its id and its end through atomics, which the waiting side polls.
 */
#include "tests/record/stations_support.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "functions/shown_record.h"
#include "functions/stored_record.h"
#include "storage/dbase_format.h"

std::optional<record::Record> ShowRecord(functions::Session& s, storage::RecordNo n) {
  storage::Result<record::Record> r = functions::ReadShownRecord(s, n);
  if (!r || !IsOk(functions::ReadShownMemo(s, *r))) return std::nullopt;
  return *r;
}

record::SaveResult EditAndSave(functions::Session& s, const record::Record& shown,
                               std::string_view model, std::string_view memo) {
  std::memcpy(s.MemoBytes().data(), memo.data(), memo.size());
  // A memo of 5 bytes gets its end byte at index 5, which cuts off what a longer memo left behind
  // it.
  s.MemoBytes()[memo.size()] = storage::EndByte;
  return functions::SaveShownEdit(s, shown, model);
}

storage::Result<storage::RecordNo> Append(functions::Session& s, const std::string& model) {
  std::string memo = "memo of " + model + "\r\n";
  std::memcpy(s.MemoBytes().data(), memo.data(), memo.size());
  s.MemoBytes()[memo.size()] = storage::EndByte;
  return functions::StoreNewRecord(s, model);
}

bool WaitsInALock(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long call = -1;
  // For a running thread the file holds a word instead of a number, so the extraction fails and
  // the answer is false.
  return f >> call && call == SYS_fcntl;
}

// thread_ is declared last, so tid_ and done_ are initialised before the new thread can store to
// them.
OtherStation::OtherStation(std::function<void()> work)
    : thread_([this, work = std::move(work)] {
        tid_ = static_cast<pid_t>(syscall(SYS_gettid));
        work();
        done_ = true;
      }) {}

OtherStation::~OtherStation() { thread_.join(); }

// A tid_ of 0 means the thread has not stored its id yet, so there is nothing to look up.
void OtherStation::Settle() const {
  while (!done_ && (tid_ == 0 || !WaitsInALock(tid_))) std::this_thread::yield();
}
