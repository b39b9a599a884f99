// What the station tests share: records shown, edited, saved and appended as the edit
// and enter functions do it, and another station's work run on a thread of its own.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "functions/session.h"
#include "record/record.h"
#include "record/record_store.h"
#include "storage/record_no.h"
#include "storage/status.h"

// Record n and its memo as the edit function reads and shows them.
std::optional<record::Record> ShowRecord(functions::Session& s, storage::RecordNo n);

// The edit of shown as the edit function saves it (SaveShownEdit): a new model and memo.
record::SaveResult EditAndSave(functions::Session& s, const record::Record& shown,
                               std::string_view model, std::string_view memo);

// A new record as the enter function makes it (StoreNewRecord), with the memo
// "memo of " + model + CR LF.
storage::Result<storage::RecordNo> Append(functions::Session& s, const std::string& model);

// Whether thread tid of this process waits inside a lock request (fcntl) now.
bool WaitsInALock(pid_t tid);

// Runs work on a thread of its own; Settle returns once the work has ended or waits in a
// lock request, so that what runs next is the only thing that can let it go on. The
// destructor waits for the work to end.
class OtherStation {
 public:
  explicit OtherStation(std::function<void()> work);
  ~OtherStation();
  OtherStation(const OtherStation&) = delete;
  OtherStation& operator=(const OtherStation&) = delete;
  void Settle() const;
  bool Done() const { return done_; }

 private:
  std::atomic<pid_t> tid_{0};
  std::atomic<bool> done_{false};
  std::thread thread_;
};
