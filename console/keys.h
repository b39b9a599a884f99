// PC key words as the keyboard delivers them: character code in the low byte, scan code
// in the high byte; an extended key has 0 in the low byte.
#pragma once
#include <cstdint>

constexpr uint16_t KeyWord(uint8_t ch, uint8_t scan) {
  return static_cast<uint16_t>(scan << 8 | ch);
}
constexpr uint16_t ExtendedKey(uint8_t scan) { return KeyWord(0, scan); }
constexpr uint8_t KeyChar(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }
constexpr uint8_t KeyScan(uint16_t word) { return static_cast<uint8_t>(word >> 8); }

// Ordinary keys that carry their own scan code.
constexpr uint16_t KeyEsc = KeyWord(27, 1);
constexpr uint16_t KeyBackspace = KeyWord(8, 14);
constexpr uint16_t KeyTab = KeyWord(9, 15);
constexpr uint16_t KeyEnter = KeyWord(13, 28);
constexpr uint16_t KeyCtrlBreak = 0;  // Ctrl-Break, Ctrl-@ and Ctrl-Space

// Scan codes of the extended keys.
constexpr uint8_t ScanF1 = 59;  // F1..F10 are 59..68
constexpr uint8_t ScanF11 = 133;
constexpr uint8_t ScanF12 = 134;
constexpr uint8_t ScanHome = 71;
constexpr uint8_t ScanUp = 72;
constexpr uint8_t ScanPgUp = 73;
constexpr uint8_t ScanLeft = 75;
constexpr uint8_t ScanRight = 77;
constexpr uint8_t ScanEnd = 79;
constexpr uint8_t ScanDown = 80;
constexpr uint8_t ScanPgDn = 81;
constexpr uint8_t ScanIns = 82;
constexpr uint8_t ScanDel = 83;
constexpr uint8_t ScanCtrlLeft = 115;
constexpr uint8_t ScanCtrlRight = 116;
constexpr uint8_t ScanCtrlEnd = 117;
constexpr uint8_t ScanCtrlPgDn = 118;
constexpr uint8_t ScanCtrlHome = 119;
constexpr uint8_t ScanCtrlPgUp = 132;
constexpr uint8_t ScanShiftTab = 15;

constexpr uint16_t KeyF1 = ExtendedKey(ScanF1);
constexpr uint16_t KeyHome = ExtendedKey(ScanHome);
constexpr uint16_t KeyUp = ExtendedKey(ScanUp);
constexpr uint16_t KeyPgUp = ExtendedKey(ScanPgUp);
constexpr uint16_t KeyLeft = ExtendedKey(ScanLeft);
constexpr uint16_t KeyRight = ExtendedKey(ScanRight);
constexpr uint16_t KeyEnd = ExtendedKey(ScanEnd);
constexpr uint16_t KeyDown = ExtendedKey(ScanDown);
constexpr uint16_t KeyPgDn = ExtendedKey(ScanPgDn);
constexpr uint16_t KeyIns = ExtendedKey(ScanIns);
constexpr uint16_t KeyDel = ExtendedKey(ScanDel);
constexpr uint16_t KeyCtrlLeft = ExtendedKey(ScanCtrlLeft);
constexpr uint16_t KeyCtrlRight = ExtendedKey(ScanCtrlRight);
constexpr uint16_t KeyCtrlEnd = ExtendedKey(ScanCtrlEnd);
constexpr uint16_t KeyCtrlPgDn = ExtendedKey(ScanCtrlPgDn);
constexpr uint16_t KeyCtrlHome = ExtendedKey(ScanCtrlHome);
constexpr uint16_t KeyCtrlPgUp = ExtendedKey(ScanCtrlPgUp);
constexpr uint16_t KeyShiftTab = ExtendedKey(ScanShiftTab);

// Alt-letters: Q..P 16..25, A..L 30..38, Z..M 44..50; Alt-1..Alt-0 120..129.
constexpr uint8_t AltScan(char letter) {
  constexpr char row1[] = "QWERTYUIOP";
  constexpr char row2[] = "ASDFGHJKL";
  constexpr char row3[] = "ZXCVBNM";
  char up = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter;
  for (int i = 0; row1[i]; ++i)
    if (row1[i] == up) return static_cast<uint8_t>(16 + i);
  for (int i = 0; row2[i]; ++i)
    if (row2[i] == up) return static_cast<uint8_t>(30 + i);
  for (int i = 0; row3[i]; ++i)
    if (row3[i] == up) return static_cast<uint8_t>(44 + i);
  if (up >= '1' && up <= '9') return static_cast<uint8_t>(120 + (up - '1'));
  if (up == '0') return 129;
  return 0;
}
constexpr uint16_t AltKey(char letter) { return ExtendedKey(AltScan(letter)); }

// A source of whole keystrokes, as KitReadKeyWord gives them; code that waits for keys
// takes one, so that a test can play keys or other work between them.
using KeySource = uint16_t (*)();

// A key by name, for tables and switches on keys. An ordinary key is known by its
// character alone: a terminal sends Tab and Ctrl-I as the same byte, and which scan code
// comes with it depends on the source. An extended key is its key word (0 and the scan).
enum class Key : uint16_t {
  CtrlBreak = KeyCtrlBreak,
  CtrlA = 1,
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
  F1 = KeyF1,
  Home = KeyHome,
  Up = KeyUp,
  PgUp = KeyPgUp,
  Left = KeyLeft,
  Right = KeyRight,
  End = KeyEnd,
  Down = KeyDown,
  PgDn = KeyPgDn,
  Ins = KeyIns,
  Del = KeyDel,
  CtrlLeft = KeyCtrlLeft,
  CtrlRight = KeyCtrlRight,
  CtrlEnd = KeyCtrlEnd,
  CtrlPgDn = KeyCtrlPgDn,
  CtrlHome = KeyCtrlHome,
  CtrlPgUp = KeyCtrlPgUp,
  AltR = AltKey('R'),
};

constexpr Key KeyOf(uint16_t word) {
  return static_cast<Key>(KeyChar(word) != 0 ? KeyChar(word) : word);
}
// The key of an ordinary character.
constexpr Key CharKey(uint8_t ch) { return static_cast<Key>(ch); }
