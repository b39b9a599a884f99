/*
 * Reads a record and its memo for display and writes the old values at the cursor. The record is
 * returned by value, while its memo text travels through the session's memo buffer. ShowOldRecord
 * therefore prints whatever text the buffer holds and has to follow the read of the same record.
 * Failures are shown on the spot, so callers only decide whether to go on.
 */
#include "functions/shown_record.h"

#include "console/screen.h"
#include "functions/function_screen.h"
#include "record/memo_text.h"
#include "storage/dbase_format.h"
#include "ui/messages.h"

namespace functions {

void EndShownLine(console::Screen& screen) {
  screen.ClearToRowEnd();
  screen.WriteLn();
}

storage::Result<record::Record> ReadShownRecord(Session& session, storage::RecordNo n) {
  console::Screen& screen = session.screen;
  storage::Result<record::Record> r = record::ReadRecord(session.Table(), n);
  if (!r) ShowFailure(screen, r.status(), ui::CantGetRecord);
  ShowRecordNumber(screen, n);
  return r;
}

storage::Status ReadShownMemo(Session& session, const record::Record& r) {
  console::Screen& screen = session.screen;
  const storage::Status read = record::ReadMemo(session.Memo(), r, session.MemoBytes());
  if (!IsOk(read)) ShowMemoFailure(screen, read, ui::CantGetRecord);
  return read;
}

std::optional<record::Record> ReadRecordAsStored(Session& session, storage::RecordNo n) {
  storage::Result<record::Record> r = ReadShownRecord(session, n);
  // Without a record or its memo the memo is empty, never the one read before.
  if (!r) {
    // The end byte in the first position is enough to make the text empty; the older bytes behind
    // it stay.
    session.MemoBytes()[0] = storage::EndByte;
    return std::nullopt;
  }
  // A failed memo does not cost the caller the record: the model and number are still returned.
  if (!IsOk(ReadShownMemo(session, *r))) session.MemoBytes()[0] = storage::EndByte;
  return *r;
}

void ShowLabel(const Session& session, std::string_view label) {
  console::Screen& screen = session.screen;
  screen.SetAttr(session.attributes.highlight);
  screen.Write(label);
  screen.SetAttr(session.attributes.normal);
  screen.Write(" ");
}

bool ShowOldRecord(Session& session, const record::Record& r, int lines,
                   std::string_view moreShown) {
  console::Screen& screen = session.screen;
  ShowLabel(session, ui::OldLabel);
  screen.Write(r.Model());
  screen.WriteLn();
  screen.WriteLn();
  record::MemoReader reader(session.MemoBytes());
  console::ShortText line;
  for (int i = 0; i < lines; ++i) {
    // With lines = 20 and a memo of 3 lines, the fourth call finds none and no notice is written.
    if (!reader.NextLine(line)) return false;
    screen.Write(console::TextView(line));
    screen.WriteLn();
  }
  screen.Write(ui::MoreOfMemo);
  screen.WriteNumber(r.Number(), RecordNumberWidth);
  screen.Write(moreShown);
  screen.WriteLn();
  return true;
}

}  // namespace functions
