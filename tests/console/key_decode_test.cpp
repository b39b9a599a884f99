// Key decoding: terminal input units to keys, without a terminal.
#include <gtest/gtest.h>

#include <curses.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_decode.h"
#include "console/keys.h"
#include "tests/support/test_screen.h"

using console::Key;

namespace {

// One code point makes one unit, so the used counts in the case tables are code points and not
// UTF-8 bytes: e acute is 1 unit. A literal cannot carry a NUL through here, because the view
// built from it ends at the first zero; code 0 has to be written as an explicit unit, as the
// Ctrl-Space row does.
std::vector<console::TermInput> Chars(std::u32string_view s) {
  std::vector<console::TermInput> v;
  for (char32_t c : s) v.push_back({console::InputKind::Char, static_cast<uint32_t>(c)});
  return v;
}

// The kind keeps a key code apart from a character with the same number: 600 here is not U+0258.
std::vector<console::TermInput> Code(int code) {
  return {{console::InputKind::Code, static_cast<uint32_t>(code)}};
}

// The value lies above KEY_MAX in ncurses (511), so it cannot collide with one of the predefined
// KEY_ codes. Its neighbour, 601, must stay unbound, since LibraryKeyCodes uses it as the unknown
// code.
constexpr int BoundCtrlLeftCode = 600;  // what the library might give kLFT5

// The single binding added after the initialisation takes the place of a terminal lookup, so the
// result does not depend on the terminal the tests run under.
console::KeyDecoder MakeDecoder() {
  console::KeyDecoder d{};
  console::KeyDecoderInit(d);
  console::KeyDecoderBind(d, BoundCtrlLeftCode, Key::CtrlLeft);
  return d;
}

// K is the status that says a key was decoded; the name Key is already taken by console::Key, the
// key itself.
constexpr console::DecodeStatus K = console::DecodeStatus::Key;
constexpr console::DecodeStatus More = console::DecodeStatus::NeedMore;
constexpr console::DecodeStatus Refused = console::DecodeStatus::Refused;
constexpr console::DecodeStatus Ignored = console::DecodeStatus::Ignored;

// One row of a table: the units at the front of the queue and the answer expected for them. Fields
// that do not apply to the expected status hold 0 as a filler, and Check does not compare them.
struct DecodeCase {
  const char* name;
  std::vector<console::TermInput> input;
  // False means that more units may still arrive; true means that the wait is over and the decoder
  // has to settle for what it has.
  bool final;
  console::DecodeStatus status;
  // Built from either a Key or a plain number, as the rows write both Key::Enter and 0x0061.
  console::TestKey key;
  // How many units the caller must drop from the front; the rest belong to the next key.
  int used;
};

// Runs each row on its own against the same decoder. The expected status, not the one received,
// selects what else is compared, so a row with a wrong status can report its key and count as
// well.
void Check(const console::KeyDecoder& d, const std::vector<DecodeCase>& cases) {
  for (const DecodeCase& c : cases) {
    console::DecodeResult r = console::DecodeInput(d, c.input, c.final);
    EXPECT_EQ(r.status, c.status) << c.name;
    if (c.status == K) {
      EXPECT_EQ(r.key, c.key.key) << c.name << " got " << console::KeyName(r.key);
    }
    // With NeedMore the caller keeps its units and asks again, so there is no count to compare.
    if (c.status != More) {
      EXPECT_EQ(r.used, c.used) << c.name;
    }
  }
}

// Characters beyond ASCII become their CP437 byte: U+00E9 gives 0x82 and U+2550 gives 0xCD. The
// euro sign has no such byte. The smiley is the glyph of byte 1, which as a key is Ctrl-A, so it
// is refused too. A refused character still uses its unit, or it would block the queue.
TEST(KeyDecode, OrdinaryCharacters) {
  const std::vector<DecodeCase> cases = {
      {"letter", Chars(U"a"), false, K, 0x0061, 1},
      {"Enter is CR", Chars(U"\r"), false, K, Key::Enter, 1},
      {"Ctrl-J stays LF", Chars(U"\n"), false, K, 0x000A, 1},
      {"Tab", Chars(U"\t"), false, K, Key::Tab, 1},
      {"Backspace 0x7F", Chars(U"\x7f"), false, K, Key::Backspace, 1},
      {"Backspace ^H", Chars(U"\b"), false, K, Key::Backspace, 1},
      {"Ctrl-Space", {{console::InputKind::Char, 0}}, false, K, Key::CtrlBreak, 1},
      {"Ctrl-C", Chars(U"\x03"), false, K, 0x0003, 1},
      {"Ctrl-Q", Chars(U"\x11"), false, K, 0x0011, 1},
      {"Ctrl-S", Chars(U"\x13"), false, K, 0x0013, 1},
      {"e acute", Chars(U"\u00E9"), false, K, 0x0082, 1},
      {"box line", Chars(U"\u2550"), false, K, 0x00CD, 1},
      {"euro refused", Chars(U"\u20AC"), false, Refused, 0, 1},
      {"smiley refused", Chars(U"\u263A"), false, Refused, 0, 1},
  };
  Check(MakeDecoder(), cases);
}

TEST(KeyDecode, EscapeAndAlt) {
  // Built by hand because it mixes a character with a key code, which neither Chars nor Code can
  // do.
  const std::vector<console::TermInput> escThenLeft = {{console::InputKind::Char, 27},
                                                       {console::InputKind::Code, KEY_LEFT}};
  // The digits after ESC are written with the octal \033, which ends after three digits; a hex
  // escape would swallow them, and \x1b1 would be the single character U+01B1. A count of 2 means
  // that ESC and the character made one Alt key. A count of 1 means that ESC stood alone and the
  // next unit stays queued, so of two ESCs the second is decoded afresh.
  const std::vector<DecodeCase> cases = {
      {"lone ESC waits", Chars(U"\x1b"), false, More, 0, 0},
      {"lone ESC after the delay", Chars(U"\x1b"), true, K, Key::Esc, 1},
      {"Alt-r", Chars(U"\x1br"), false, K, console::AltKey('R'), 2},
      {"Alt-Shift-R", Chars(U"\x1bR"), false, K, console::AltKey('R'), 2},
      {"Alt-1", Chars(U"\0331"), false, K, Key::Alt1, 2},
      {"Alt-0", Chars(U"\0330"), false, K, Key::Alt0, 2},
      {"Alt-minus", Chars(U"\x1b-"), false, K, Key::AltMinus, 2},
      {"Alt-Backspace", Chars(U"\x1b\x7f"), false, K, Key::AltBackspace, 2},
      {"ESC ESC is one Esc", Chars(U"\x1b\x1b"), false, K, Key::Esc, 1},
      {"ESC then Ctrl-Q", Chars(U"\x1b\x11"), false, K, Key::Esc, 1},
      {"ESC then a key code", escThenLeft, false, K, Key::Esc, 1},
      // Keys typed ahead arrive together: an ESC before a key with no Alt form is Esc
      // alone, and the key follows it.
      {"ESC then !", Chars(U"\x1b!"), false, K, Key::Esc, 1},
      {"ESC then a blank", Chars(U"\x1b "), false, K, Key::Esc, 1},
      {"ESC then a blank after the delay", Chars(U"\x1b "), true, K, Key::Esc, 1},
      {"ESC then e acute", Chars(U"\x1b\u00E9"), false, K, Key::Esc, 1},
      {"ESC [ alone is Alt-[", Chars(U"\x1b["), true, K, Key::AltLeftBracket, 2},
      {"ESC O alone is Alt-O", Chars(U"\x1bO"), true, K, console::AltKey('O'), 2},
  };
  Check(MakeDecoder(), cases);
}

// The second parameter is 1 plus the sum of Shift 1, Alt 2 and Ctrl 4: 5 is Ctrl, 6 is Ctrl with
// Shift, 3 is Alt. Shift is dropped on the arrows, so 6 gives Ctrl-Left and 2 gives plain Left,
// but it is kept on F5.
TEST(KeyDecode, CsiSequences) {
  // The last rows fix how much a sequence without a key takes away. One cut off by the delay goes
  // whole, 5 units for ESC [ 1 ; 5, so that its tail is not read as typed text. One broken by a
  // control character gives up only the 3 units before it, and the Ctrl-C is left for the next
  // call. The Linux console's F1 to F5 need one unit after the second bracket, although that
  // bracket would end an ordinary sequence.
  const std::vector<DecodeCase> cases = {
      {"Ctrl-Left", Chars(U"\x1b[1;5D"), false, K, Key::CtrlLeft, 6},
      {"Ctrl-Right", Chars(U"\x1b[1;5C"), false, K, Key::CtrlRight, 6},
      {"Ctrl-Home", Chars(U"\x1b[1;5H"), false, K, Key::CtrlHome, 6},
      {"Ctrl-End", Chars(U"\x1b[1;5F"), false, K, Key::CtrlEnd, 6},
      {"Ctrl-PgUp", Chars(U"\x1b[5;5~"), false, K, Key::CtrlPgUp, 6},
      {"Ctrl-PgDn", Chars(U"\x1b[6;5~"), false, K, Key::CtrlPgDn, 6},
      {"Ctrl-Up", Chars(U"\x1b[1;5A"), false, K, Key::CtrlUp, 6},
      {"Ctrl-Shift-Left is Ctrl-Left", Chars(U"\x1b[1;6D"), false, K, Key::CtrlLeft, 6},
      {"Alt-Left", Chars(U"\x1b[1;3D"), false, K, Key::AltLeft, 6},
      {"Shift-Left is Left", Chars(U"\x1b[1;2D"), false, K, Key::Left, 6},
      {"old Ctrl-Left", Chars(U"\x1b[5D"), false, K, Key::CtrlLeft, 4},
      {"Up", Chars(U"\x1b[A"), false, K, Key::Up, 3},
      {"Home 1~", Chars(U"\x1b[1~"), false, K, Key::Home, 4},
      {"End 4~", Chars(U"\x1b[4~"), false, K, Key::End, 4},
      {"Home 7~", Chars(U"\x1b[7~"), false, K, Key::Home, 4},
      {"Ins", Chars(U"\x1b[2~"), false, K, Key::Ins, 4},
      {"Del", Chars(U"\x1b[3~"), false, K, Key::Del, 4},
      {"PgUp", Chars(U"\x1b[5~"), false, K, Key::PgUp, 4},
      {"PgDn", Chars(U"\x1b[6~"), false, K, Key::PgDn, 4},
      {"F1 11~", Chars(U"\x1b[11~"), false, K, Key::F1, 5},
      {"F6", Chars(U"\x1b[17~"), false, K, Key::F6, 5},
      {"F11", Chars(U"\x1b[23~"), false, K, Key::F11, 5},
      {"F12", Chars(U"\x1b[24~"), false, K, Key::F12, 5},
      {"Shift-F5", Chars(U"\x1b[15;2~"), false, K, Key::ShiftF5, 7},
      {"Ctrl-F1", Chars(U"\x1b[1;5P"), false, K, Key::CtrlF1, 6},
      {"Shift-Tab", Chars(U"\x1b[Z"), false, K, Key::ShiftTab, 3},
      {"rxvt Ctrl-PgUp", Chars(U"\x1b[5^"), false, K, Key::CtrlPgUp, 4},
      {"Linux F1", Chars(U"\x1b[[A"), false, K, Key::F1, 4},
      {"Linux F5", Chars(U"\x1b[[E"), false, K, Key::F5, 4},
      {"a complete sequence uses only its own units", Chars(U"\x1b[Ax"), false, K, Key::Up, 3},
      {"incomplete waits", Chars(U"\x1b[1;5"), false, More, 0, 0},
      {"incomplete after the delay", Chars(U"\x1b[1;5"), true, Ignored, 0, 5},
      {"unknown key number", Chars(U"\x1b[99~"), false, Ignored, 0, 5},
      {"private reply", Chars(U"\x1b[?1;2c"), false, Ignored, 0, 7},
      {"broken by a control character", Chars(U"\x1b[1\x03"), false, Ignored, 0, 3},
  };
  Check(MakeDecoder(), cases);
}

// A digit between O and the final letter is a modifier, as in ESC O 5 D, and rxvt marks Ctrl by a
// lower-case arrow letter instead. Keypad finals give the plain character: p is 0x30 and m is
// 0x2D. ESC O waits here because more may come; EscapeAndAlt has the same two units after the
// delay, where they are Alt-O.
TEST(KeyDecode, Ss3Sequences) {
  const std::vector<DecodeCase> cases = {
      {"F1", Chars(U"\x1bOP"), false, K, Key::F1, 3},
      {"F4", Chars(U"\x1bOS"), false, K, Key::F4, 3},
      {"Up", Chars(U"\x1bOA"), false, K, Key::Up, 3},
      {"Home", Chars(U"\x1bOH"), false, K, Key::Home, 3},
      {"old Ctrl-Left", Chars(U"\x1bO5D"), false, K, Key::CtrlLeft, 4},
      {"rxvt Ctrl-Left", Chars(U"\x1bOd"), false, K, Key::CtrlLeft, 3},
      {"keypad Enter", Chars(U"\x1bOM"), false, K, Key::Enter, 3},
      {"keypad 0", Chars(U"\x1bOp"), false, K, 0x0030, 3},
      {"keypad minus", Chars(U"\x1bOm"), false, K, 0x002D, 3},
      {"waits for the final", Chars(U"\x1bO"), false, More, 0, 0},
  };
  Check(MakeDecoder(), cases);
}

// Function keys above F12 encode a modifier in steps of 12: F13 is 12 + 1 and so Shift-F1, F25 is
// 24 + 1 and so Ctrl-F1, F49 is 48 + 1 and so Alt-F1. A code that stands for no key is ignored but
// still uses its unit.
TEST(KeyDecode, LibraryKeyCodes) {
  const std::vector<DecodeCase> cases = {
      {"Left", Code(KEY_LEFT), false, K, Key::Left, 1},
      {"Right", Code(KEY_RIGHT), false, K, Key::Right, 1},
      {"Up", Code(KEY_UP), false, K, Key::Up, 1},
      {"Down", Code(KEY_DOWN), false, K, Key::Down, 1},
      {"Home", Code(KEY_HOME), false, K, Key::Home, 1},
      {"End", Code(KEY_END), false, K, Key::End, 1},
      {"PgUp", Code(KEY_PPAGE), false, K, Key::PgUp, 1},
      {"PgDn", Code(KEY_NPAGE), false, K, Key::PgDn, 1},
      {"Ins", Code(KEY_IC), false, K, Key::Ins, 1},
      {"Del", Code(KEY_DC), false, K, Key::Del, 1},
      {"F1", Code(KEY_F(1)), false, K, Key::F1, 1},
      {"F10", Code(KEY_F(10)), false, K, Key::F10, 1},
      {"F12", Code(KEY_F(12)), false, K, Key::F12, 1},
      {"F13 is Shift-F1", Code(KEY_F(13)), false, K, Key::ShiftF1, 1},
      {"F25 is Ctrl-F1", Code(KEY_F(25)), false, K, Key::CtrlF1, 1},
      {"F49 is Alt-F1", Code(KEY_F(49)), false, K, Key::AltF1, 1},
      {"Shift-Tab", Code(KEY_BTAB), false, K, Key::ShiftTab, 1},
      {"Backspace", Code(KEY_BACKSPACE), false, K, Key::Backspace, 1},
      {"keypad Enter", Code(KEY_ENTER), false, K, Key::Enter, 1},
      {"VT220 Find is Home", Code(KEY_FIND), false, K, Key::Home, 1},
      {"Shift-Del is Del", Code(KEY_SDC), false, K, Key::Del, 1},
      {"a bound extended code", Code(BoundCtrlLeftCode), false, K, Key::CtrlLeft, 1},
      {"keypad centre", Code(KEY_B2), false, Ignored, 0, 1},
      {"unbound code", Code(BoundCtrlLeftCode + 1), false, Ignored, 0, 1},
  };
  Check(MakeDecoder(), cases);
}

// The digit at the end of such a name is the xterm modifier parameter: kLFT5 is Ctrl-Left, kDC3 is
// Alt-Del, and kLFT2 comes out as plain Left because Shift is dropped on the arrows.
TEST(KeyDecode, ExtendedNamesStandForTheirKeys) {
  struct Case {
    const char* name;
    Key key;
  };
  const Case cases[] = {
      {"kLFT5", Key::CtrlLeft}, {"kRIT5", Key::CtrlRight}, {"kHOM5", Key::CtrlHome},
      {"kEND5", Key::CtrlEnd},  {"kPRV5", Key::CtrlPgUp},  {"kNXT5", Key::CtrlPgDn},
      {"kLFT2", Key::Left},     {"kDC3", Key::AltDel},     {"kUP", Key::Up},
  };
  for (const Case& c : cases) {
    const console::NamedKey* found = nullptr;
    for (const console::NamedKey& k : console::ExtendedKeyNames) {
      // The view makes this a comparison of characters; two plain pointers would compare
      // addresses.
      if (std::string_view(k.name) == c.name) found = &k;
    }
    // Has to be an ASSERT, since the next line reads through the pointer.
    ASSERT_NE(found, nullptr) << c.name;
    EXPECT_EQ(found->key, c.key) << c.name;
  }
}

// The special keys are exactly the keys the decoder gives: every one of them comes from
// some input (an xterm sequence with each modifier, ESC and a character, a key code of the
// library), and every input that gives a key gives a character key or one of them.
TEST(KeyDecode, EverySpecialKeyIsDecodedFromSomeInput) {
  const console::KeyDecoder d = MakeDecoder();
  // A set, because many inputs give the same key: Left, for one, comes from a sequence with and
  // without Shift.
  std::set<Key> found;
  // Decodes with the wait over, so a short input such as ESC [ settles at once. Combinations that
  // name no key are skipped without failing; only a key outside the special range is an error
  // here.
  auto decode = [&](const std::vector<console::TermInput>& in) {
    const console::DecodeResult r = console::DecodeInput(d, in, true);
    if (r.status != console::DecodeStatus::Key) return;
    EXPECT_TRUE(!console::IsSpecial(r.key) || r.key <= console::LastSpecialKey)
        << console::KeyName(r.key);
    if (console::IsSpecial(r.key)) found.insert(r.key);
  };
  // The modifier parameters 2 to 8 (Shift, Alt, Ctrl and their sums), and none.
  for (char32_t mod = U'1'; mod <= U'8'; ++mod) {
    // Modifier 1 means none and is left out: 1 gives an empty string, 5 gives ";5", which makes
    // ESC [ 1 ; 5 A below.
    const std::u32string m = mod > U'1' ? U";" + std::u32string(1, mod) : U"";
    for (char32_t f : std::u32string_view(U"ABCDHFPQRS")) decode(Chars(U"\x1b[1" + m + f));
    // The numbering of the tilde keys has gaps at 16 and 22: F5 is 15 and F6 is 17, F10 is 21 and
    // F11 is 23.
    for (int n : {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24}) {
      std::u32string num;
      for (char c : std::to_string(n)) num += static_cast<char32_t>(c);
      decode(Chars(U"\x1b[" + num + m + U"~"));
    }
  }
  decode(Chars(U"\x1b[Z"));
  // With the wait over, ESC [ and ESC O give Alt-[ and Alt-O here instead of counting as the start
  // of a sequence.
  for (char32_t c = 1; c < 127; ++c) decode(Chars(U"\x1b" + std::u32string(1, c)));
  // Taken from the decoder's own table, so a newly bound code is covered without a change here.
  for (int i = 0; i < d.bindingCount; ++i) decode(Code(d.bindings[static_cast<size_t>(i)].code));
  std::set<Key> all;
  for (Key k = console::FirstSpecialKey; k <= console::LastSpecialKey; k = console::KeyAfter(k, 1))
    all.insert(k);
  // Equality checks both directions: a special key that no input gives is missing from found, and
  // a key outside the range would be extra.
  EXPECT_EQ(found, all);
}

// Decoding a stream the way the backend does: take the front, drop what it used.
TEST(KeyDecode, AStreamOfKeysDecodesInOrder) {
  console::KeyDecoder d = MakeDecoder();
  // The 18 units split as 6 for Ctrl-Left, 2 for Alt-r, 1 for a, 1 for the ESC before another ESC,
  // 6 for Ctrl-PgDn, 1 for the refused euro sign and 1 for the last ESC.
  std::vector<console::TermInput> in = Chars(U"\x1b[1;5D\x1bra\x1b\x1b[6;5~\u20AC\x1b");
  std::vector<Key> keys;
  int refused = 0;
  while (!in.empty()) {
    console::DecodeResult r = console::DecodeInput(d, in, false);
    // Asking again with final set plays the part of the delay running out. Only the last ESC needs
    // it, as the other keys are complete in the queue.
    if (r.status == console::DecodeStatus::NeedMore) r = console::DecodeInput(d, in, true);
    // A count of 0 would erase nothing and loop for ever.
    ASSERT_GE(r.used, 1);
    if (r.status == console::DecodeStatus::Key) keys.push_back(r.key);
    if (r.status == console::DecodeStatus::Refused) ++refused;
    in.erase(in.begin(), in.begin() + r.used);
  }
  // EscapeAndAlt expects AltKey('R') for the same two units, so both tests hold only while AltKey
  // gives one key for either case of a letter.
  EXPECT_EQ(keys, (std::vector<Key>{Key::CtrlLeft, console::AltKey('r'), console::CharKey('a'),
                                    Key::Esc, Key::CtrlPgDn, Key::Esc}));
  EXPECT_EQ(refused, 1);
}

}  // namespace

