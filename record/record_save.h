// The write side of the current record: building the record image and storing a new or
// edited record with its memo. Not linked into the find-only program.
#pragma once

// Builds WorkingRecord: 83 blanks, then MODEL from ModelValue and MEMOFLD from
// MemoFieldValue (each blanked and filled with at most its width). Both are always put;
// LastStatus := the first failure, shown with "Values Not Put into Buffer !" and
// "Field Name: " + its field's name.
void PutFields();

// Reads record Number again under its lock into RecheckImage and compares it with
// RecordSnapshot over all 83 bytes; a difference sets RecordUnchanged := false (the
// caller sets it true first). A failed lock or read also sets RecordUnchanged := false,
// since the file could not be compared, and shows " - Can`t Re-Get Record! ".
void RecheckRecord();

// Appends the memo in MemoBuffer and WorkingRecord as a new record (after PutFields).
// The memo goes first, under the memo lock; the block it really went to is put into
// MemoBlockText, MemoFieldValue and WorkingRecord's MEMOFLD, and only then is the
// record appended under the record lock of Number. So the record always names its own
// memo, also when another station appended a memo in between; when the memo append
// fails no record is appended. Afterwards Number := the table's record count (the new
// record). A failure: panel "Values Not Put into DBF !".
void AppendRecordAndMemo();

// Saves an edit of record Number (after PutFields): RecheckRecord; when it failed,
// nothing is written (its panel was shown). When the record changed since it was read,
// nothing is written: rows 11 to 18 are blanked and the changed-record panel ("Values
// Not Put into DBF !", "Someone changed your Record !") is shown for 3500 ms. Otherwise
// the memo is rewritten under the memo lock first (a memo that outgrew its blocks is
// stored as a new memo, and its block goes into MemoBlockText, MemoFieldValue and
// WorkingRecord's MEMOFLD), then WorkingRecord is written under the record lock; the
// record is not written when the memo step failed. A failure: panel "Values Not Put
// into DBF!".
// The caller tests LastStatus first (non-zero: failed), then RecordUnchanged (false:
// changed by another station), else it was saved.
void SaveEditedRecord();
