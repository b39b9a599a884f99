// One keystroke as one value, from the terminal's decoder to every screen that reads it.
//
// A character key is its code page 437 character (0..255): the control characters are
// the Ctrl-letters, Esc, Enter (Ctrl-M), Tab (Ctrl-I) and Backspace (Ctrl-H) among them,
// since a terminal sends those keys as those bytes; 0 is Ctrl-Break (Ctrl-@, Ctrl-Space).
// Every other key the decoder knows has a named value of its own from FirstSpecialKey on,
// so no two keys share a value and a special key is never taken for a character.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace console {

enum class Key : uint16_t {
  CtrlBreak = 0,
  CtrlA,
  CtrlB,
  CtrlC,
  CtrlD,
  CtrlE,
  CtrlF,
  CtrlG,
  CtrlH,
  CtrlI,
  CtrlJ,
  CtrlK,
  CtrlL,
  CtrlM,
  CtrlN,
  CtrlO,
  CtrlP,
  CtrlQ,
  CtrlR,
  CtrlS,
  CtrlT,
  CtrlU,
  CtrlV,
  CtrlW,
  CtrlX,
  CtrlY,
  CtrlZ,
  Esc = 27,
  Backspace = CtrlH,
  Tab = CtrlI,
  Enter = CtrlM,
  CtrlBackspace = 127,

  // The special keys, in blocks the decoder computes with: F1..F12 and their Shift, Ctrl
  // and Alt forms; the ten keys of the cursor block and their Ctrl and Alt forms (their
  // Shift forms are the plain keys); the rest.
  F1 = 0x100,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  ShiftF1,
  ShiftF2,
  ShiftF3,
  ShiftF4,
  ShiftF5,
  ShiftF6,
  ShiftF7,
  ShiftF8,
  ShiftF9,
  ShiftF10,
  ShiftF11,
  ShiftF12,
  CtrlF1,
  CtrlF2,
  CtrlF3,
  CtrlF4,
  CtrlF5,
  CtrlF6,
  CtrlF7,
  CtrlF8,
  CtrlF9,
  CtrlF10,
  CtrlF11,
  CtrlF12,
  AltF1,
  AltF2,
  AltF3,
  AltF4,
  AltF5,
  AltF6,
  AltF7,
  AltF8,
  AltF9,
  AltF10,
  AltF11,
  AltF12,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  CtrlUp,
  CtrlDown,
  CtrlLeft,
  CtrlRight,
  CtrlHome,
  CtrlEnd,
  CtrlPgUp,
  CtrlPgDn,
  CtrlIns,
  CtrlDel,
  AltUp,
  AltDown,
  AltLeft,
  AltRight,
  AltHome,
  AltEnd,
  AltPgUp,
  AltPgDn,
  AltIns,
  AltDel,
  ShiftTab,
  AltBackspace,
  AltA,
  AltB,
  AltC,
  AltD,
  AltE,
  AltF,
  AltG,
  AltH,
  AltI,
  AltJ,
  AltK,
  AltL,
  AltM,
  AltN,
  AltO,
  AltP,
  AltQ,
  AltR,
  AltS,
  AltT,
  AltU,
  AltV,
  AltW,
  AltX,
  AltY,
  AltZ,
  Alt0,
  Alt1,
  Alt2,
  Alt3,
  Alt4,
  Alt5,
  Alt6,
  Alt7,
  Alt8,
  Alt9,
  AltMinus,
  AltEquals,
  AltLeftBracket,
  AltRightBracket,
  AltSemicolon,
  AltQuote,
  AltBackquote,
  AltBackslash,
  AltComma,
  AltPeriod,
  AltSlash,
};

constexpr Key FirstSpecialKey = Key::F1;
constexpr Key LastSpecialKey = Key::AltSlash;
// The size of each block of the special keys.
constexpr int FunctionKeyCount = 12;
constexpr int CursorKeyCount = 10;

constexpr uint16_t KeyValue(Key key) { return static_cast<uint16_t>(key); }
constexpr bool IsSpecial(Key key) { return KeyValue(key) >= KeyValue(FirstSpecialKey); }
// The key of a character.
constexpr Key CharKey(uint8_t ch) { return static_cast<Key>(ch); }
// The character a key types; 0 for a special key (and for Ctrl-Break), which types none.
constexpr uint8_t KeyChar(Key key) {
  return IsSpecial(key) ? 0 : static_cast<uint8_t>(KeyValue(key));
}
// The key `offset` places after `first` in its block.
constexpr Key KeyAfter(Key first, int offset) { return static_cast<Key>(KeyValue(first) + offset); }

// The blocks are what the decoder and KeyName compute with.
static_assert(KeyAfter(Key::F1, FunctionKeyCount) == Key::ShiftF1);
static_assert(KeyAfter(Key::ShiftF1, FunctionKeyCount) == Key::CtrlF1);
static_assert(KeyAfter(Key::CtrlF1, FunctionKeyCount) == Key::AltF1);
static_assert(KeyAfter(Key::AltF1, FunctionKeyCount) == Key::Up);
static_assert(KeyAfter(Key::Up, CursorKeyCount) == Key::CtrlUp);
static_assert(KeyAfter(Key::CtrlUp, CursorKeyCount) == Key::AltUp);
static_assert(KeyAfter(Key::AltUp, CursorKeyCount) == Key::ShiftTab);
static_assert(KeyAfter(Key::AltA, 26) == Key::Alt0 && KeyAfter(Key::Alt0, 10) == Key::AltMinus);

// The characters of AltMinus ... AltSlash, in their order.
constexpr std::string_view AltPunctuation = "-=[];'`\\,./";

// The Alt key of a letter (either case) or a digit.
constexpr Key AltKey(char c) {
  if (c >= 'a' && c <= 'z') return KeyAfter(Key::AltA, c - 'a');
  if (c >= 'A' && c <= 'Z') return KeyAfter(Key::AltA, c - 'A');
  return KeyAfter(Key::Alt0, c - '0');
}

// Where code that waits for keys takes them from: a test plays keys or other work
// between them.
using KeySource = Key (*)();

// The name of a key as a user reads it ("Ctrl-Left", "Alt-R", "Shift-F5", "Esc", "a",
// "0xE1" for a character beyond ASCII), for the key echo and the tests' messages.
std::string KeyName(Key key);
// The key a name of KeyName stands for; false for a name KeyName never gives.
bool KeyOfName(std::string_view name, Key& key);

}  // namespace console
