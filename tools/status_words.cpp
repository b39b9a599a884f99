// The statuses the data-set tools meet, in words (tools/data_set_internal.h).
#include <array>

#include "tools/data_set_internal.h"

using storage::Status;

namespace tools {

namespace {

// The words are views of string literals, which last for the whole run, so a view handed out from
// here never dangles.
struct Words {
  Status status;
  std::string_view words;
};

// The count is written by hand and must follow the entries. With more entries than the count the
// array does not compile; with a count too high, the rest would be filled with zero statuses and
// empty words.
constexpr std::array<Words, 24> StatusWords = {{
    {Status::InvalidFunction, "a request the system refused"},
    {Status::FileNotFound, "no such file"},
    {Status::PathNotFound, "no such directory, or a name that cannot be used"},
    {Status::TooManyOpenFiles, "too many open files"},
    {Status::AccessDenied, "permission denied"},
    {Status::InvalidHandle, "the file is open for reading only"},
    {Status::InsufficientMemory, "not enough memory"},
    {Status::InvalidData, "a deletion flag that is neither blank nor '*'"},
    {Status::WriteProtected, "read-only file system"},
    {Status::GeneralFailure, "input/output error"},
    {Status::SharingViolation, "the file is busy"},
    {Status::LockViolation, "locked by another program"},
    {Status::SharingBufferOverflow, "no lock can be had"},
    {Status::FileExists, "the file exists"},
    {Status::ShortRead, "the file ends too early"},
    {Status::ShortWrite, "no room left on the device"},
    {Status::SymbolicLink, "a symbolic link"},
    {Status::NotTable, "not a QRK table"},
    {Status::RecordRange, "no such record"},
    {Status::NoField, "a description that names no block of the memo file"},
    {Status::LockRefused, "a lock was refused"},
    {Status::PackUnfinished, "a pack was cut off"},
    {Status::JournalPending, "a save was cut off and is not finished"},
    {Status::JournalForeign,
     "the journal of another user (neither you nor the table's owner, nor one who may write it)"},
}};

}  // namespace

// Searched in order, so the first entry for a status wins. A status without an entry gets the
// general words below, never an empty text.
std::string_view WordsOf(Status status) {
  for (const Words& w : StatusWords) {
    if (w.status == status) return w.words;
  }
  return "a failure";
}

// The number is printed beside the words, so a status that has no entry can still be told from
// another: both read "a failure", but their numbers differ.
std::string CauseText(Status status) {
  return "(" + std::string(WordsOf(status)) + ", Error #" + std::to_string(StatusCode(status)) +
         ")";
}

}  // namespace tools
