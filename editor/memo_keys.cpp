// Keys to commands. The keys read so far are looked up in the key table until they match
// a binding in full or begin none. No binding's keys begin another binding's keys, so a
// sequence ends after at most as many keys as the longest binding has.
#include <algorithm>
#include <iterator>

#include "editor/memo_internal.h"

namespace editor {

namespace {

// Several rows may share a command, as Left and Ctrl-S do. Ctrl-O and Ctrl-Q stand only as first
// keys of a pair; a row binding either one alone would stop the build at the static_assert below.
// Because that check holds, the order of the rows never changes what a key does.
constexpr EditorKeyBinding Bindings[] = {
    {{console::Key::CtrlBreak}, Cmd::Exit},
    {{console::Key::AltR}, Cmd::ReformatAll},
    {{console::Key::F1}, Cmd::Help},
    {{console::Key::Home}, Cmd::LineStart},
    {{console::Key::Up}, Cmd::Up},
    {{console::Key::PgUp}, Cmd::PageUp},
    {{console::Key::Left}, Cmd::Left},
    {{console::Key::Right}, Cmd::Right},
    {{console::Key::End}, Cmd::LineEnd},
    {{console::Key::Down}, Cmd::Down},
    {{console::Key::PgDn}, Cmd::PageDown},
    {{console::Key::Ins}, Cmd::ToggleInsert},
    {{console::Key::Del}, Cmd::DeleteChar},
    {{console::Key::CtrlLeft}, Cmd::WordLeft},
    {{console::Key::CtrlRight}, Cmd::WordRight},
    {{console::Key::CtrlEnd}, Cmd::WindowBottom},
    {{console::Key::CtrlPgDn}, Cmd::TextBottom},
    {{console::Key::CtrlHome}, Cmd::WindowTop},
    {{console::Key::CtrlPgUp}, Cmd::TextTop},
    {{console::Key::CtrlA}, Cmd::WordLeft},
    {{console::Key::CtrlB}, Cmd::Reformat},
    {{console::Key::CtrlC}, Cmd::PageDown},
    {{console::Key::CtrlD}, Cmd::Right},
    {{console::Key::CtrlE}, Cmd::Up},
    {{console::Key::CtrlF}, Cmd::WordRight},
    {{console::Key::CtrlG}, Cmd::DeleteChar},
    {{console::Key::Backspace}, Cmd::Backspace},  // and Ctrl-H
    {{console::Key::Tab}, Cmd::Tab},              // and Ctrl-I
    {{console::Key::Enter}, Cmd::NewLine},        // and Ctrl-M
    {{console::Key::CtrlP}, Cmd::Literal},
    {{console::Key::CtrlR}, Cmd::PageUp},
    {{console::Key::CtrlS}, Cmd::Left},
    {{console::Key::CtrlT}, Cmd::DeleteWord},
    {{console::Key::CtrlV}, Cmd::ToggleInsert},
    {{console::Key::CtrlW}, Cmd::ScrollDown},
    {{console::Key::CtrlX}, Cmd::Down},
    {{console::Key::CtrlY}, Cmd::DeleteLine},
    {{console::Key::CtrlZ}, Cmd::ScrollUp},
    {{console::Key::Esc}, Cmd::Exit},
    {{console::Key::CtrlBackspace}, Cmd::Backspace},
    {{console::Key::CtrlO, console::Key::CtrlI}, Cmd::ToggleIndent},
    {{console::Key::CtrlO, console::Key::CtrlW}, Cmd::ToggleWrap},
    {{console::Key::CtrlQ, console::Key::CtrlC}, Cmd::TextBottom},
    {{console::Key::CtrlQ, console::Key::CtrlD}, Cmd::LineEnd},
    {{console::Key::CtrlQ, console::Key::CtrlE}, Cmd::WindowTop},
    {{console::Key::CtrlQ, console::Key::CtrlL}, Cmd::RestoreLine},
    {{console::Key::CtrlQ, console::Key::CtrlR}, Cmd::TextTop},
    {{console::Key::CtrlQ, console::Key::CtrlS}, Cmd::LineStart},
    {{console::Key::CtrlQ, console::Key::CtrlX}, Cmd::WindowBottom},
    {{console::Key::CtrlQ, console::Key::CtrlY}, Cmd::DeleteToLineEnd},
};

// a begins b, or b begins a.
constexpr bool Overlap(const KeySequence& a, const KeySequence& b) {
  // Only the shorter length is compared, so two equal sequences overlap as well. Ctrl-Q alone
  // against Ctrl-Q Ctrl-C would compare one key and overlap, while Ctrl-O Ctrl-I and Ctrl-O Ctrl-W
  // differ at the second key and do not.
  int n = a.length < b.length ? a.length : b.length;
  for (int i = 0; i < n; ++i) {
    if (a.keys[static_cast<size_t>(i)] != b.keys[static_cast<size_t>(i)]) return false;
  }
  return true;
}

constexpr bool PrefixFree() {
  constexpr size_t n = std::size(Bindings);
  for (size_t i = 0; i < n; ++i) {
    // A row without keys could never be matched in full, since ReadCommand looks up at least one
    // key.
    if (Bindings[i].keys.length < 1) return false;
    // Overlap gives the same answer both ways round, so each pair is tested once.
    for (size_t j = i + 1; j < n; ++j) {
      if (Overlap(Bindings[i].keys, Bindings[j].keys)) return false;
    }
  }
  return true;
}
static_assert(PrefixFree(), "a key sequence would hide another");

}  // namespace

// The view refers to a constant table with static storage, so it stays valid for the whole run.
std::span<const EditorKeyBinding> EditorKeyTable() { return Bindings; }

KeyLookup MatchKeys(std::span<const console::Key> keys) {
  for (const EditorKeyBinding& b : Bindings) {
    std::span<const console::Key> bound = b.keys.View();
    // This also keeps std::equal from reading past the end of the shorter binding.
    if (keys.size() > bound.size()) continue;
    if (!std::equal(keys.begin(), keys.end(), bound.begin())) continue;
    // The first prefix hit is final: a full match in a later row would be a binding that begins
    // this one, which PrefixFree rules out.
    if (keys.size() < bound.size()) return {KeyMatch::Prefix, Cmd::None};
    return {KeyMatch::Full, b.command};
  }
  return {};
}

// The two steps build on each other: 'q' (113) becomes 81 and then 17. Digits, '@' (64) and bytes
// from 123 up come back unchanged.
uint8_t FoldControlLetter(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 32);
  if (ch >= 65 && ch <= 95) ch = static_cast<uint8_t>(ch - 64);
  return ch;
}

