#include "functions/shown_record.h"

#include "console/screen_kit.h"
#include "functions/function_screen.h"
#include "record/memo_text.h"
#include "storage/dbase_format.h"
#include "ui/messages.h"

void EndShownLine() {
  KitClearToRowEnd();
  KitWriteLn();
}

storage::Result<record::Record> ReadShownRecord(Session& session, storage::RecordNo n) {
  storage::Result<record::Record> r = record::ReadRecord(session.Table(), n);
  if (!r) ShowFailure(r.status(), CantGetRecord);
  ShowRecordNumber(n);
  return r;
}

storage::Status ReadShownMemo(Session& session, const record::Record& r) {
  const storage::Status read = record::ReadMemo(session.Memo(), r, session.MemoBytes());
  if (!IsOk(read)) ShowMemoFailure(read, CantGetRecord);
  return read;
}

std::optional<record::Record> ReadRecordAsStored(Session& session, storage::RecordNo n) {
  storage::Result<record::Record> r = ReadShownRecord(session, n);
  // Without a record or its memo the memo is empty, never the one read before.
  if (!r) {
    session.MemoBytes()[0] = storage::EndByte;
    return std::nullopt;
  }
  if (!IsOk(ReadShownMemo(session, *r))) session.MemoBytes()[0] = storage::EndByte;
  return *r;
}

void ShowLabel(const Session& session, std::string_view label) {
  KitSetAttr(session.attributes.highlight);
  KitWrite(label);
  KitSetAttr(session.attributes.normal);
  KitWrite(" ");
}

bool ShowOldRecord(Session& session, const record::Record& r, int lines,
                   std::string_view moreShown) {
  ShowLabel(session, OldLabel);
  KitWrite(r.Model());
  KitWriteLn();
  KitWriteLn();
  record::MemoReader reader(session.MemoBytes());
  ShortText line;
  for (int i = 0; i < lines; ++i) {
    if (!reader.NextLine(line)) return false;
    KitWrite(TextView(line));
    KitWriteLn();
  }
  KitWrite(MoreOfMemo);
  KitWriteNumber(r.Number(), RecordNumberWidth);
  KitWrite(moreShown);
  KitWriteLn();
  return true;
}
