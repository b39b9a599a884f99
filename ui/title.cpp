#include "ui/title.h"

#include "console/screen.h"

namespace ui {

void ShowTitle(console::Screen& screen, const Edition& edition,
               const ScreenAttributes& attributes) {
  screen.Clear();
  screen.SetAttr(attributes.highlight);
  screen.GotoXY(edition.titleColumn, 1);
  screen.Write(edition.title);
  screen.WriteLn();
  screen.SetAttr(attributes.normal);
}

}  // namespace ui
