/*
 * Clears the screen and draws its title from the edition and attributes the caller passes.
 */
#include "ui/title.h"

#include "console/screen_kit.h"

void ShowTitle(const Edition& edition, const ScreenAttributes& attributes) {
  KitClearScreen();
  KitSetAttr(attributes.highlight);
  KitGotoXY(edition.titleColumn, 1);
  KitWrite(edition.title);
  KitWriteLn();
  KitSetAttr(attributes.normal);
}
