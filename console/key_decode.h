// Terminal input as keys (console/keys.h). The terminal library hands over two kinds of input
// units: characters (Unicode, after the locale's decoding) and key codes for the sequences
// it recognised from terminfo. Sequences it did not recognise arrive as their characters,
// ESC first; DecodeInput recognises the xterm, VT220, rxvt and Linux console forms among
// them. Decoding is a pure function of the units and a KeyDecoder, so tests need no
// terminal.
//
// Both 0x7F and ^H are Backspace:
// terminals differ in which one their Backspace key sends, and terminfo's word on it is
// often wrong (vt100 says ^H where today's terminals send 0x7F), so neither is taken for
// Ctrl-Backspace.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "console/keys.h"

namespace console {

enum class InputKind : uint8_t { Char, Code };

struct TermInput {
  InputKind kind;  // Char: value is a Unicode character; Code: a terminal-library key code
  uint32_t value;
};

struct KeyBinding {
  int32_t code;  // terminal-library key code
  Key key;       // the key it stands for
};

constexpr int MaxKeyBindings = 192;

struct KeyDecoder {
  std::array<KeyBinding, MaxKeyBindings> bindings;  // key codes, searched in order
  int bindingCount;                                 // bindings in use
};

// A terminfo extended key name (kLFT5 ...) and the key it stands for.
struct NamedKey {
  const char* name;
  Key key;
};
constexpr int NamedKeyCount = 62;
// Shift (2), Alt (3), Shift-Alt (4), Ctrl (5), Ctrl-Shift (6) and Ctrl-Alt (7) forms of the
// arrows, Home, End, PgUp, PgDn, Ins and Del, and the shifted Up and Down (kUP, kDN).
extern const std::array<NamedKey, NamedKeyCount> ExtendedKeyNames;

// Empties d and binds the terminal library's fixed key codes (arrows, Home ... Del, F1 to
// F12 and the shifted, Ctrl and Alt function keys F13 to F60, Shift-Tab, Backspace, keypad
// Enter).
void KeyDecoderInit(KeyDecoder& d);
// Adds one binding (the codes that the library gave the extended names). False, nothing
// changed, when the table is full or code is not positive.
bool KeyDecoderBind(KeyDecoder& d, int code, Key key);

enum class DecodeStatus : uint8_t {
  Key,       // key is the keystroke
  NeedMore,  // the units begin a sequence; wait briefly for more, then decode with final
  Refused,   // a character CP437 does not have: ring the bell, deliver nothing
  Ignored,   // a sequence or code with no PC key: deliver nothing
};

struct DecodeResult {
  DecodeStatus status;
  Key key;   // the keystroke when status is Key
  int used;  // units taken from the front of the input (at least 1 unless NeedMore)
};

// Decodes the front of input (not empty). final: no more units will come for this
// keystroke (the escape delay ran out), so an incomplete sequence is decided now: a lone
// ESC is Esc, an incomplete CSI or SS3 sequence is Ignored. ESC and a character with an
// Alt key (a letter, a digit, - = [ ] ; ' ` \ , . /) is that Alt key; an ESC followed by
// any other character, ESC, a control character or a key code is Esc alone (used 1), the
// rest being the next keystroke.
DecodeResult DecodeInput(const KeyDecoder& d, std::span<const TermInput> input, bool final);

}  // namespace console
