#include "ui/title.h"

#include "console/screen.h"

void ShowTitle(Screen& screen, const Edition& edition, const ScreenAttributes& attributes) {
  screen.Clear();
  screen.SetAttr(attributes.highlight);
  screen.GotoXY(edition.titleColumn, 1);
  screen.Write(edition.title);
  screen.WriteLn();
  screen.SetAttr(attributes.normal);
}
