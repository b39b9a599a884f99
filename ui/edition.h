// The two editions of the program, qrk and qrkfind, differ in these values (the title,
// the footer of the function screens, and whether it may write the data files) and in
// their menus (app/menu.h).
#pragma once
#include <cstdint>
#include <string_view>

namespace ui {

struct Edition {
  std::string_view title;  // on row 1 in the highlight attribute
  uint8_t titleColumn;
  std::string_view footer;  // column 1 of row 25 of every function screen
  // It only reads: the data files are opened for reading and its locks are shared, so it
  // works on files the user may only read.
  bool readOnly;
};

constexpr Edition QrkEdition{
    .title = " Q.R.K. ( Quick Reference Keeper ) ver 1.32a ",
    .titleColumn = 16,
    .footer = " To exit press the <ESC> key...",
    .readOnly = false,
};

constexpr Edition QrkFindEdition{
    .title = " Q.R.K. ( Quick Reference Keeper ) Find ver 1.32b ",
    .titleColumn = 12,
    .footer = " To exit at any time, press the <ESC> key...",
    .readOnly = true,
};

}  // namespace ui
