// Start-up and shut-down, in the order the screen and the files need: memory first
// (nothing drawn, no file touched when it is short), then the screen, then the files.
#include "app/start_up.h"

#include <new>

#include "app/data_files.h"
#include "console/screen.h"
#include "ui/error_panel.h"
#include "ui/keyboard.h"
#include "ui/messages.h"

namespace app {

namespace {

// The heap test is the allocation itself. A second start-up of one session (only the
// tests make one) keeps the buffer it already has.
bool AllocateMemoBuffer(functions::Session& session, const StartOptions& options) {
  if (options.memoBufferFails) return false;
  if (session.memoBuffer == nullptr) {
    session.memoBuffer.reset(new (std::nothrow) record::MemoBuffer());
  }
  return session.memoBuffer != nullptr;
}

}  // namespace

void LowMemoryStop(console::Screen& screen) {
  screen.SetAttr(screen.StartupAttr());
  screen.WriteChar(ui::BellCharacter);
  screen.Write(ui::NotEnoughMemory);
  screen.WriteLn();
  screen.WriteChar(ui::BellCharacter);
  screen.Write(ui::PressAnyKey);
  screen.WriteLn();
  static_cast<void>(ui::WaitForKey(screen));  // any key ends the program
}

bool StartUpScreen(functions::Session& session, const ui::Edition& edition,
                   const StartOptions& options) {
  console::Screen& screen = session.screen;
  session.edition = &edition;
  screen.Start();
  if (!AllocateMemoBuffer(session, options)) {
    LowMemoryStop(screen);
    return false;
  }
  session.attributes = ui::AttributesFor(screen.VideoMode());
  screen.SetCursorShape(console::CursorShape::Fat);
  screen.SetAttr(session.attributes.normal);
  return true;
}

bool StartUp(functions::Session& session, const ui::Edition& edition, const StartOptions& options) {
  return StartUpScreen(session, edition, options) && OpenDataFiles(session);
}

void ShutDown(functions::Session& session) {
  console::Screen& screen = session.screen;
  CloseDataFiles(session);
  screen.Clear();
  screen.SetCursorShape(console::CursorShape::Normal);
}

}  // namespace app
