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
#include "console/key_decode.h"

#include <curses.h>

#include "console/keys.h"
#include "text/cp437.h"

namespace console {

namespace {

constexpr uint32_t Esc = 27;

// The keys that come in modified forms: the cursor block in the order of console/keys.h,
// then F1..F12.
enum KeyId : uint8_t { KUp, KDown, KLeft, KRight, KHome, KEnd, KPgUp, KPgDn, KIns, KDel, KF1 };

// xterm's modifier parameter: 1 + (Shift 1 | Alt 2 | Ctrl 4 | Meta 8).
constexpr int ModShift = 1, ModAlt = 2, ModCtrl = 4, ModMeta = 8;

// A modified key takes its Ctrl form for Ctrl, else its Alt form for Alt (or Meta), else its
// Shift form; the cursor block has no Shift forms.
constexpr Key ModifiedKey(int key, int modParam) {
  const int bits = modParam > 1 ? modParam - 1 : 0;
  if (key >= KF1) {
    const int i = key - KF1;
    if (bits & ModCtrl) return KeyAfter(Key::CtrlF1, i);
    if (bits & (ModAlt | ModMeta)) return KeyAfter(Key::AltF1, i);
    if (bits & ModShift) return KeyAfter(Key::ShiftF1, i);
    return KeyAfter(Key::F1, i);
  }
  if (bits & ModCtrl) return KeyAfter(Key::CtrlUp, key);
  if (bits & (ModAlt | ModMeta)) return KeyAfter(Key::AltUp, key);
  return KeyAfter(Key::Up, key);
}

#define QRK_MODIFIED_NAMES(base, key)                                                   \
  NamedKey{base "2", ModifiedKey(key, 2)}, NamedKey{base "3", ModifiedKey(key, 3)},     \
      NamedKey{base "4", ModifiedKey(key, 4)}, NamedKey{base "5", ModifiedKey(key, 5)}, \
      NamedKey{base "6", ModifiedKey(key, 6)}, NamedKey {                               \
    base "7", ModifiedKey(key, 7)                                                       \
  }

struct FixedCode {
  int code;
  Key key;
};

constexpr std::array<FixedCode, 27> FixedCodes = {{
    {KEY_UP, Key::Up},
    {KEY_DOWN, Key::Down},
    {KEY_LEFT, Key::Left},
    {KEY_RIGHT, Key::Right},
    {KEY_HOME, Key::Home},
    {KEY_END, Key::End},
    {KEY_PPAGE, Key::PgUp},
    {KEY_NPAGE, Key::PgDn},
    {KEY_IC, Key::Ins},
    {KEY_DC, Key::Del},
    {KEY_BTAB, Key::ShiftTab},
    {KEY_BACKSPACE, Key::Backspace},
    {KEY_ENTER, Key::Enter},
    {KEY_SLEFT, Key::Left},
    {KEY_SRIGHT, Key::Right},
    {KEY_SHOME, Key::Home},
    {KEY_SEND, Key::End},
    {KEY_SPREVIOUS, Key::PgUp},
    {KEY_SNEXT, Key::PgDn},
    {KEY_SIC, Key::Ins},
    {KEY_SDC, Key::Del},
    // VT220 names for the keys above the arrows, and the keypad corners
    {KEY_FIND, Key::Home},
    {KEY_SELECT, Key::End},
    {KEY_A1, Key::Home},
    {KEY_A3, Key::PgUp},
    {KEY_C1, Key::End},
    {KEY_C3, Key::PgDn},
}};

DecodeResult Decoded(Key key, int used) { return {DecodeStatus::Key, key, used}; }
DecodeResult Ignored(int used) { return {DecodeStatus::Ignored, Key::CtrlBreak, used}; }
DecodeResult NeedMore() { return {DecodeStatus::NeedMore, Key::CtrlBreak, 0}; }

bool IsChar(const TermInput& u, uint32_t c) { return u.kind == InputKind::Char && u.value == c; }

// The Alt key of a printable ASCII character; false where the keyboard has none.
bool AltOf(uint32_t c, Key& key) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
    key = AltKey(static_cast<char>(c));
    return true;
  }
  const size_t at = c < 127 ? AltPunctuation.find(static_cast<char>(c)) : std::string_view::npos;
  if (at == std::string_view::npos) return false;
  key = KeyAfter(Key::AltMinus, static_cast<int>(at));
  return true;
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
  if (n == 2) return final ? Decoded(Key::AltLeftBracket, 2) : NeedMore();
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
  if (f == 'Z') return Decoded(Key::ShiftTab, used);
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
    if (f == 'M') return Decoded(Key::Enter, used);
    if (char c = KeypadChar(f)) return Decoded(CharKey(static_cast<uint8_t>(c)), used);
  }
  return Ignored(used);
}

