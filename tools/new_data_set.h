// A data set written into another directory (qrkdb backup and recover): made under work
// names, then put in place by renames, so that a cut at any moment never leaves a
// QRK.DBF there that is not complete.
//
//   Begin:   QRK.DBF and QRK.DBT free, or plain files when replacing (then never the data
//            set being read); no Temp.DBF there (a pack qrk would finish over the copy);
//            a QRK.JNL there a plain file, one this user may remove when it is of a user
//            the programs would not trust for the new files (storage/journal.h); work
//            files a cut-off run left refused, or removed when replacing
//   Create:  each work file made new (exclusive and never through a link), or Made for
//            one a writer created itself; the caller writes, syncs and closes both
//   Commit:  both work names still name the files made -> when replacing a QRK.DBF: the
//            pack mutex there exclusively, no station present, QRK.DBF removed and the
//            directory synced (no old table beside the new memo file) -> a journal there
//            (storage/journal.h) emptied: its entry was the old data set's (removed when
//            of a user the programs would not trust for the new files) -> QRK.DBT.part
//            to QRK.DBT -> QRK.DBF.part to QRK.DBF (the data set is there from here on) ->
//            the directory synced
//   Abandon: (the destructor, unless committed) every name that is still a file this set
//            made is removed, the work names and the final ones alike
//
// Without replacing, the names are looked at again right before the renames; a name
// taken in between is refused, not replaced. The directory's files are reached only
// through its own file system (its data directory the target directory).
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "storage/file_system.h"
#include "storage/status.h"

namespace tools {

constexpr std::string_view WorkTableName = "QRK.DBF.part";
constexpr std::string_view WorkMemoName = "QRK.DBT.part";

// Where writing a data set into a directory stopped; Done when it is in place.
enum class SetStep : uint8_t {
  Done,
  SourceOpen,     // the data set to read could not be opened: status, file
  SourceRead,     // nor read: status, file
  SourcePack,     // a pack cut off after its commit is unfinished in the data set read
  SourceJournal,  // a save a power cut cut off waits in its journal (backup copies none)
  SourceLayout,   // its table does not name qrk's fields (recover reads only those)
  Taken,          // the directory holds file, and replacing was not asked for
  Leftover,       // the directory holds the work file file, of another run (or QRK.JNL:
                  // of another user, which this one may not remove)
  NotPlain,       // file in the directory is a link or no plain file: status
  SameFiles,      // the directory's file is one of the data set read
  InUse,          // replacing: a qrk or qrkfind has the directory's data set open
  TargetPack,     // the directory holds a pack cut off after its commit (Temp.DBF)
  Create,         // file could not be made in the directory: status
  Write,          // nor written: status
  Sync,           // nor synced or closed: status
  Replace,        // the data set there could not be taken or removed: status, file
  Rename,         // file could not be put in place: status
  DirectorySync,  // the data set is in place, but the directory could not be synced
};

struct [[nodiscard]] SetOutcome {
  SetStep step = SetStep::Done;
  storage::Status status = storage::Status::Ok;
  std::string_view file;  // the name the step is about, as the data set names it

  bool Done() const { return step == SetStep::Done; }
};

class NewDataSet {
 public:
  enum class Part : uint8_t { Table, Memo };

  // files: the directory's file system. replace: an existing data set there may be
  // replaced. source: the table being read (QRK.DBF of the data set), which the directory
  // must not hold.
  NewDataSet(storage::FileSystem& files, bool replace, storage::FileId source);
  NewDataSet(const NewDataSet&) = delete;
  NewDataSet& operator=(const NewDataSet&) = delete;
  ~NewDataSet();

  SetOutcome Begin();
  // Makes the work file of part, for reading and writing.
  storage::Result<storage::File> Create(Part part);
  // A work file a writer made itself (TableWriter creates its file).
  void Made(Part part, storage::FileId file);
  SetOutcome Commit();
  void Abandon();

  static std::string_view WorkName(Part part);
  static std::string_view FinalName(Part part);

 private:
  // A name that must be free, or a plain file of another data set when replacing.
  SetOutcome LookAt(std::string_view name) const;
  SetOutcome ReplaceTable();

  storage::FileSystem& files_;
  bool replace_;
  storage::FileId source_;
  std::array<storage::FileId, 2> made_{};
  bool committed_ = false;
};

}  // namespace tools
