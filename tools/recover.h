// qrkdb recover: every record and description a damaged data set still holds, written
// into a new data set in another directory (tools/new_data_set.h puts it in place).
//
// The damaged files are opened for reading only and never changed. The run holds the
// pack mutex shared, as a reading command; when the table and memo file are ones the
// programs open (others may be writing them), it holds the shared locks of the header,
// every record and the memo file (tools/whole_set_lock.h) while it reads.
//
// How the damaged files are read:
// - The table must name qrk's fields (MODEL C 72 and MEMOFLD M 10, then 0x0D): its
//   records are read by that layout, 83 bytes each, whatever its header's lengths say.
//   They start at the header length, or at byte 97 where the field descriptors end,
//   whichever has more of the first records looking like records (a deletion flag of
//   blank or '*' and a MEMOFLD that is a block number or blank); the header's on a tie.
// - The records the header counts are read as far as the file holds them; after them,
//   whole records with a deletion flag of blank or '*' for as long as they follow (an
//   append cut off before its count, or a count that is too low). An end byte or anything
//   else ends them there.
// - Each record keeps its place, deletion flag, model and description as stored; the
//   description goes to fresh blocks of the new memo file.
//
// Reported, one line each, records in a row with the same fault in one line (as qrkdb
// check says them), and lost:
//   - records the header counts and the file does not hold;
//   - a record the end of the file cuts: kept with its model as far as it goes and an
//     empty description, or left out when nothing of its model is left;
//   - records of zero bytes only (a file made longer than its records): left out;
//   - a deletion flag neither blank nor '*': kept as a live record;
//   - a description that cannot be read (a MEMOFLD that is no block number, a block past
//     the end of the memo file, a memo file that cannot be opened, a failed read): the
//     record is kept with an empty description;
//   - a description without its end byte (kept as far as the file goes), one longer than
//     the 4095 bytes qrk keeps (its first 4095 kept), one holding a zero byte, where a
//     text ends for qrk (kept up to it);
//   - two records whose descriptions share blocks: each keeps its text as read, though
//     one of them must have had another.
// Reported and not lost: records kept after the header's count, and a header length or
// record length the header gives wrong.
#pragma once
#include <functional>
#include <string>

#include "storage/file_system.h"
#include "storage/record_no.h"
#include "tools/new_data_set.h"

namespace tools {

struct Recovered {
  storage::RecordNo records = 0;  // records in the new data set
  bool lost = false;              // something was reported lost
};

// Recovers the data set of source's data directory into target's; each line is reported
// as soon as it is known, what it says about the records' descriptions' sharing at the
// end. replace: a data set there may be replaced (never the damaged one).
SetOutcome RecoverDataSet(storage::FileSystem& source, storage::FileSystem& target, bool replace,
                          const std::function<void(std::string)>& report, Recovered& recovered);

}  // namespace tools
