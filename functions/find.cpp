// The find function: the mode question, the search field, the walk over every record and
// the display of each hit with its whole memo, page by page.
//
// The walk looks at each record once, in order, with one key test per record (a key
// waiting skips the record and is read with the press-a-key read; ESC then ends the walk).
// The number of a record passed over is written only when the terminal would show it
// (KitPushDue), and the latest one before anything can wait for a key: the screen is the
// one a number written for every record gives, at a fraction of the writes.
// It reads ahead in runs through the prefilter (record/find_prefilter.h), which passes
// over the records that certainly do not match; every other record goes through
// CheckRecordForMatch, which reads it and its memo afresh, so a hit always shows the
// record and memo as they are after the last key.
#include "functions/find.h"

#include <new>

#include "console/screen.h"
#include "functions/function_screen.h"
#include "functions/shown_record.h"
#include "functions/user_functions.h"
#include "record/find_prefilter.h"
#include "record/memo_text.h"
#include "record/search_rule.h"
#include "ui/keyboard.h"
#include "ui/line_field.h"
#include "ui/messages.h"

namespace functions {

namespace {

constexpr std::string_view Heading = "FIND FUNCTION ";
constexpr int ModeRow = 5;
constexpr std::string_view ModeQuestion = "Which one? <M> Model or <D> Description search.";
constexpr std::string_view ModelPrompt = "Please enter the model. ";
constexpr std::string_view DescriptionPrompt = "Please enter a word or string to look for. ";
constexpr std::string_view HitHeading = " Rec #";
constexpr std::string_view LookForMore = "press a key to look for more...";
constexpr std::string_view Finished = "finished, press a key to continue...";
constexpr std::string_view ModeKeys = "\033DMdm";  // ESC and the two modes

// The page counter starts at 1 behind the first memo line and counts every line read: the
// first break comes at FirstPageCount (21 further lines, below the record line, the model
// and the first line), every later one at PageCount (24 further lines).
constexpr int FirstPageCount = 22;
constexpr int PageCount = 25;

// Waits until the screen reports a key, ends the line, and reads the key whole.
console::Key WaitLineEndAndRead(console::Screen& screen) {
  if (!screen.KeyPressed()) screen.WaitKey();
  screen.WriteLn();
  return ui::ReadPressedKey(screen);
}

console::Key PageBreak(console::Screen& screen, storage::RecordNo n) {
  screen.Write(ui::MoreOfMemo);
  screen.WriteNumber(n, RecordNumberWidth);
  screen.Write(ui::MoreOfMemoPause);
  return WaitLineEndAndRead(screen);
}

// Writes record r as a hit: first holds the memo's first line, lines stands behind it
// (ended: the text ended on that line). The last key read at its waits.
console::Key ShowHit(const Session& session, const record::Record& r,
                     const console::ShortText& first, record::MemoReader& lines, bool ended) {
  console::Screen& screen = session.screen;
  screen.SetAttr(session.attributes.highlight);
  screen.Write(HitHeading);
  screen.WriteNumber(r.Number(), RecordNumberWidth);
  screen.Write(" ");
  screen.SetAttr(session.attributes.normal);
  EndShownLine(screen);
  screen.Write(r.Model());
  EndShownLine(screen);
  screen.Write(console::TextView(first));
  EndShownLine(screen);
  int page = 1;
  bool paused = false;
  console::ShortText line;
  while (!ended) {
    ended = !lines.NextLine(line);
    if (!ended) {
      screen.Write(console::TextView(line));
      EndShownLine(screen);
    }
    // Every line read counts, the read that met the end included.
    ++page;
    if (page == FirstPageCount && !paused) {
      paused = true;
      page = 1;
      static_cast<void>(PageBreak(screen, r.Number()));  // the key that counts is the last one
    }
    if (page == PageCount) {
      page = 1;
      static_cast<void>(PageBreak(screen, r.Number()));  // likewise
    }
  }
  screen.Write(LookForMore);
  return WaitLineEndAndRead(screen);
}

// The number of the last record passed over that is not on the screen yet, 0 for none.
struct UnshownNumber {
  storage::RecordNo n = 0;
};

void ShowLatest(console::Screen& screen, UnshownNumber& unshown) {
  if (unshown.n != 0) ShowRecordNumber(screen, unshown.n);
  unshown.n = 0;
}

// A record the prefilter passed over: its key test, and its number when no key came.
std::optional<console::Key> PassRecord(console::Screen& screen, record::FindRun& run,
                                       storage::RecordNo n, UnshownNumber& unshown) {
  if (screen.KeyPressed()) {
    ShowLatest(screen, unshown);
    record::ForgetRun(run);
    return ui::ReadPressedKey(screen);
  }
  unshown.n = n;
  if (screen.PushDue()) ShowLatest(screen, unshown);
  return std::nullopt;
}

}  // namespace

std::optional<console::Key> CheckRecordForMatch(Session& session, storage::RecordNo n,
                                                std::string_view search, SearchMode mode) {
  console::Screen& screen = session.screen;
  if (screen.KeyPressed()) return ui::ReadPressedKey(screen);
  const storage::Result<record::Record> r = ReadShownRecord(session, n);
  // A marked record is never a hit: it is about to leave the table.
  if (!r || !record::SearchLooksAt(r->Flag())) return std::nullopt;
  if (mode == SearchMode::Model && !record::HoldsText(r->Model(), search)) return std::nullopt;
  if (!IsOk(ReadShownMemo(session, *r))) return std::nullopt;
  record::MemoReader lines(session.MemoBytes());
  console::ShortText first;
  const bool ended = !lines.NextLine(first);
  if (mode == SearchMode::Description && !record::HoldsText(console::TextView(first), search)) {
    return std::nullopt;
  }
  return ShowHit(session, *r, first, lines, ended);
}

void FindFunction(Session& session) {
  console::Screen& screen = session.screen;
  ShowFunctionScreen(session, Heading);

  const console::Key modeKey = AskKey(screen, ModeRow, ModeQuestion, ModeKeys);
  if (modeKey == console::Key::Esc) return;
  const SearchMode mode = modeKey == console::CharKey('M') || modeKey == console::CharKey('m')
                              ? SearchMode::Model
                              : SearchMode::Description;
  // The prompt follows the mode question's line ends.
  console::ShortText search;
  screen.Write(mode == SearchMode::Model ? ModelPrompt : DescriptionPrompt);
  const uint8_t maximum = mode == SearchMode::Model ? ModelSearchMaximum : DescriptionSearchMaximum;
  if (ui::LineField(screen, search, maximum) == ui::FieldEnd::Aborted || search.len == 0) return;

  RecountRecords(session);
  storage::Table& table = session.Table();
  const storage::RecordNo last = table.Count();
  const std::string_view pattern = console::TextView(search);
  if (session.findReadsAhead && session.findRun == nullptr) {
    session.findRun.reset(new (std::nothrow) record::FindRun());
  }
  // Without the read-ahead's buffers the walk examines every record itself: the screen is
  // the same.
  record::FindRun* const run = session.findReadsAhead ? session.findRun.get() : nullptr;
  if (run != nullptr) record::ForgetRun(*run);
  UnshownNumber unshown;
  for (storage::RecordNo n = 1; n <= last; ++n) {
    std::optional<console::Key> key;
    if (run == nullptr ||
        record::RunVerdict(table, session.Memo(), *run, n, last, pattern,
                           mode == SearchMode::Model) == record::RecordVerdict::Examine) {
      ShowLatest(screen, unshown);  // the examination may wait for a key before it shows n
      key = CheckRecordForMatch(session, n, pattern, mode);
      // It may have waited for the user: what follows is read afresh.
      if (run != nullptr) record::ForgetRun(*run);
    } else {
      key = PassRecord(screen, *run, n, unshown);
    }
    if (key == console::Key::Esc) return;
  }
  ShowLatest(screen, unshown);
  screen.Write(Finished);
  static_cast<void>(ui::WaitPressedKey(screen));  // any key ends the find
}

}  // namespace functions
