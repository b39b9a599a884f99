// The key codes the screens tell apart: an ordinary key is its character code, an
// extended key its scan code + 128 (modulo 256), so that one byte names every key a
// prompt or a field looks at.
#pragma once
#include <cstdint>
#include <string_view>

#include "console/keys.h"

using KeyCode = uint8_t;

// The code of an extended key (console/keys.h has the scan codes).
constexpr KeyCode ExtendedCode(uint8_t scan) { return static_cast<KeyCode>(scan + 128); }

constexpr KeyCode KeyCodeBackspace = KeyChar(KeyBackspace);
constexpr KeyCode KeyCodeEnter = KeyChar(KeyEnter);
constexpr KeyCode KeyCodeEsc = KeyChar(KeyEsc);
constexpr KeyCode KeyCodeLeft = ExtendedCode(ScanLeft);
constexpr KeyCode KeyCodeRight = ExtendedCode(ScanRight);
constexpr KeyCode KeyCodeIns = ExtendedCode(ScanIns);
constexpr KeyCode KeyCodeDel = ExtendedCode(ScanDel);

// Is key one of the characters of keys? The prompts list the keys they take, both letter
// cases where both count; the code 0 is never one of them.
constexpr bool IsOneOf(KeyCode key, std::string_view keys) {
  return key != 0 && keys.find(static_cast<char>(key)) != std::string_view::npos;
}

// The answers of a yes-or-no question: ESC, N and Y in both cases.
constexpr std::string_view YesNoKeys = "\x1bNYny";
constexpr bool IsYes(KeyCode key) { return key == 'Y' || key == 'y'; }
