// Start-up and shut-down, in the order the screen and the files need: memory first
// (nothing drawn, no file touched when it is short), then the screen, then the files.
#include "app/start_up.h"

#include <new>

#include "app/data_files.h"
#include "console/screen.h"
#include "ui/error_panel.h"
#include "ui/keyboard.h"
#include "ui/messages.h"

namespace {

// The heap test is the allocation itself. A second start-up of one session (only the
// tests make one) keeps the buffer it already has.
bool AllocateMemoBuffer(Session& session, const StartOptions& options) {
  if (options.memoBufferFails) return false;
  if (session.memoBuffer == nullptr) {
    session.memoBuffer.reset(new (std::nothrow) record::MemoBuffer());
  }
  return session.memoBuffer != nullptr;
}

}  // namespace

void LowMemoryStop(Screen& screen) {
  screen.SetAttr(screen.StartupAttr());
  screen.WriteChar(BellCharacter);
  screen.Write(NotEnoughMemory);
  screen.WriteLn();
  screen.WriteChar(BellCharacter);
  screen.Write(PressAnyKey);
  screen.WriteLn();
  static_cast<void>(WaitForKey(screen));  // any key ends the program
}

bool StartUpScreen(Session& session, const Edition& edition, const StartOptions& options) {
  Screen& screen = session.screen;
  session.edition = &edition;
  screen.Start();
  if (!AllocateMemoBuffer(session, options)) {
    LowMemoryStop(screen);
    return false;
  }
  session.attributes = AttributesFor(screen.VideoMode());
  screen.SetCursorShape(CursorShape::Fat);
  screen.SetAttr(session.attributes.normal);
  return true;
}

bool StartUp(Session& session, const Edition& edition, const StartOptions& options) {
  return StartUpScreen(session, edition, options) && OpenDataFiles(session);
}

void ShutDown(Session& session) {
  Screen& screen = session.screen;
  CloseDataFiles(session);
  screen.Clear();
  screen.SetCursorShape(CursorShape::Normal);
}
