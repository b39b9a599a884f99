// The find function (FindFunction, functions/user_functions.h) and the pieces it is made
// of: the per-record examination, the byte-for-byte substring search, and the search
// modes. Both programs run it; qrkfind shows its own footer (the edition's findFooter).
#pragma once
#include <cstdint>
#include <string_view>

#include "console/short_text.h"
#include "ui/app_state.h"

// FindSubstring's answer when the pattern is not in the buffer.
constexpr uint16_t NotFound = 0xFFFF;

// Longest search texts that can be typed.
constexpr uint8_t ModelSearchMaximum = 53;
constexpr uint8_t DescriptionSearchMaximum = 43;

// The 0-based offset of the first occurrence of pattern in buffer, comparing byte for
// byte (letter case counts, nothing is translated). NotFound when there is none, for an
// empty pattern and for a pattern longer than the buffer. The buffer is shorter than
// 0xFFFF bytes.
uint16_t FindSubstring(std::string_view buffer, std::string_view pattern);

// 'M' or 'm': the model is searched; any other accepted mode ('D', 'd') searches the
// first memo line.
inline bool IsModelSearch(KeyCode mode) { return mode == 'M' || mode == 'm'; }

// Test switch: when cleared, the walk examines every record through CheckRecordForMatch
// instead of reading ahead, so that a test can compare the two walks. Set at start.
extern bool FindReadAhead;

// Examines the current record (CurrentRecord.Number) and shows it when it matches.
// A key waiting first: it is read with the press-a-key read into PauseKey and the record
// is not examined. Otherwise the record is read afresh (ReadCurrentRecord, which shows its
// number at column 76 of row 1); a record that cannot be read (its panel was shown), a
// record marked deleted and one whose deletion flag is neither ' ' nor '*' are skipped,
// since the texts would still hold the record read before. A model search tests
// ModelText (72 characters) and reads the memo only for a match; a description search
// reads the memo and tests its first line. A memo that cannot be read (panel shown) skips
// the record. A hit is written at the cursor: " Rec #" and the number in HighlightAttr,
// the model, the whole memo with its page breaks, then "press a key to look for
// more..."; the keys read there go to PauseKey (the last one counts).
void CheckRecordForMatch(const ShortText& search, KeyCode mode);
