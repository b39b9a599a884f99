// The two editions of the program, qrk and qrkfind, differ only in these values; the
// shared shell (title, menu) and the find function read them from ActiveEdition.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "ui/app_state.h"

// What a menu key does.
enum class MenuAction : uint8_t { None, Find, Enter, Edit, Remove, Print, Exit };

struct MenuLine {
  std::string_view text;  // written at column 25
  uint8_t row;
};

struct KeyLabel {
  std::string_view text;  // written at column 26 in HighlightAttr
  uint8_t row;
};

struct Edition {
  std::string_view title;        // row 1, HighlightAttr
  uint8_t titleColumn;
  std::array<MenuLine, 6> menuLines;
  uint8_t menuLineCount;         // lines in use, from the first
  std::array<KeyLabel, 6> keyLabels;
  uint8_t keyLabelCount;
  // The accepted menu keys by what they do (compared as received, so both letter cases
  // are listed); a key in none of them is refused.
  std::string_view findKeys;
  std::string_view enterKeys;
  std::string_view editKeys;
  std::string_view removeKeys;
  std::string_view printKeys;
  std::string_view exitKeys;
  std::string_view findFooter;   // column 1 of row 25 of the find screen
};

constexpr int MenuLineColumn = 25;
constexpr int KeyLabelColumn = 26;
constexpr int MenuPromptRow = 5;
constexpr int MenuCursorColumn = 43;

constexpr Edition QrkEdition{
    " Q.R.K. ( Quick Reference Keeper ) ver 1.32a ",
    16,
    {{{"( 1 ) to FIND it", 7},
      {"( 2 ) to ENTER it", 9},
      {"( 3 ) to EDIT it", 11},
      {"( 4 ) to REMOVE it", 13},
      {"( 5 ) to PRINT it", 15},
      {"(ESC) to EXIT the program", 17}}},
    6,
    {{{" 1 ", 7}, {" 2 ", 9}, {" 3 ", 11}, {" 4 ", 13}, {" 5 ", 15}, {"ESC", 17}}},
    6,
    "1Ff",
    "2Ee",
    "3Dd",
    "4Rr",
    "5Pp",
    "\x1bXx",
    " To exit press the <ESC> key...",
};

constexpr Edition QrkFindEdition{
    " Q.R.K. ( Quick Reference Keeper ) Find ver 1.32b ",
    12,
    {{{"( 1 ) to FIND it", 7}, {"(ESC) to EXIT the program", 9}}},
    2,
    {{{" 1 ", 7}, {"ESC", 9}}},
    2,
    "1Ff",
    "",
    "",
    "",
    "",
    "\x1bXx",
    " To exit at any time, press the <ESC> key...",
};

// The edition of this process; StartUp sets it. QrkEdition until then.
extern const Edition* ActiveEdition;

// What key does in edition; MenuAction::None for a refused key.
MenuAction MenuActionOf(const Edition& edition, KeyCode key);
