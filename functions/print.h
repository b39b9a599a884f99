// The print function (PrintFunction, functions/user_functions.h) and its pieces. The output
// device receives the count line, the separator and one 72-character model line per
// record, each ended by CR LF; record headers, memo lines and prompts go to the screen,
// where long memos are paged. On the console both streams are the screen.
//
// A record that carries the deletion mark is listed with its own model and memo and a
// "*" on the screen: before the model when the model is on the screen (console), after
// the record header otherwise; the model line of a file or the printer stays 72
// characters. A record that cannot be read is listed with a blank model and no memo, a
// memo that cannot be read as no memo, each after its read's panel: never with the values
// of the record read before it.
#pragma once
#include "console/short_text.h"
#include "functions/print_output.h"

struct PrintState {
  PrintOutput OutputFile;     // the device, open from SelectOutput to the end of PrintFunction
  ShortText OutputName;       // "CON", "PRN" or the typed file name (typed in a field of 12)
  ShortText PrintRecordText;  // the typed number of a single-record print
  bool PrintOneOnly;          // a single record number was accepted
  bool Marked;                // the record last read for the listing carries the mark
};

extern PrintState Printing;

// Asks for the device and the range (and the record number) and opens OutputFile; a
// device that cannot be opened starts the questions again without a message. false when
// the user gave up (ESC at a question, ESC or an empty entry in a field): nothing open.
bool SelectOutput();

// The count line and the separator, then every record from 1 to the table's count (32
// bits): header, body, and on the console the key wait after each ("End of record";
// ESC ends the listing without the closing line). Ends early after a failed write.
void PrintAllRecords();

// The record CurrentRecord.Number: header, body, on the console "End of record" without
// a line end; then a key wait on every device (none after a failed write).
void PrintOneRecord();

// The model of the record last read to OutputFile (with the mark, see above), its memo
// lines to the screen, with the paging pauses after the first 22 reads and then every 24.
void PrintRecordBody();

// Reads the current record and its memo as the file holds them, also when it carries the
// deletion mark (DeletedFlag 1) or another byte there, so no value of the record read
// before it stays: ReadCurrentRecord, then for a record it did not load WorkingRecord :=
// RecordSnapshot and GetFields; CopyFieldsToTexts; ReadMemo; RewindMemo. A record that
// cannot be read leaves the field values and texts empty and false; a memo that cannot be
// read leaves an empty memo. The panels are those of the reads (record/current_record.h).
bool ReadRecordAsStored();
