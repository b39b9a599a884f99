// Key decoding. A keystroke is one unit (a character or a key code) or an escape sequence
// of several characters. Escape sequences:
//   ESC                      Esc (when nothing follows within the escape delay)
//   ESC x                    Alt-x for letters, digits and the keys that have an Alt scan;
//                            Esc followed by x for any other x
//   ESC [ params final       CSI: final ~ with the key number first (VT220: 2 Ins, 5 PgUp,
//                            11..24 F1..F12), or a letter (A Up ... H Home, P..S F1..F4,
//                            Z Shift-Tab); the second parameter is xterm's modifier
//                            1 + (Shift 1 | Alt 2 | Ctrl 4); rxvt ends with ^ for Ctrl
//   ESC [ [ A..E             F1..F5 of the Linux console
//   ESC O [mod] final        SS3: arrows, Home, End, F1..F4, the application keypad;
//                            rxvt's a..d are Ctrl-arrows
// A modified key takes its PC scan code for Ctrl, else for Alt, else the plain one (the
// PC has Shift scans only for the function keys).
#include "console/key_decode.h"

#include <curses.h>

#include "console/keys.h"
#include "text/cp437.h"

namespace {

constexpr uint32_t Esc = 27;

// The keys that come in modified forms, with their PC scan codes.
enum KeyId : uint8_t { KUp, KDown, KLeft, KRight, KHome, KEnd, KPgUp, KPgDn, KIns, KDel, KF1 };
constexpr int ModKeyCount = KF1 + 12;

struct ModScans {
  uint8_t plain, shift, ctrl, alt;
};

constexpr std::array<ModScans, ModKeyCount> Scans = {{
    {72, 72, 141, 152},  // Up
    {80, 80, 145, 160},  // Down
    {75, 75, 115, 155},  // Left
    {77, 77, 116, 157},  // Right
    {71, 71, 119, 151},  // Home
    {79, 79, 117, 159},  // End
    {73, 73, 132, 153},  // PgUp
    {81, 81, 118, 161},  // PgDn
    {82, 82, 146, 162},  // Ins
    {83, 83, 147, 163},  // Del
    {59, 84, 94, 104},    {60, 85, 95, 105},  {61, 86, 96, 106},  {62, 87, 97, 107},
    {63, 88, 98, 108},    {64, 89, 99, 109},  {65, 90, 100, 110}, {66, 91, 101, 111},
    {67, 92, 102, 112},   {68, 93, 103, 113},  // F1..F10
    {133, 135, 137, 139},                      // F11
    {134, 136, 138, 140},                      // F12
}};

// xterm's modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8).
constexpr int ModShift = 1, ModAlt = 2, ModCtrl = 4;

constexpr uint16_t ModifiedKey(int key, int modParam) {
  const ModScans& s = Scans[static_cast<size_t>(key)];
  int bits = modParam > 1 ? modParam - 1 : 0;
  uint8_t scan = s.plain;
  if (bits & ModCtrl) {
    scan = s.ctrl;
  } else if (bits & (ModAlt | 8)) {
    scan = s.alt;
  } else if (bits & ModShift) {
    scan = s.shift;
  }
  return ExtendedKey(scan);
}

#define QRK_MODIFIED_NAMES(base, key)                                                   \
  NamedKey{base "2", ModifiedKey(key, 2)}, NamedKey{base "3", ModifiedKey(key, 3)},     \
      NamedKey{base "4", ModifiedKey(key, 4)}, NamedKey{base "5", ModifiedKey(key, 5)}, \
      NamedKey{base "6", ModifiedKey(key, 6)}, NamedKey {                               \
    base "7", ModifiedKey(key, 7)                                                       \
  }

struct FixedCode {
  int code;
  uint16_t word;
};

constexpr std::array<FixedCode, 27> FixedCodes = {{
    {KEY_UP, KeyUp},
    {KEY_DOWN, KeyDown},
    {KEY_LEFT, KeyLeft},
    {KEY_RIGHT, KeyRight},
    {KEY_HOME, KeyHome},
    {KEY_END, KeyEnd},
    {KEY_PPAGE, KeyPgUp},
    {KEY_NPAGE, KeyPgDn},
    {KEY_IC, KeyIns},
    {KEY_DC, KeyDel},
    {KEY_BTAB, KeyShiftTab},
    {KEY_BACKSPACE, KeyBackspace},
    {KEY_ENTER, KeyEnter},
    {KEY_SLEFT, KeyLeft},
    {KEY_SRIGHT, KeyRight},
    {KEY_SHOME, KeyHome},
    {KEY_SEND, KeyEnd},
    {KEY_SPREVIOUS, KeyPgUp},
    {KEY_SNEXT, KeyPgDn},
    {KEY_SIC, KeyIns},
    {KEY_SDC, KeyDel},
    // VT220 names for the keys above the arrows, and the keypad corners
    {KEY_FIND, KeyHome},
    {KEY_SELECT, KeyEnd},
    {KEY_A1, KeyHome},
    {KEY_A3, KeyPgUp},
    {KEY_C1, KeyEnd},
    {KEY_C3, KeyPgDn},
}};

DecodeResult Decoded(uint16_t word, int used) { return {DecodeStatus::Key, word, used}; }
DecodeResult Ignored(int used) { return {DecodeStatus::Ignored, 0, used}; }
DecodeResult NeedMore() { return {DecodeStatus::NeedMore, 0, 0}; }

bool IsChar(const TermInput& u, uint32_t c) { return u.kind == InputKind::Char && u.value == c; }

// The Alt scan of a printable ASCII character, 0 where the PC has none.
uint8_t AltScanOf(uint32_t c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    return AltScan(static_cast<char>(c));
  }
  switch (c) {
    case '-': return 130;
    case '=': return 131;
    case '[': return 26;
    case ']': return 27;
    case ';': return 39;
    case '\'': return 40;
    case '`': return 41;
    case '\\': return 43;
    case ',': return 51;
    case '.': return 52;
    case '/': return 53;
    default: return 0;
  }
}