KeyCommand ReadCommand(console::Screen& screen, console::KeySource source, bool foldControlKeys) {
  std::array<console::Key, MaxKeySequence> keys{};
  size_t count = 0;
  for (;;) {
    const console::Key key = source != nullptr ? source() : screen.ReadKey();
    uint8_t ch = console::KeyChar(key);
    // The first key is never folded, or a plain letter would act as a command instead of being
    // typed.
    if (count > 0 && ch != 0 && foldControlKeys) ch = FoldControlLetter(ch);
    // The key is rebuilt from ch so that a folded letter compares equal to the control key in the
    // table; a key without a character is kept as read.
    keys[count++] = ch != 0 ? console::CharKey(ch) : key;
    KeyLookup found = MatchKeys(std::span<const console::Key>(keys.data(), count));
    // The key is returned as it was read, not folded.
    if (found.match == KeyMatch::Full) return {found.command, key};
    // Keys bound to nothing end here; an unbound single key is typed when it is a
    // character that can be shown.
    if (found.match == KeyMatch::None || count == keys.size()) {
      // The second key of an unbound pair is swallowed, not typed. Bytes from 128 up count as
      // characters that can be shown.
      bool typed = count == 1 && ch >= 32 && ch != 127;
      return {typed ? Cmd::Char : Cmd::None, key};
    }
  }
}

}  // namespace editor
