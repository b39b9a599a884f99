// The one-line input field. The field lives at a linear screen position (80 columns a
// row), so a text that runs past column 80 simply continues on the next row, both on the
// screen (the kit wraps) and in the caret arithmetic.
//
// Invariant inside LineField: 0 <= caret <= length == text.len <= 255.
#include "ui/line_field.h"

#include <cassert>

#include "console/screen_kit.h"
#include "ui/app_state.h"
#include "ui/keyboard.h"

namespace {

constexpr int16_t Width = ScreenWidth;

struct Field {
  ShortText& text;
  uint8_t maximum;
  int16_t start;   // linear position of the first character
  int16_t caret;   // characters before the caret
};

void PlaceCursor(const Field& f, int16_t offset) {
  int16_t p = static_cast<int16_t>(f.start + offset);
  KitGotoXY(ColumnOf(p, Width), RowOf(p, Width));
}

// Writes the characters from..len-1 of the text at the cursor.
void WriteFrom(const ShortText& text, int from) {
  for (int i = from; i < text.len; ++i) KitWriteChar(static_cast<uint8_t>(text.data[i]));
}

// Removes the character at index i (0-based).
void RemoveAt(ShortText& text, int i) {
  for (int j = i; j + 1 < text.len; ++j) text.data[j] = text.data[j + 1];
  --text.len;
}

void EndField() { KitWriteLn(); }

void Backspace(Field& f) {
  if (f.text.len == 0 || f.caret == 0) return;
  PlaceCursor(f, static_cast<int16_t>(f.caret - 1));
  WriteFrom(f.text, f.caret);
  KitWriteChar(' ');
  RemoveAt(f.text, f.caret - 1);
  --f.caret;
  PlaceCursor(f, f.caret);
}

void Delete(Field& f) {
  if (f.caret >= f.text.len) return;
  PlaceCursor(f, f.caret);
  WriteFrom(f.text, f.caret + 1);
  KitWriteChar(' ');
  RemoveAt(f.text, f.caret);
  PlaceCursor(f, f.caret);
}

void Type(Field& f, KeyCode k, bool overtype) {
  if (f.maximum <= f.text.len) {
    Beep();
    return;
  }
  PlaceCursor(f, f.caret);
  KitWriteChar(k);
  if (!overtype) {
    WriteFrom(f.text, f.caret);
    for (int j = f.text.len; j > f.caret; --j) f.text.data[j] = f.text.data[j - 1];
    ++f.text.len;
  } else {
    WriteFrom(f.text, f.caret + 1);
    if (f.caret == f.text.len) ++f.text.len;
  }
  f.text.data[f.caret] = static_cast<char>(k);
  ++f.caret;
  PlaceCursor(f, f.caret);
}

}  // namespace

void LineField(ShortText& text, uint8_t maximum) {
  text = TrimRight(text);
  Field f{text, maximum, LinearPosition(static_cast<int16_t>(KitWhereX()),
                                        static_cast<int16_t>(KitWhereY()), Width),
          static_cast<int16_t>(text.len)};
  WriteFrom(text, 0);
  PlaceCursor(f, f.caret);
  bool overtype = true;
  InputAborted = false;
  for (;;) {
    assert(f.caret >= 0 && f.caret <= f.text.len);
    WaitForKey(CurrentKey);
    switch (CurrentKey) {
      case KeyCodeEsc:
        PlaceCursor(f, f.caret);
        EndField();
        InputAborted = true;
        return;
      case KeyCodeEnter:
        PlaceCursor(f, f.caret);
        EndField();
        return;
      case KeyCodeBackspace:
        Backspace(f);
        break;
      case KeyCodeLeft:
        if (f.caret > 0) --f.caret;
        PlaceCursor(f, f.caret);
        break;
      case KeyCodeRight:
        if (f.caret < f.text.len) ++f.caret;
        PlaceCursor(f, f.caret);
        break;
      case KeyCodeDel:
        Delete(f);
        break;
      case KeyCodeIns:
        overtype = !overtype;
        break;
      default:
        Type(f, CurrentKey, overtype);
        break;
    }
  }
}

ShortText TrimRight(const ShortText& text) {
  ShortText out = text;
  while (out.len > 0 && out.data[out.len - 1] == ' ') --out.len;
  return out;
}

int16_t LinearPosition(int16_t column, int16_t row, int16_t width) {
  return static_cast<int16_t>((row - 1) * width + column);
}

int16_t ColumnOf(int16_t position, int16_t width) {
  return static_cast<int16_t>((position - 1) % width + 1);
}

int16_t RowOf(int16_t position, int16_t width) {
  return static_cast<int16_t>((position - 1) / width + 1);
}