// VT220 key numbers of CSI n ~, -1 where none.
int TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return KHome;
    case 2: return KIns;
    case 3: return KDel;
    case 4:
    case 8: return KEnd;
    case 5: return KPgUp;
    case 6: return KPgDn;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return KF1 + (n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return KF1 + 5 + (n - 17);
    case 23: return KF1 + 10;
    case 24: return KF1 + 11;
    default: return -1;
  }
}

// The key of a letter final of CSI or SS3, -1 where none.
int LetterKey(uint32_t f) {
  switch (f) {
    case 'A': return KUp;
    case 'B': return KDown;
    case 'C': return KRight;
    case 'D': return KLeft;
    case 'H': return KHome;
    case 'F': return KEnd;
    case 'P': return KF1;
    case 'Q': return KF1 + 1;
    case 'R': return KF1 + 2;
    case 'S': return KF1 + 3;
    default: return -1;
  }
}

// The application keypad's SS3 finals as the characters they type, 0 where none.
char KeypadChar(uint32_t f) {
  if (f >= 'p' && f <= 'y') return static_cast<char>('0' + (f - 'p'));
  switch (f) {
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'X': return '=';
    default: return 0;
  }
}

constexpr int MaxSequence = 32;

// ESC [ ... ; input[0] is ESC, input[1] is '['.
DecodeResult DecodeCsi(std::span<const TermInput> in, bool final) {
  int n = static_cast<int>(in.size());
  if (n == 2) return final ? Decoded(ExtendedKey(AltScanOf('[')), 2) : NeedMore();
  if (IsChar(in[2], '[')) {  // Linux console function keys
    if (n == 3) return final ? Ignored(3) : NeedMore();
    uint32_t c = in[3].value;
    if (in[3].kind == InputKind::Char && c >= 'A' && c <= 'E') {
      return Decoded(ModifiedKey(KF1 + static_cast<int>(c - 'A'), 1), 4);
    }
    return Ignored(4);
  }
  int params[2] = {0, 0};
  int count = 0;  // parameters begun
  bool privateForm = false;
  int j = 2;
  for (; j < n && j < MaxSequence; ++j) {
    const TermInput& u = in[static_cast<size_t>(j)];
    if (u.kind != InputKind::Char) return Ignored(j);
    uint32_t c = u.value;
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (count <= 2 && params[count - 1] < 1000) {
        params[count - 1] = params[count - 1] * 10 + static_cast<int>(c - '0');
      }
    } else if (c == ';') {
      count = count == 0 ? 2 : count + 1;
    } else if ((c >= 0x3C && c <= 0x3F) || (c >= 0x20 && c <= 0x2F)) {
      privateForm = true;  // private markers and intermediate bytes: no key uses them
    } else if (c >= 0x40 && c <= 0x7E) {
      break;
    } else {
      return Ignored(j);  // not a sequence after all; the unit is decoded on its own
    }
  }
  if (j >= MaxSequence) return Ignored(j);
  if (j == n) return final ? Ignored(n) : NeedMore();
  int used = j + 1;
  uint32_t f = in[static_cast<size_t>(j)].value;
  if (privateForm) return Ignored(used);
  if (f == 'Z') return Decoded(KeyShiftTab, used);
  if (f == '~' || f == '^' || f == '$' || f == '@') {
    int key = TildeKey(params[0]);
    if (key < 0) return Ignored(used);
    int mod = count >= 2 ? params[1] : 1;
    if (f == '^') mod = 1 + ModCtrl;
    if (f == '$') mod = 1 + ModShift;
    if (f == '@') mod = 1 + ModCtrl + ModShift;
    return Decoded(ModifiedKey(key, mod), used);
  }
  int key = LetterKey(f);
  if (key < 0) return Ignored(used);
  // ESC [ 1 ; 5 D, or the older ESC [ 5 D
  int mod = count >= 2 ? params[1] : (params[0] > 1 ? params[0] : 1);
  return Decoded(ModifiedKey(key, mod), used);
}

