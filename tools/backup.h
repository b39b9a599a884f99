// qrkdb backup: a copy of the data set as it was at one moment, made while others work on
// it, into another directory.
//
// The whole run holds the pack mutex shared, as a reading command (storage/station.h): it
// waits for a pack and holds one off, and no writing command of qrkdb runs meanwhile.
//
//   1. Under the memo-file lock (shared): the memo file's size. An append writes only
//      after every block the file holds (storage::MemoAppendFloor), and while the mutex is
//      held nothing makes the file shorter (only a pack and the give-back of a writing
//      command do), so the bytes from block 1 up to that floor never change again: they
//      are copied with no lock held, the bulk of the data set, while the others save.
//   2. Under the shared header lock, record lock of every record and memo-file lock
//      (tools/whole_set_lock.h): the table up to its last counted record, with one
//      end byte after it; then block 0 of the memo file and its bytes from the floor to
//      its end. Edits and appends wait for this step alone, and none lands inside it: the
//      copy is the data set at this moment, every memo a copied record names included.
//   3. Every lock and the mutex let go; both copies synced and put in place
//      (tools/new_data_set.h), the directory synced.
//
// Holding the locks over the whole copy would be simpler, but the memo file is most of the
// bytes (about 1 KB a record against the table's 83), and every save would wait for all of
// them.
#pragma once
#include "storage/file_system.h"
#include "storage/record_no.h"
#include "tools/new_data_set.h"

namespace tools {

// Copies the data set of source's data directory into target's; records := the records
// the copy holds. replace: a data set there may be replaced (never the one being read,
// nor while a program has it open).
SetOutcome BackupDataSet(storage::FileSystem& source, storage::FileSystem& target, bool replace,
                         storage::RecordNo& records);

}  // namespace tools
