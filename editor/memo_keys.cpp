// Keys to commands. The keys read so far are looked up in the key table until they match
// a binding in full or begin none. No binding's keys begin another binding's keys, so a
// sequence ends after at most as many keys as the longest binding has.
#include <algorithm>
#include <iterator>

#include "editor/memo_internal.h"

namespace {

constexpr EditorKeyBinding Bindings[] = {
    {{Key::CtrlBreak}, Cmd::Exit},
    {{Key::AltR}, Cmd::ReformatAll},
    {{Key::F1}, Cmd::Help},
    {{Key::Home}, Cmd::LineStart},
    {{Key::Up}, Cmd::Up},
    {{Key::PgUp}, Cmd::PageUp},
    {{Key::Left}, Cmd::Left},
    {{Key::Right}, Cmd::Right},
    {{Key::End}, Cmd::LineEnd},
    {{Key::Down}, Cmd::Down},
    {{Key::PgDn}, Cmd::PageDown},
    {{Key::Ins}, Cmd::ToggleInsert},
    {{Key::Del}, Cmd::DeleteChar},
    {{Key::CtrlLeft}, Cmd::WordLeft},
    {{Key::CtrlRight}, Cmd::WordRight},
    {{Key::CtrlEnd}, Cmd::WindowBottom},
    {{Key::CtrlPgDn}, Cmd::TextBottom},
    {{Key::CtrlHome}, Cmd::WindowTop},
    {{Key::CtrlPgUp}, Cmd::TextTop},
    {{Key::CtrlA}, Cmd::WordLeft},
    {{Key::CtrlB}, Cmd::Reformat},
    {{Key::CtrlC}, Cmd::PageDown},
    {{Key::CtrlD}, Cmd::Right},
    {{Key::CtrlE}, Cmd::Up},
    {{Key::CtrlF}, Cmd::WordRight},
    {{Key::CtrlG}, Cmd::DeleteChar},
    {{Key::Backspace}, Cmd::Backspace},  // and Ctrl-H
    {{Key::Tab}, Cmd::Tab},              // and Ctrl-I
    {{Key::Enter}, Cmd::NewLine},        // and Ctrl-M
    {{Key::CtrlP}, Cmd::Literal},
    {{Key::CtrlR}, Cmd::PageUp},
    {{Key::CtrlS}, Cmd::Left},
    {{Key::CtrlT}, Cmd::DeleteWord},
    {{Key::CtrlV}, Cmd::ToggleInsert},
    {{Key::CtrlW}, Cmd::ScrollDown},
    {{Key::CtrlX}, Cmd::Down},
    {{Key::CtrlY}, Cmd::DeleteLine},
    {{Key::CtrlZ}, Cmd::ScrollUp},
    {{Key::Esc}, Cmd::Exit},
    {{Key::CtrlBackspace}, Cmd::Backspace},
    {{Key::CtrlO, Key::CtrlI}, Cmd::ToggleIndent},
    {{Key::CtrlO, Key::CtrlW}, Cmd::ToggleWrap},
    {{Key::CtrlQ, Key::CtrlC}, Cmd::TextBottom},
    {{Key::CtrlQ, Key::CtrlD}, Cmd::LineEnd},
    {{Key::CtrlQ, Key::CtrlE}, Cmd::WindowTop},
    {{Key::CtrlQ, Key::CtrlL}, Cmd::RestoreLine},
    {{Key::CtrlQ, Key::CtrlR}, Cmd::TextTop},
    {{Key::CtrlQ, Key::CtrlS}, Cmd::LineStart},
    {{Key::CtrlQ, Key::CtrlX}, Cmd::WindowBottom},
    {{Key::CtrlQ, Key::CtrlY}, Cmd::DeleteToLineEnd},
};

// a begins b, or b begins a.
constexpr bool Overlap(const KeySequence& a, const KeySequence& b) {
  int n = a.length < b.length ? a.length : b.length;
  for (int i = 0; i < n; ++i) {
    if (a.keys[static_cast<size_t>(i)] != b.keys[static_cast<size_t>(i)]) return false;
  }
  return true;
}

constexpr bool PrefixFree() {
  constexpr size_t n = std::size(Bindings);
  for (size_t i = 0; i < n; ++i) {
    if (Bindings[i].keys.length < 1) return false;
    for (size_t j = i + 1; j < n; ++j) {
      if (Overlap(Bindings[i].keys, Bindings[j].keys)) return false;
    }
  }
  return true;
}
static_assert(PrefixFree(), "a key sequence would hide another");

}  // namespace

std::span<const EditorKeyBinding> EditorKeyTable() { return Bindings; }

KeyLookup MatchKeys(std::span<const Key> keys) {
  for (const EditorKeyBinding& b : Bindings) {
    std::span<const Key> bound = b.keys.View();
    if (keys.size() > bound.size()) continue;
    if (!std::equal(keys.begin(), keys.end(), bound.begin())) continue;
    if (keys.size() < bound.size()) return {KeyMatch::Prefix, Cmd::None};
    return {KeyMatch::Full, b.command};
  }
  return {};
}

uint8_t FoldControlLetter(uint8_t ch) {
  if (ch >= 'a' && ch <= 'z') ch = static_cast<uint8_t>(ch - 32);
  if (ch >= 65 && ch <= 95) ch = static_cast<uint8_t>(ch - 64);
  return ch;
}

KeyCommand ReadCommand(Screen& screen, KeySource source, bool foldControlKeys) {
  std::array<Key, MaxKeySequence> keys{};
  size_t count = 0;
  for (;;) {
    const Key key = source != nullptr ? source() : screen.ReadKey();
    uint8_t ch = KeyChar(key);
    if (count > 0 && ch != 0 && foldControlKeys) ch = FoldControlLetter(ch);
    keys[count++] = ch != 0 ? CharKey(ch) : key;
    KeyLookup found = MatchKeys(std::span<const Key>(keys.data(), count));
    if (found.match == KeyMatch::Full) return {found.command, key};
    // Keys bound to nothing end here; an unbound single key is typed when it is a
    // character that can be shown.
    if (found.match == KeyMatch::None || count == keys.size()) {
      bool typed = count == 1 && ch >= 32 && ch != 127;
      return {typed ? Cmd::Char : Cmd::None, key};
    }
  }
}
