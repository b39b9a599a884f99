// Typed record numbers (edit, remove, print): a decimal real as the user typed it.
#pragma once
#include <cstdint>

#include "console/short_text.h"
#include "storage/engine_status.h"

// Converts text as a decimal real: leading blanks are skipped, then an optional sign,
// digits, an optional fraction ('.' and digits) and an optional exponent ('E' or 'e',
// an optional sign, digits). Anything else, a trailing blank or an empty text included,
// gives value 0 and false.
bool ConvertRecordNumber(const ShortText& text, double& value);

// 1 <= value <= count, compared as reals.
bool RecordNumberInRange(double value, int32_t count);

// The rule of every typed record number: the text converts, is written as a whole number
// (no fraction and no exponent, so 2.5, 2.0 and 1e0 are refused) and names a record
// 1..count. n := the number when it is accepted; unchanged otherwise.
bool AcceptRecordNumber(const ShortText& text, int32_t count, RecordNumber& n);