// ESC O ... ; input[0] is ESC, input[1] is 'O'.
DecodeResult DecodeSs3(std::span<const TermInput> in, bool final) {
  int n = static_cast<int>(in.size());
  int mod = 0;  // the older ESC O 5 D form carries the modifier as digits
  int j = 2;
  while (j < n && j < 5 && in[static_cast<size_t>(j)].kind == InputKind::Char &&
         in[static_cast<size_t>(j)].value >= '0' && in[static_cast<size_t>(j)].value <= '9') {
    mod = mod * 10 + static_cast<int>(in[static_cast<size_t>(j)].value - '0');
    ++j;
  }
  if (j == n) {
    if (!final) return NeedMore();
    return j == 2 ? Decoded(AltKey('O'), 2) : Ignored(n);
  }
  const TermInput& u = in[static_cast<size_t>(j)];
  if (u.kind != InputKind::Char) return Ignored(j);
  uint32_t f = u.value;
  int used = j + 1;
  int key = LetterKey(f);
  if (key >= 0) return Decoded(ModifiedKey(key, mod > 1 ? mod : 1), used);
  if (mod == 0) {
    if (f >= 'a' && f <= 'd') {
      constexpr int ctrlArrows[] = {KUp, KDown, KRight, KLeft};
      return Decoded(ModifiedKey(ctrlArrows[f - 'a'], 1 + ModCtrl), used);
    }
    if (f == 'M') return Decoded(KeyEnter, used);
    if (char c = KeypadChar(f)) return Decoded(KeyWord(static_cast<uint8_t>(c), 0), used);
  }
  return Ignored(used);
}