// Any input, cut anywhere, decodes without reading past its end and always moves on.
TEST(KeyDecode, ArbitraryInputAlwaysMakesProgress) {
  // Mostly the pieces that sequences are made of, so that random strings often begin, break or
  // finish one, plus control characters and a character that is refused.
  const char32_t alphabet[] = {0x1b, '[', 'O', ';', '1', '5',  '~',  'A',    'D',  'P', '^',
                               '?',  'r', 0,   8,   127, 0x03, 0xE9, 0x20AC, 0x7E, 0x40};
  console::KeyDecoder d = MakeDecoder();
  uint32_t seed = 12345;
  // Unsigned arithmetic wraps by definition, and the fixed seed makes a failure repeatable. The
  // low bits of such a generator repeat after a short period, so the callers shift them out.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 20000; ++round) {
    std::vector<console::TermInput> in;
    int n = 1 + static_cast<int>(next() >> 16) % 12;
    for (int i = 0; i < n; ++i) {
      // One value more than the alphabet has: 21 characters are picked by 0 to 20, and 21 stands
      // for a library key code.
      uint32_t pick = (next() >> 16) % (std::size(alphabet) + 1);
      if (pick == std::size(alphabet)) {
        in.push_back({console::InputKind::Code, static_cast<uint32_t>(KEY_LEFT)});
      } else {
        in.push_back({console::InputKind::Char, static_cast<uint32_t>(alphabet[pick])});
      }
    }
    while (!in.empty()) {
      // An exactly sized heap copy, so that the sanitizer sees a read past the end.
      std::unique_ptr<console::TermInput[]> exact(new console::TermInput[in.size()]);
      // The vector keeps its capacity after an erase, so a read just past its size could land in
      // memory it still owns and go unnoticed.
      std::copy(in.begin(), in.end(), exact.get());
      std::span<const console::TermInput> seen(exact.get(), in.size());
      console::DecodeResult r = console::DecodeInput(d, seen, false);
      if (r.status == console::DecodeStatus::NeedMore) r = console::DecodeInput(d, seen, true);
      // Once final is set, waiting is no longer an allowed answer, whatever the units are.
      ASSERT_NE(r.status, console::DecodeStatus::NeedMore);
      ASSERT_GE(r.used, 1);
      // A larger count would also put the end of the erase below past the end of the vector.
      ASSERT_LE(r.used, static_cast<int>(seen.size()));
      in.erase(in.begin(), in.begin() + r.used);
    }
  }
}