DecodeResult DecodeEscape(std::span<const TermInput> in, bool final) {
  if (in.size() == 1) return final ? Decoded(Key::Esc, 1) : NeedMore();
  const TermInput& u = in[1];
  if (u.kind != InputKind::Char) return Decoded(Key::Esc, 1);
  uint32_t c = u.value;
  if (c == '[') return DecodeCsi(in, final);
  if (c == 'O') return DecodeSs3(in, final);
  if (c == 127 || c == 8) return Decoded(Key::AltBackspace, 2);
  if (c < 32) return Decoded(Key::Esc, 1);  // ESC ESC, Esc then Ctrl-x
  // A character with no Alt key behind ESC is the next key typed after Esc (typed ahead
  // while the program was busy, they arrive together): Esc alone, the character follows.
  Key alt = Key::Esc;
  return AltOf(c, alt) ? Decoded(alt, 2) : Decoded(Key::Esc, 1);
}

DecodeResult DecodeChar(uint32_t c) {
  switch (c) {
    case 0: return Decoded(Key::CtrlBreak, 1);
    case 8: return Decoded(Key::Backspace, 1);
    case 9: return Decoded(Key::Tab, 1);
    case 13: return Decoded(Key::Enter, 1);
    case 127: return Decoded(Key::Backspace, 1);
    default: break;
  }
  if (c < 127) return Decoded(CharKey(static_cast<uint8_t>(c)), 1);
  uint8_t byte = 0;
  if (text::UnicodeToCp437(static_cast<char32_t>(c), byte)) return Decoded(CharKey(byte), 1);
  return {DecodeStatus::Refused, Key::CtrlBreak, 1};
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
    NamedKey{"kUP", Key::Up},
    NamedKey{"kDN", Key::Down},
}};

void KeyDecoderInit(KeyDecoder& d) {
  d.bindingCount = 0;
  for (const FixedCode& f : FixedCodes) KeyDecoderBind(d, f.code, f.key);
  // F1..F12, then xterm's F13..F60: Shift, Ctrl, Ctrl-Shift and Alt forms of F1..F12.
  constexpr int mods[] = {1, 1 + ModShift, 1 + ModCtrl, 1 + ModCtrl + ModShift, 1 + ModAlt};
  for (int group = 0; group < 5; ++group) {
    for (int i = 0; i < 12; ++i) {
      KeyDecoderBind(d, KEY_F(1 + group * 12 + i), ModifiedKey(KF1 + i, mods[group]));
    }
  }
}

bool KeyDecoderBind(KeyDecoder& d, int code, Key key) {
  if (code <= 0 || d.bindingCount >= MaxKeyBindings) return false;
  d.bindings[static_cast<size_t>(d.bindingCount++)] = {code, key};
  return true;
}

DecodeResult DecodeInput(const KeyDecoder& d, std::span<const TermInput> input, bool final) {
  if (input.empty()) return NeedMore();
  const TermInput& u = input[0];
  if (u.kind == InputKind::Code) {
    for (int i = 0; i < d.bindingCount; ++i) {
      if (d.bindings[static_cast<size_t>(i)].code == static_cast<int32_t>(u.value)) {
        return Decoded(d.bindings[static_cast<size_t>(i)].key, 1);
      }
    }
    return Ignored(1);
  }
  if (u.value == Esc) return DecodeEscape(input, final);
  return DecodeChar(u.value);
}

}  // namespace console
