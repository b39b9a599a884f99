// The current record and its memo, as the user functions see them, and the read side of
// moving them between the open data files and those texts (the write side is in
// record/record_save.h, so that the find-only program carries none of it).
//
// Every routine works on CurrentRecord, the table handle Table, the memo handle Memo and
// MemoBuffer (ui/app_state.h). A routine that fails shows its own error panel
// (ui/screen_helpers.h), pauses 2000 ms, leaves the status in CurrentRecord.LastStatus
// and returns; nothing is retried.
//
// Locked step: every record or memo transfer is lock (wait), the operation (only when the
// lock was granted), unlock (always, by the guard of storage/locks.h); its result is the
// first failure of the three. The record lock and the memo lock are never held together, and none is held
// when a routine returns.
//
// Showing a record (find, edit, remove, print):
//   CurrentRecord.Number = n; ReadCurrentRecord(); CopyFieldsToTexts(); ReadMemo();
//   RewindMemo(); then per line: CurrentRecord.MemoLine.len = 0; ReadMemoLine();
#pragma once
#include <array>
#include <cstdint>

#include "console/short_text.h"
#include "storage/data_set_files.h"
#include "storage/record_no.h"
#include "storage/status.h"

// The record as stored (storage/data_set_files.h): byte 0 the deletion mark (' ' or '*'),
// 1..72 MODEL, 73..82 MEMOFLD (the memo's first block, right-aligned decimal digits).
constexpr int RecordImageSize = storage::QrkRecordLength;
constexpr int ModelOffset = storage::ModelOffset;
constexpr int ModelLength = storage::ModelLength;
constexpr int MemoFieldOffset = storage::MemoFieldOffset;
constexpr int MemoFieldLength = storage::MemoFieldLength;
using RecordImage = std::array<uint8_t, RecordImageSize>;

// Pauses of this subsystem, in ms.
constexpr int ChangedRecordPause = 3500;

struct CurrentRecordState {
  storage::RecordNo Number;     // the record the routines read and write; 1 at start-up
  int16_t DeletedFlag;          // of the last read: 0 present, 1 marked '*', -1 other/failed
  RecordImage RecordSnapshot;   // as ReadCurrentRecord read it: the reference of the save check
  RecordImage WorkingRecord;    // built by PutFields, read by GetFields, written by append/save
  RecordImage RecheckImage;     // read again by RecheckRecord
  ShortText FieldNameModel;     // "MODEL"
  ShortText FieldNameMemo;      // "MEMOFLD"
  ShortText ModelValue;         // MODEL as exchanged with the table engine (at most 72)
  ShortText MemoFieldValue;     // MEMOFLD as exchanged with the table engine (at most 10)
  ShortText ModelText;          // the model as shown and searched (at most 72)
  ShortText MemoBlockText;      // the memo's first block as decimal text (at most 10)
  int32_t MemoCursor;           // index into MemoBuffer: next byte of ReadMemoLine, or the
                                // write position of the memo line writers
  int32_t MemoByteCount;        // bytes put into MemoBuffer by the line writers
  ShortText MemoLine;           // the line last taken by ReadMemoLine
  bool EndOfMemo;               // ReadMemoLine met the end of the text
  bool RecordUnchanged;         // result of RecheckRecord
  storage::Status LastStatus;   // status of the last routine here
};

extern CurrentRecordState CurrentRecord;

// FieldNameModel := "MODEL"; FieldNameMemo := "MEMOFLD". Once at start-up.
void SetFieldNames();
// ModelValue and MemoFieldValue := empty.
void ClearFieldValues();
// ModelText and MemoBlockText := empty.
void ClearRecordTexts();
// The record set-up both programs make once both files are open: SetFieldNames,
// ClearFieldValues, ClearRecordTexts.
void SetUpCurrentRecord();
// ModelText := ModelValue (cut to 72); MemoBlockText := MemoFieldValue (cut to 10).
void CopyFieldsToTexts();

// ModelValue and MemoFieldValue := the two fields of WorkingRecord, full width (72 and 10
// characters, blanks included). Both are always got; LastStatus := the first failure,
// shown with "Values Not Put into Buffer !" and "Field Name: " + its field's name.
void GetFields();

// Reads record Number under its lock into RecordSnapshot and DeletedFlag (failure: panel
// " - Can`t Get Record! "), then always writes Number right-aligned in 3 at column 76 of
// row 1 and puts the cursor back. Only when the read succeeded and the record is present
// (DeletedFlag 0): WorkingRecord := RecordSnapshot and GetFields.
//
// A record marked deleted (DeletedFlag 1) or a failed read leaves WorkingRecord,
// ModelValue and MemoFieldValue holding the record read before it, so the texts copied
// from them belong to another record: callers must test DeletedFlag (and LastStatus)
// before they show, print or save such a record; saving it would give it another
// record's values and memo reference. LastStatus keeps the read's failure.
void ReadCurrentRecord();

// Record n into image under its record lock (a locked step); deleted := the image's mark
// (storage::DeletionOf) when the read was made, unchanged when the lock was not granted.
storage::Status ReadRecordLocked(storage::RecordNo n, RecordImage& image, int16_t& deleted);

// Reads the memo whose first block is MemoBlockText into MemoBuffer under the memo-file
// lock (at most MemoBufferSize bytes, ended by the end byte). The buffer is cleared first, so nothing of
// an earlier memo stays behind a text that ends with the file (nor after a failure).
// Failure: panel " - Can`t Get Record! ".
void ReadMemo();

// MemoCursor := start of MemoBuffer; EndOfMemo := false; MemoByteCount := 0.
void RewindMemo();

// Appends the next line of MemoBuffer (from MemoCursor up to CR) to MemoLine, which the
// caller empties first; a line keeps its first 255 characters. CR and the byte after it
// are skipped. At the end of the text (the byte 26 or 0, or the end of the buffer when a
// memo has no end byte) EndOfMemo := true and MemoCursor stays there; the partial line
// read before the end is in MemoLine and is not meant to be shown.
void ReadMemoLine();
