// The two editions of the program, qrk and qrkfind, differ only in these values: the
// title, the menu, the keys it takes, the footer of the function screens, and whether it
// may write the data files.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

#include "console/keys.h"

// What a menu key does.
enum class MenuAction : uint8_t { None, Find, Enter, Edit, Remove, Print, Exit };

struct MenuLine {
  std::string_view text;  // written at MenuLineColumn
  uint8_t row;
};

struct KeyLabel {
  std::string_view text;  // written at KeyLabelColumn in the highlight attribute
  uint8_t row;
};

constexpr int MaxMenuLines = 6;

struct Edition {
  std::string_view title;  // on row 1 in the highlight attribute
  uint8_t titleColumn;
  std::array<MenuLine, MaxMenuLines> menuLines;
  uint8_t menuLineCount;  // lines in use, from the first
  std::array<KeyLabel, MaxMenuLines> keyLabels;
  uint8_t keyLabelCount;
  // The accepted menu keys by what they do (compared as received, so both letter cases
  // are listed); a key in none of them is refused.
  std::string_view findKeys;
  std::string_view enterKeys;
  std::string_view editKeys;
  std::string_view removeKeys;
  std::string_view printKeys;
  std::string_view exitKeys;
  std::string_view footer;  // column 1 of row 25 of every function screen
  // It only reads: the data files are opened for reading and its locks are shared, so it
  // works on files the user may only read.
  bool readOnly;
};

// The menu's place on the screen (its rows are the edition's).
constexpr int MenuLineColumn = 25;
constexpr int KeyLabelColumn = 26;
constexpr int MenuPromptRow = 5;
constexpr int MenuCursorColumn = 43;

// What both editions offer.
constexpr std::string_view FindLine = "( 1 ) to FIND it";
constexpr std::string_view ExitLine = "(ESC) to EXIT the program";
constexpr std::string_view FindLabel = " 1 ";
constexpr std::string_view ExitLabel = "ESC";
constexpr std::string_view FindKeys = "1Ff";
constexpr std::string_view ExitKeys = "\x1bXx";

// The menu tables: a row per entry, as the screen shows them.
// clang-format off
constexpr Edition QrkEdition{
    .title = " Q.R.K. ( Quick Reference Keeper ) ver 1.32a ",
    .titleColumn = 16,
    .menuLines = {{{FindLine,             7},
                   {"( 2 ) to ENTER it",  9},
                   {"( 3 ) to EDIT it",   11},
                   {"( 4 ) to REMOVE it", 13},
                   {"( 5 ) to PRINT it",  15},
                   {ExitLine,             17}}},
    .menuLineCount = 6,
    .keyLabels = {{{FindLabel, 7}, {" 2 ", 9}, {" 3 ", 11}, {" 4 ", 13}, {" 5 ", 15}, {ExitLabel, 17}}},
    .keyLabelCount = 6,
    .findKeys = FindKeys,
    .enterKeys = "2Ee",
    .editKeys = "3Dd",
    .removeKeys = "4Rr",
    .printKeys = "5Pp",
    .exitKeys = ExitKeys,
    .footer = " To exit press the <ESC> key...",
    .readOnly = false,
};

constexpr Edition QrkFindEdition{
    .title = " Q.R.K. ( Quick Reference Keeper ) Find ver 1.32b ",
    .titleColumn = 12,
    .menuLines = {{{FindLine, 7},
                   {ExitLine, 9}}},
    .menuLineCount = 2,
    .keyLabels = {{{FindLabel, 7}, {ExitLabel, 9}}},
    .keyLabelCount = 2,
    .findKeys = FindKeys,
    .enterKeys = "",
    .editKeys = "",
    .removeKeys = "",
    .printKeys = "",
    .exitKeys = ExitKeys,
    .footer = " To exit at any time, press the <ESC> key...",
    .readOnly = true,
};
// clang-format on

// What key does in edition; MenuAction::None for a refused key.
MenuAction MenuActionOf(const Edition& edition, Key key);
