// The names of the keys (console/keys.h).
#include "console/keys.h"

#include <array>
#include <cstdio>

namespace console {

namespace {

// Indexed by a key's offset within its cursor block, so the order must stay that of Up ... Del in
// Key.
constexpr std::array<std::string_view, CursorKeyCount> CursorKeyNames = {
    "Up", "Down", "Left", "Right", "Home", "End", "PgUp", "PgDn", "Ins", "Del"};

std::string Numbered(std::string_view prefix, int n) {
  return std::string(prefix) + std::to_string(n);
}

// The name of a special key, by its block.
std::string SpecialName(Key key) {
  // The offset from F1 picks the block by rising upper bounds. Shift-F5 has offset 16: not below
  // 12 but below 24, so its number is 16 - 12 + 1 = 5.
  const int n = KeyValue(key) - KeyValue(Key::F1);
  constexpr int f = FunctionKeyCount;
  if (n < f) return Numbered("F", n + 1);
  if (n < 2 * f) return Numbered("Shift-F", n - f + 1);
  if (n < 3 * f) return Numbered("Ctrl-F", n - 2 * f + 1);
  if (n < 4 * f) return Numbered("Alt-F", n - 3 * f + 1);
  // Ctrl-Left has n = 60, so c = 12, and 12 - 10 = 2 is "Left".
  const int c = n - 4 * f;
  if (c < CursorKeyCount) return std::string(CursorKeyNames[static_cast<size_t>(c)]);
  if (c < 2 * CursorKeyCount) {
    return "Ctrl-" + std::string(CursorKeyNames[static_cast<size_t>(c - CursorKeyCount)]);
  }
  if (c < 3 * CursorKeyCount) {
    return "Alt-" + std::string(CursorKeyNames[static_cast<size_t>(c - 2 * CursorKeyCount)]);
  }
  if (key == Key::ShiftTab) return "Shift-Tab";
  if (key == Key::AltBackspace) return "Alt-Backspace";
  // An upper bound is enough here, since the lower values have returned above; the order of these
  // tests matters.
  if (key <= Key::AltZ)
    return std::string("Alt-") + static_cast<char>('A' + (KeyValue(key) - KeyValue(Key::AltA)));
  if (key <= Key::Alt9)
    return std::string("Alt-") + static_cast<char>('0' + (KeyValue(key) - KeyValue(Key::Alt0)));
  // The rest index AltPunctuation, so key must not lie beyond LastSpecialKey.
  return std::string("Alt-") +
         AltPunctuation[static_cast<size_t>(KeyValue(key) - KeyValue(Key::AltMinus))];
}

}  // namespace

std::string KeyName(Key key) {
  if (IsSpecial(key)) return SpecialName(key);
  const uint8_t ch = KeyChar(key);
  // These names come before the general Ctrl rule, which would call Enter "Ctrl-M".
  switch (key) {
    case Key::CtrlBreak: return "Ctrl-Break";
    case Key::Esc: return "Esc";
    case Key::Enter: return "Enter";
    case Key::Tab: return "Tab";
    case Key::Backspace: return "Backspace";
    case Key::CtrlBackspace: return "Ctrl-Backspace";
    default: break;
  }
  // 1 gives 'A' and 28 gives '\'.
  if (ch < 32) return std::string("Ctrl-") + static_cast<char>('@' + ch);
  if (ch == ' ') return "Space";
  if (ch < 127) return std::string(1, static_cast<char>(ch));
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", ch);
  return hex;
}

// Compares with what KeyName returns, so the two cannot disagree: "Backspace" is found, "Ctrl-H"
// is not. The match is case-sensitive, and key is left alone on failure.
bool KeyOfName(std::string_view name, Key& key) {
  for (int v = 0; v <= KeyValue(LastSpecialKey); ++v) {
    if (v == 256) v = KeyValue(FirstSpecialKey);
    if (KeyName(static_cast<Key>(v)) == name) {
      key = static_cast<Key>(v);
      return true;
    }
  }
  return false;
}

}  // namespace console
