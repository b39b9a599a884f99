// The find function: the mode question, the search field, the walk over every record and
// the display of each hit with its whole memo, page by page.
//
// The walk looks at each record once, in order, with one key test per record (a key
// waiting skips the record and is read with the press-a-key read; ESC then ends the walk).
// It reads ahead in runs through the prefilter (record/find_prefilter.h), which passes
// over the records that certainly do not match; every other record goes through
// CheckRecordForMatch, which reads it and its memo afresh through the current-record
// routines, so a hit always shows the record and memo as they are after the last key.
#include "functions/find.h"

#include <array>
#include <cassert>

#include "console/screen_kit.h"
#include "record/current_record.h"
#include "record/find_prefilter.h"
#include "functions/user_functions.h"
#include "ui/app_state.h"
#include "ui/edition.h"
#include "ui/keyboard.h"
#include "ui/line_field.h"
#include "ui/screen_helpers.h"
#include "storage/table.h"

namespace {

constexpr std::string_view FindHeading = "FIND FUNCTION ";
constexpr std::string_view ModeQuestion = "Which one? <M> Model or <D> Description search.";
constexpr std::string_view ModelPrompt = "Please enter the model. ";
constexpr std::string_view DescriptionPrompt = "Please enter a word or string to look for. ";
constexpr std::string_view HitHeading = " Rec #";
constexpr std::string_view MoreOfMemo = "More of memo";
constexpr std::string_view MoreDetected = " detected. Press a key to continue...";
constexpr std::string_view LookForMore = "press a key to look for more...";
constexpr std::string_view Finished = "finished, press a key to continue...";
constexpr std::string_view ModeKeys = "\x1b" "DMdm";

// The page counter starts at 1 behind the first memo line and counts every line read: the
// first break comes at FirstPageCount (21 further lines, below the record line, the model
// and the first line), every later one at PageCount (24 further lines).
constexpr int FirstPageCount = 22;
constexpr int PageCount = 25;

// The walk's read-ahead; static, since nothing of the find is allocated at run time.
FindRun Run;

bool Contains(const ShortText& text, const ShortText& search) {
  return FindSubstring(TextView(text), TextView(search)) != NotFound;
}

long long CurrentNumber() { return static_cast<long long>(CurrentRecord.Number); }

// The record number at column 76 of row 1 as ReadCurrentRecord shows it (right-aligned
// in 3 columns, wider when it needs more). Written for every record the walk passes, so
// that whatever the terminal shows of it is current; formatted here, since a formatted
// write per record would cost more than the rest of the record's work.
void ShowRecordNumber() {
  std::array<char, 12> digits;
  size_t at = digits.size();
  auto n = static_cast<uint32_t>(CurrentRecord.Number);
  do {
    digits[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (digits.size() - at < 3) digits[--at] = ' ';
  CursorState cursor = KitSaveCursor();
  KitGotoXY(76, 1);
  KitWrite(std::string_view(digits.data() + at, digits.size() - at));
  KitRestoreCursor(cursor);
}

// Waits until the kit reports a key, ends the line, and reads the key whole.
KeyCode WaitLineEndAndRead() {
  if (!KitKeyPressed()) KitWaitKey();
  KitWriteLn();
  return ReadPressedKey();
}

void PageBreak() {
  KitWrite(MoreOfMemo);
  KitWriteNumber(CurrentNumber(), 3);
  KitWrite(MoreDetected);
  PauseKey = WaitLineEndAndRead();
}

// Writes the current record as a hit: MemoLine holds the memo's first line, MemoCursor
// stands behind it.
void ShowHit() {
  CurrentRecordState& r = CurrentRecord;
  KitSetAttr(HighlightAttr);
  KitWrite(HitHeading);
  KitWriteNumber(CurrentNumber(), 3);
  KitWrite(" ");
  KitWriteLn();
  KitSetAttr(NormalAttr);
  KitWrite(TextView(r.ModelText));
  KitWriteLn();
  KitWrite(TextView(r.MemoLine));
  KitWriteLn();
  int page = 1;
  bool paused = false;
  while (!r.EndOfMemo) {
    r.MemoLine.len = 0;
    ReadMemoLine();
    if (!r.EndOfMemo) {
      KitWrite(TextView(r.MemoLine));
      KitWriteLn();
    }
    // Every line read counts, the read that met the end included.
    ++page;
    if (page == FirstPageCount && !paused) {
      paused = true;
      page = 1;
      PageBreak();
    }
    if (page == PageCount) {
      page = 1;
      PageBreak();
    }
  }
  KitWrite(LookForMore);
  PauseKey = WaitLineEndAndRead();
}

// A record the prefilter passed over: its key test, and its number when no key came.
void PassRecord() {
  if (KitKeyPressed()) {
    PauseKey = ReadPressedKey();
    ForgetRun(Run);
    return;
  }
  ShowRecordNumber();
}

// Asks for the mode until an accepted key comes; the key.
KeyCode AskMode() {
  for (;;) {
    KitGotoXY(1, 5);
    KitWrite(ModeQuestion);
    WaitForKey(CurrentKey);
    KitWriteChar(CurrentKey);
    KitWriteLn();
    KitWriteLn();
    if (ModeKeys.find(static_cast<char>(CurrentKey)) != std::string_view::npos) return CurrentKey;
  }
}

}  // namespace

bool FindReadAhead = true;

uint16_t FindSubstring(std::string_view buffer, std::string_view pattern) {
  assert(buffer.size() < NotFound);
  if (pattern.empty() || buffer.size() < pattern.size()) return NotFound;
  // The first position whose bytes equal the pattern's; char_traits compares bytes as
  // they are, without any translation.
  const size_t at = buffer.find(pattern);
  return at == std::string_view::npos ? NotFound : static_cast<uint16_t>(at);
}

void CheckRecordForMatch(const ShortText& search, KeyCode mode) {
  CurrentRecordState& r = CurrentRecord;
  if (KitKeyPressed()) {
    PauseKey = ReadPressedKey();
    return;
  }
  ReadCurrentRecord();
  // After a failed read or on a marked record the texts would still be those of the
  // record read before: such a record is never tested, nor shown under this number.
  if (!IsOk(r.LastStatus) || r.DeletedFlag != 0) return;
  CopyFieldsToTexts();
  const bool model = IsModelSearch(mode);
  if (model && !Contains(r.ModelText, search)) return;
  ReadMemo();
  if (!IsOk(r.LastStatus)) return;
  RewindMemo();
  r.MemoLine.len = 0;
  ReadMemoLine();
  if (!model && !Contains(r.MemoLine, search)) return;
  ShowHit();
}

void FindFunction() {
  ShowTitle();
  KitGotoXY(1, 3);
  KitWrite(FindHeading);
  KitWriteLn();
  KitGotoXY(1, 25);
  KitWrite(ActiveEdition->findFooter);

  ShortText search;
  CurrentRecord.Number = 1;
  PauseKey = 0;
  const KeyCode mode = AskMode();
  if (mode == KeyCodeEsc) return;
  // The cursor is at column 1 of row 7.
  if (IsModelSearch(mode)) {
    KitWrite(ModelPrompt);
    LineField(search, ModelSearchMaximum);
  } else {
    KitWrite(DescriptionPrompt);
    LineField(search, DescriptionSearchMaximum);
  }
  if (InputAborted || search.len == 0) return;

  // Another station may have appended or removed records since this one last looked; a
  // count that cannot be read again leaves the one held.
  static_cast<void>(Table->RefreshRecordCount());
  const storage::RecordNo last = Table->Count();
  const std::string_view pattern = TextView(search);
  const bool model = IsModelSearch(mode);
  ForgetRun(Run);
  for (storage::RecordNo counter = 1; counter <= last; ++counter) {
    if (!FindReadAhead ||
        RunVerdict(Run, counter, last, pattern, model) == RecordVerdict::Examine) {
      CheckRecordForMatch(search, mode);
      // It may have waited for the user: what follows is read afresh.
      ForgetRun(Run);
    } else {
      PassRecord();
    }
    if (PauseKey == KeyCodeEsc) return;
    CurrentRecord.Number += 1;
  }
  KitWrite(Finished);
  WaitPressedKey();
}
