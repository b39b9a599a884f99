// The one-line input field. The field lives at a linear screen position (0-based, 80
// columns a row), so a text that runs past column 80 simply continues on the next row,
// both on the screen (which wraps) and in the caret arithmetic.
//
// Invariant inside LineField: 0 <= caret <= text.len <= 255.
#include "ui/line_field.h"

#include <cassert>

#include "console/keys.h"
#include "console/screen.h"
#include "ui/keyboard.h"

namespace ui {

namespace {

struct Field {
  console::Screen& screen;
  console::ShortText& text;
  uint8_t maximum;
  int start;  // linear position of the first character: (row - 1) * 80 + column - 1
  int caret;  // characters before the caret
};

// The screen's 1-based column and row of a linear position.
void PlaceCursor(const Field& f, int offset) {
  const int p = f.start + offset;
  f.screen.GotoXY(p % console::ScreenWidth + 1, p / console::ScreenWidth + 1);
}

// Writes the characters from..len-1 of the text at the cursor.
void WriteFrom(console::Screen& screen, const console::ShortText& text, int from) {
  for (int i = from; i < text.len; ++i)
    screen.WriteChar(static_cast<uint8_t>(console::CharAt(text, i)));
}

void RemoveAt(console::ShortText& text, int i) {
  for (int j = i; j + 1 < text.len; ++j) console::CharAt(text, j) = console::CharAt(text, j + 1);
  --text.len;
}

void TrimRight(console::ShortText& text) {
  while (text.len > 0 && console::CharAt(text, text.len - 1) == ' ') --text.len;
}

void Backspace(Field& f) {
  if (f.text.len == 0 || f.caret == 0) return;
  PlaceCursor(f, f.caret - 1);
  WriteFrom(f.screen, f.text, f.caret);
  f.screen.WriteChar(' ');
  RemoveAt(f.text, f.caret - 1);
  --f.caret;
  PlaceCursor(f, f.caret);
}

void Delete(Field& f) {
  if (f.caret >= f.text.len) return;
  PlaceCursor(f, f.caret);
  WriteFrom(f.screen, f.text, f.caret + 1);
  f.screen.WriteChar(' ');
  RemoveAt(f.text, f.caret);
  PlaceCursor(f, f.caret);
}

constexpr uint8_t DeleteCharacter = 127;

// A character the field stores: a control character would end up in the data as a glyph
// nobody typed (a special key types 0, which is one).
constexpr bool IsTypable(uint8_t ch) { return ch >= ' ' && ch != DeleteCharacter; }

void Type(Field& f, uint8_t k, bool overtype) {
  if (f.maximum <= f.text.len) {
    Beep(f.screen);
    return;
  }
  PlaceCursor(f, f.caret);
  f.screen.WriteChar(k);
  if (!overtype) {
    WriteFrom(f.screen, f.text, f.caret);
    for (int j = f.text.len; j > f.caret; --j)
      console::CharAt(f.text, j) = console::CharAt(f.text, j - 1);
    ++f.text.len;
  } else {
    WriteFrom(f.screen, f.text, f.caret + 1);
    if (f.caret == f.text.len) ++f.text.len;
  }
  console::CharAt(f.text, f.caret) = static_cast<char>(k);
  ++f.caret;
  PlaceCursor(f, f.caret);
}

}  // namespace

FieldEnd LineField(console::Screen& screen, console::ShortText& text, uint8_t maximum) {
  TrimRight(text);
  Field f{screen, text, maximum, (screen.WhereY() - 1) * console::ScreenWidth + screen.WhereX() - 1,
          text.len};
  WriteFrom(screen, text, 0);
  PlaceCursor(f, f.caret);
  bool overtype = true;
  for (;;) {
    assert(f.caret >= 0 && f.caret <= f.text.len);
    const console::Key key = screen.ReadKey();
    switch (key) {
      case console::Key::Esc:
      case console::Key::Enter:
        PlaceCursor(f, f.caret);
        screen.WriteLn();
        return key == console::Key::Esc ? FieldEnd::Aborted : FieldEnd::Accepted;
      case console::Key::Backspace: Backspace(f); break;
      case console::Key::Left:
        if (f.caret > 0) --f.caret;
        PlaceCursor(f, f.caret);
        break;
      case console::Key::Right:
        if (f.caret < f.text.len) ++f.caret;
        PlaceCursor(f, f.caret);
        break;
      case console::Key::Home:
        f.caret = 0;
        PlaceCursor(f, f.caret);
        break;
      case console::Key::End:
        f.caret = f.text.len;
        PlaceCursor(f, f.caret);
        break;
      case console::Key::Del: Delete(f); break;
      case console::Key::Ins: overtype = !overtype; break;
      default:
        if (IsTypable(console::KeyChar(key))) {
          Type(f, console::KeyChar(key), overtype);
        } else {
          Beep(screen);  // another special key or control character: nothing to store
        }
        break;
    }
  }
}

}  // namespace ui
