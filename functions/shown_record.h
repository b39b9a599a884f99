// Records read as the function screens read them: each read shows the record's number at
// the top right, and a read that fails shows its panel (" - Can`t Get Record! ") with
// its pause.
#pragma once
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>

#include "console/screen.h"
#include "functions/session.h"
#include "record/record.h"
#include "storage/record_no.h"
#include "storage/status.h"

namespace functions {

// Every screen shows a record number right-aligned in this many columns (wider when it
// needs more).
constexpr int RecordNumberWidth = 3;

// n right-aligned in 3 columns (wider when it needs more) at column 76 of row 1, or
// further left when it would run past column 80 (a number of 6 digits or more), the
// cursor put back where it was. Inline and formatted here: the find writes it for every
// record it passes, and a call or a formatted write would cost more than the rest of the
// record's work.
inline void ShowRecordNumber(console::Screen& screen, storage::RecordNo n) {
  constexpr int NumberColumn = 76;
  constexpr int NumberRow = 1;
  std::array<char, std::numeric_limits<storage::RecordNo>::digits10 + 1> digits;  // from the end
  std::size_t at = digits.size();
  do {
    digits[--at] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (digits.size() - at < std::size_t{RecordNumberWidth}) digits[--at] = ' ';
  const std::string_view shown(digits.data() + at, digits.size() - at);
  const console::CursorState cursor = screen.SaveCursor();
  screen.GotoXY(console::ColumnFitting(NumberColumn, shown.size()), NumberRow);
  screen.Write(shown);
  screen.RestoreCursor(cursor);
}

// Ends a line of a shown record (a heading, a model, a memo line written at the cursor):
// the rest of its row is blanked, so that nothing of an earlier screen (a footer scrolled
// up with the text) stays behind it, then the line end.
void EndShownLine(console::Screen& screen);

// Record n; a failure shows its panel first. The number is shown either way.
storage::Result<record::Record> ReadShownRecord(Session& session, storage::RecordNo n);

// The record's memo into the memo buffer: Ok, or the failure, whose panel was shown (the
// buffer then holds an empty text).
storage::Status ReadShownMemo(Session& session, const record::Record& r);

// A label in the highlight attribute and a blank in the normal one behind it (" Old:",
// " New:").
void ShowLabel(const Session& session, std::string_view label);

// " Old:", the stored model, an empty line, then up to lines memo lines from the memo
// buffer; when the memo goes on after them, "More of memo", the number in 3 columns and
// moreShown, and the line ended. true when that notice was written.
bool ShowOldRecord(Session& session, const record::Record& r, int lines,
                   std::string_view moreShown);

// Record n as the file holds it, whatever its mark, with its memo in the memo buffer (the
// print and the removal list marked records too). A record that cannot be read gives
// nothing and a memo that cannot be read an empty memo, each after its panel: never the
// values of the record read before.
std::optional<record::Record> ReadRecordAsStored(Session& session, storage::RecordNo n);

}  // namespace functions