DecodeResult DecodeEscape(std::span<const TermInput> in, bool final) {
  if (in.size() == 1) return final ? Decoded(KeyEsc, 1) : NeedMore();
  const TermInput& u = in[1];
  if (u.kind != InputKind::Char) return Decoded(KeyEsc, 1);
  uint32_t c = u.value;
  if (c == '[') return DecodeCsi(in, final);
  if (c == 'O') return DecodeSs3(in, final);
  if (c == 127 || c == 8) return Decoded(ExtendedKey(14), 2);  // Alt-Backspace
  if (c < 32) return Decoded(KeyEsc, 1);                       // ESC ESC, Esc then Ctrl-x
  // A character with no Alt key behind ESC is the next key typed after Esc (typed ahead
  // while the program was busy, they arrive together): Esc alone, the character follows.
  uint8_t scan = c < 127 ? AltScanOf(c) : 0;
  return scan != 0 ? Decoded(ExtendedKey(scan), 2) : Decoded(KeyEsc, 1);
}

DecodeResult DecodeChar(uint32_t c) {
  switch (c) {
    case 0: return Decoded(KeyCtrlBreak, 1);
    case 8: return Decoded(KeyBackspace, 1);
    case 9: return Decoded(KeyTab, 1);
    case 13: return Decoded(KeyEnter, 1);
    case 127: return Decoded(KeyBackspace, 1);
    default: break;
  }
  if (c < 127) return Decoded(KeyWord(static_cast<uint8_t>(c), 0), 1);
  uint8_t byte = 0;
  if (UnicodeToCp437(static_cast<char32_t>(c), byte)) return Decoded(KeyWord(byte, 0), 1);
  return {DecodeStatus::Refused, 0, 1};
}

}  // namespace

constexpr std::array<NamedKey, NamedKeyCount> ExtendedKeyNames = {{
    QRK_MODIFIED_NAMES("kUP", KUp),
    QRK_MODIFIED_NAMES("kDN", KDown),
    QRK_MODIFIED_NAMES("kLFT", KLeft),
    QRK_MODIFIED_NAMES("kRIT", KRight),
    QRK_MODIFIED_NAMES("kHOM", KHome),
    QRK_MODIFIED_NAMES("kEND", KEnd),
    QRK_MODIFIED_NAMES("kPRV", KPgUp),
    QRK_MODIFIED_NAMES("kNXT", KPgDn),
    QRK_MODIFIED_NAMES("kIC", KIns),
    QRK_MODIFIED_NAMES("kDC", KDel),
    NamedKey{"kUP", KeyUp},
    NamedKey{"kDN", KeyDown},
}};

void KeyDecoderInit(KeyDecoder& d) {
  d.bindingCount = 0;
  for (const FixedCode& f : FixedCodes) KeyDecoderBind(d, f.code, f.word);
  // F1..F12, then xterm's F13..F60: Shift, Ctrl, Ctrl-Shift and Alt forms of F1..F12.
  constexpr int mods[] = {1, 1 + ModShift, 1 + ModCtrl, 1 + ModCtrl + ModShift, 1 + ModAlt};
  for (int group = 0; group < 5; ++group) {
    for (int i = 0; i < 12; ++i) {
      KeyDecoderBind(d, KEY_F(1 + group * 12 + i), ModifiedKey(KF1 + i, mods[group]));
    }
  }
}

bool KeyDecoderBind(KeyDecoder& d, int code, uint16_t word) {
  if (code <= 0 || d.bindingCount >= MaxKeyBindings) return false;
  d.bindings[static_cast<size_t>(d.bindingCount++)] = {code, word};
  return true;
}

DecodeResult DecodeInput(const KeyDecoder& d, std::span<const TermInput> input, bool final) {
  if (input.empty()) return NeedMore();
  const TermInput& u = input[0];
  if (u.kind == InputKind::Code) {
    for (int i = 0; i < d.bindingCount; ++i) {
      if (d.bindings[static_cast<size_t>(i)].code == static_cast<int32_t>(u.value)) {
        return Decoded(d.bindings[static_cast<size_t>(i)].word, 1);
      }
    }
    return Ignored(1);
  }
  if (u.value == Esc) return DecodeEscape(input, final);
  return DecodeChar(u.value);
}
