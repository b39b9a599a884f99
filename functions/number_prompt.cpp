#include "functions/number_prompt.h"

#include "console/screen_kit.h"
#include "record/current_record.h"
#include "record/record_number.h"
#include "ui/app_state.h"
#include "ui/line_field.h"

namespace {

constexpr std::string_view EraseRangeMessage = "                           ";  // 27 blanks
constexpr std::string_view OutOfRange = "Record Number out of range.";
constexpr int RangePause = 700;
constexpr uint8_t NumberMaximum = 3;

}  // namespace

NumberAnswer AskRecordNumber(std::string_view prompt, int promptRow, ShortText& number) {
  KitGotoXY(1, promptRow + 1);
  KitWrite(EraseRangeMessage);
  KitGotoXY(1, promptRow);
  KitWrite(prompt);
  LineField(number, NumberMaximum);
  if (InputAborted || number.len == 0) return NumberAnswer::GaveUp;
  // Whole numbers only: 2.5 or 1e0 never name a record.
  if (const std::optional<storage::RecordNo> n = AcceptRecordNumber(number, Table->Count())) {
    CurrentRecord.Number = *n;
    return NumberAnswer::Accepted;
  }
  KitWrite(OutOfRange);
  KitDelay(RangePause);
  return NumberAnswer::Refused;
}
