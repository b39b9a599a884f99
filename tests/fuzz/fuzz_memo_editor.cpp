// Fuzz target: random texts and random keys through EditMemo on the scripted console.
// The editor asserts its text and window invariants after every command (asserts are on
// in the fuzz build); here nothing may crash, no sanitizer may complain, and the text
// must be sound after each call, whatever the settings, window, buffer and keys.
//
// Input:
//   byte 0      switches: insert, auto-indent, wrap, read-only, equal attributes,
//               foldControlKeys, deleteJoinsLines, indentEndsParagraph (bit 0 to 7)
//   bytes 1-4   window: left, width, top, height (taken modulo what fits the screen)
//   bytes 5-6   buffer size 3 .. 802
//   byte 7      line limit (0 .. 39, 0 for none)
//   byte 8      wrap margin (0: the window's width)
//   byte 9      maxLineLength (80 from 200 on, else 1 .. 200)
//   byte 10     tab size 0 .. 15
//   byte 11     a second EditMemo call takes the keys from this index on (0: none)
//   bytes 12-13 text length n, then n text bytes (0xFF stands for CR LF)
//   byte        read when the text leaves room in the buffer: the end mark follows the
//               text unless it is 0 mod 4
//   the rest    keys: a byte below 0x80 is that character, 0x80 .. 0xDF an extended key
//               or key word of a list, 0xE0 and the next byte that byte as a character
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/keys.h"
#include "console/screen.h"
#include "console/script.h"
#include "editor/memo_editor.h"

using console::Key;

namespace {

constexpr Key Extended[] = {Key::CtrlBreak,
                            Key::F1,
                            Key::F2,
                            Key::Home,
                            Key::Up,
                            Key::PgUp,
                            Key::Left,
                            Key::Right,
                            Key::End,
                            Key::Down,
                            Key::PgDn,
                            Key::Ins,
                            Key::Del,
                            Key::CtrlLeft,
                            Key::CtrlRight,
                            Key::CtrlEnd,
                            Key::CtrlPgDn,
                            Key::CtrlHome,
                            Key::CtrlPgUp,
                            console::AltKey('R'),
                            console::AltKey('X'),
                            Key::Enter,
                            Key::Backspace,
                            Key::Tab,
                            Key::Esc,
                            Key::ShiftTab};

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos;
  uint8_t Next() { return pos < size ? data[pos++] : 0; }
};

void NoError(const editor::MemoEditor&, editor::MemoError) {}
void NoSound(console::Screen&) {}

// The text as the record holds it after a call.
void CheckText(editor::MemoEditor& ed, int loadedEnd) {
  const uint8_t* b = ed.buffer.data();
  const int size = static_cast<int>(ed.buffer.size());
  int end = ed.textEnd;
  if (end < 0 || end >= size || b[end] != 26) std::abort();
  if (std::memchr(b, 26, static_cast<size_t>(end)) != nullptr) std::abort();
  if (end + 3 > size && end > loadedEnd) std::abort();
  int lines = 1;
  for (int p = 0; p + 1 < end; ++p) {
    if (b[p] == 13 && b[p + 1] == 10) {
      ++lines;
      ++p;
    }
  }
  if (lines != ed.lineCount) std::abort();
  if (ed.curLine < 1 || ed.curLine > ed.lineCount || ed.topLine < 1 || ed.topLine > ed.curLine) {
    std::abort();
  }
  size_t total = 0;
  for (int n = 1; n <= ed.lineCount; ++n) total += editor::MemoLine(ed, n).len;
  if (total > static_cast<size_t>(end)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size, 0};
  uint8_t flags = in.Next();
  int left = 1 + in.Next() % console::ScreenWidth;
  int right = left + in.Next() % (console::ScreenWidth - left + 1);
  int top = 1 + in.Next() % console::ScreenHeight;
  int bottom = top + in.Next() % (console::ScreenHeight - top + 1);
  int sizeHigh = in.Next();
  int bufferSize = 3 + (sizeHigh << 8 | in.Next()) % 800;
  int maxLines = in.Next() % 40;
  int margin = in.Next();
  uint8_t lineLength = in.Next();
  int tabSize = in.Next() % 16;
  size_t secondCall = in.Next();
  size_t textLength = in.Next();
  textLength |= static_cast<size_t>(in.Next()) << 8;
  textLength %= static_cast<size_t>(bufferSize) + 1;

  std::vector<uint8_t> buffer(static_cast<size_t>(bufferSize), 0);
  size_t t = 0;
  for (size_t i = 0; i < textLength && t < buffer.size(); ++i) {
    uint8_t b = in.Next();
    if (b == 0xFF) {
      buffer[t++] = 13;
      if (t < buffer.size()) buffer[t++] = 10;
    } else {
      buffer[t++] = b;
    }
  }
  if (t < buffer.size() && in.Next() % 4 != 0) buffer[t] = 26;

  console::ScriptBackend script;
  console::Screen screen(script);
  screen.Start();
  std::vector<console::TestKey> keys;
  while (in.pos < in.size) {
    uint8_t b = in.Next();
    if (b < 0x80) {
      keys.push_back(b);
    } else if (b < 0xE0) {
      keys.push_back(Extended[(b - 0x80) % (sizeof Extended / sizeof Extended[0])]);
    } else {
      keys.push_back(in.Next());
    }
  }
  size_t split = secondCall == 0 || secondCall > keys.size() ? keys.size() : secondCall;

  const editor::EditorSettings settings{
      .window = {.left = left, .top = top, .right = right, .bottom = bottom},
      .textAttribute = 0x17,
      .controlAttribute = static_cast<uint8_t>(flags & 0x10 ? 0x17 : 0x71),
      .insertMode = (flags & 1) != 0,
      .autoIndent = (flags & 2) != 0,
      .wordWrap = (flags & 4) != 0,
      .tabSize = tabSize,
      .margin = margin,
      .maxLines = maxLines,
      .maxLineLength = lineLength >= 200 ? 80 : 1 + lineLength % 200,
      .indentEndsParagraph = (flags & 0x80) != 0,
      .deleteJoinsLines = (flags & 0x40) != 0,
      .foldControlKeys = (flags & 0x20) != 0,
      .warn = NoSound,
      .onError = NoError,
  };
  editor::MemoEditor ed = editor::OpenMemoEditor(screen, settings, buffer);
  int loadedEnd = ed.textEnd;

  for (size_t i = 0; i < split; ++i) script.AddKey(keys[i]);
  editor::EditMemo(ed, flags & 8 ? editor::MemoAccess::ReadOnly : editor::MemoAccess::ReadWrite);
  CheckText(ed, loadedEnd);
  if (split < keys.size()) {
    for (size_t i = split; i < keys.size(); ++i) script.AddKey(keys[i]);
    editor::EditMemo(ed);
    CheckText(ed, loadedEnd);
  }
  return 0;
}
