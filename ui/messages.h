// The texts the error panels show, each once, and the few texts several screens share.
// They are the program's own words, blanks included: each stays exactly as it stands.
#pragma once
#include <string_view>

namespace ui {

// ---- The first line of a panel: the heading, then a file's name and "." ----

constexpr std::string_view HeadingFileError = " ERROR WITH FILE ";
constexpr std::string_view HeadingMemoFileError = " ERROR WITH MEMO FILE ";
constexpr std::string_view HeadingOutputError = " ERROR WRITING LISTING OF ";
constexpr std::string_view HeadingOutputNotOpened = " ERROR OPENING LISTING TO ";
constexpr std::string_view HeadingSpoolerFailed = " ERROR WRITING LISTING TO ";

// ---- The message line ----

constexpr std::string_view CantGetRecord = " - Can`t Get Record! ";
constexpr std::string_view CantReGetRecord = " - Can`t Re-Get Record! ";
// Two texts that differ by the blank before '!', each shown where it always was: the first
// when a new record could not be stored, and above "Someone changed your Record !"; the
// second when an edit's save or the packed table could not be written.
constexpr std::string_view AppendNotPutIntoDbf = "Values Not Put into DBF !";
constexpr std::string_view WriteNotPutIntoDbf = "Values Not Put into DBF!";
constexpr std::string_view NotPutIntoDbt = "Values Not Put into DBT !";
constexpr std::string_view SomeoneChangedRecord = "Someone changed your Record !";
constexpr std::string_view ImportNotRead = "Import File Not Read !";
constexpr std::string_view ListingStopped = "Listing stopped, output closed !";
// Why a listing's output did not open, said below its panel.
constexpr std::string_view NoSpooler = "No print spooler installed !";
constexpr std::string_view DirectoryMissing = "A directory of the path is missing !";
constexpr std::string_view NoReader = "No program reads from it !";
constexpr std::string_view OutputAccessDenied = "Access denied !";
constexpr std::string_view OutputIsDataSetFile = "A file of the data set: choose another name !";
// Below the panel of a print spooler that failed without a word on its standard error.
constexpr std::string_view SpoolerEndedEarly = "lp ended before the listing did !";
constexpr std::string_view SpoolerExitHead = "lp ended with exit status ";
constexpr std::string_view SpoolerSignalHead = "lp was ended by signal ";
constexpr std::string_view SpoolerEndTail = " !";
constexpr std::string_view ListingNotStarted = "Listing not started !";
constexpr std::string_view NotMarkedForRemoval = "Record not marked yet for removal !";
// A removal whose pack had not the memory it needs: undone, nothing removed.
constexpr std::string_view NotEnoughMemoryToRemove = "Not enough memory, record not removed !";
// With the lock violation when another station has the files open: the user learns that
// nothing happened and why, and so what to do (close the other programs).
constexpr std::string_view FilesOpenElsewhere = "Not removed: files open at another station !";
constexpr std::string_view ProgramTerminating = " Program terminating.";
// Below the fatal panel: what its status means and what to do, in a few words.
constexpr std::string_view CauseFileNotFound =
    "file not found - qrkdb init makes an empty data set";
constexpr std::string_view CauseAccessDenied = "access denied";
// qrk on a data set its user may read but not write.
constexpr std::string_view CauseReadOnly = "access denied - read-only: qrkfind reads it";
// Below the fatal panel, with the data directory's path: where the files were looked for.
constexpr std::string_view DataDirectoryLabel = "Data directory: ";
constexpr std::string_view CauseNotTable = "not a QRK table - see qrkdb check";
constexpr std::string_view CausePackUnfinished = "an interrupted pack - start qrk to finish it";
constexpr std::string_view CauseJournalPending = "an interrupted save - start qrk to finish it";
// A journal that neither the table's owner, nor this user, nor root owns.
constexpr std::string_view CauseJournalForeign = "another user's journal - see qrkdb check";
constexpr std::string_view CauseSymbolicLink = "a symbolic link - data files must be plain files";
// Below the fatal panel of a start-up whose recovery could not finish a cut-off pack: the
// files it left and where to learn which of them may go (removing the wrong one loses data).
constexpr std::string_view PackNotFinished = "The interrupted pack could not be finished.";
constexpr std::string_view PackFilesLeft = "Files left by it:";
constexpr std::string_view PackFilesAdvice = "qrkdb check says which of them to remove.";

// ---- The low-memory stop ----

constexpr std::string_view NotEnoughMemory = "Not enough memory to run program.";
constexpr std::string_view PressAnyKey = "Press any key.";

// ---- Shared by several function screens ----

constexpr std::string_view OutOfRange = "Record Number out of range.";
constexpr std::string_view OldLabel = " Old:";
constexpr std::string_view AcceptEntry = "Do you want to accept this entry? (Y/N) ";
// "More of memo", the record number in 3 columns, then what the screen does about it: a
// pause of the find and the print, or a notice of the edit and the removal.
constexpr std::string_view MoreOfMemo = "More of memo";
constexpr std::string_view MoreOfMemoPause = " detected. Press a key to continue...";

}  // namespace ui
