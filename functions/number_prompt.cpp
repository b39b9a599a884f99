#include "functions/number_prompt.h"

#include <algorithm>

#include "console/screen.h"
#include "record/record_number.h"
#include "ui/line_field.h"
#include "ui/messages.h"

namespace functions {

namespace {

constexpr uint8_t FewestDigits = 3;
constexpr uint8_t MostDigits = 10;  // of the highest record number

// As many digits as the highest record number has: a field of 3 would take "1234" as 123.
uint8_t FieldWidth(storage::RecordNo count) {
  uint8_t digits = 1;
  for (storage::RecordNo rest = count / 10; rest != 0; rest /= 10) ++digits;
  return std::clamp(digits, FewestDigits, MostDigits);
}

}  // namespace

RecordChoice AskRecordNumber(console::Screen& screen, std::string_view prompt, int promptRow,
                             console::ShortText& number, storage::RecordNo count) {
  screen.GotoXY(1, promptRow + 1);
  // The range message of an earlier round goes.
  for (std::size_t i = 0; i < ui::OutOfRange.size(); ++i) screen.WriteChar(' ');
  screen.GotoXY(1, promptRow);
  screen.Write(prompt);
  if (ui::LineField(screen, number, FieldWidth(count)) == ui::FieldEnd::Aborted ||
      number.len == 0) {
    return {NumberAnswer::GaveUp};
  }
  // Whole numbers only: 2.5 or 1e0 never name a record.
  if (const std::optional<storage::RecordNo> n = record::AcceptRecordNumber(number, count)) {
    return {NumberAnswer::Accepted, *n};
  }
  screen.Write(ui::OutOfRange);
  screen.Delay(RangePause);
  return {NumberAnswer::Refused};
}

std::optional<storage::RecordNo> ChooseRecordNumber(console::Screen& screen,
                                                    std::string_view prompt, int promptRow,
                                                    console::ShortText& number,
                                                    storage::RecordNo count) {
  for (;;) {
    const RecordChoice choice = AskRecordNumber(screen, prompt, promptRow, number, count);
    if (choice.answer == NumberAnswer::Accepted) return choice.number;
    if (choice.answer == NumberAnswer::GaveUp) return std::nullopt;
  }
}

}  // namespace functions
