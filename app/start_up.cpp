// Start-up and shut-down, in the order the screen and the files need: memory first
// (nothing drawn, no file touched when it is short), then the screen, then the files.
#include "app/start_up.h"

#include <new>

#include "console/screen_kit.h"
#include "ui/app_state.h"
#include "app/data_files.h"
#include "ui/keyboard.h"

namespace {

// The heap test is the allocation itself. A second start-up in one process (only the
// tests do that) keeps the buffer it already has.
bool AllocateMemoBuffer() {
  if (MemoBufferAllocFails) return false;
  if (MemoBuffer == nullptr) MemoBuffer = new (std::nothrow) uint8_t[MemoBufferSize]();
  return MemoBuffer != nullptr;
}

}  // namespace

void LowMemoryStop() {
  KitSetAttr(Kit.startupAttr);
  KitWriteChar(7);
  KitWrite("Not enough memory to run program.");
  KitWriteLn();
  KitWriteChar(7);
  KitWrite("Press any key.");
  KitWriteLn();
  KeyCode key = 0;
  WaitForKey(key);
}

bool StartUpScreen(const Edition& edition) {
  ActiveEdition = &edition;
  KitStart();
  if (!AllocateMemoBuffer()) {
    LowMemoryStop();
    return false;
  }
  if (KitVideoMode() == VideoModeColour) {
    NormalAttr = ColourNormalAttr;
    HighlightAttr = ColourHighlightAttr;
  } else {
    NormalAttr = MonoNormalAttr;
    HighlightAttr = MonoHighlightAttr;
  }
  KitSetCursorShape(CursorShape::Fat);
  InputAborted = false;
  KitSetAttr(NormalAttr);
  return true;
}

bool StartUp(const Edition& edition, storage::FileSystem& files) {
  return StartUpScreen(edition) && OpenDataFiles(files);
}

void ShutDown() {
  CloseDataFiles();
  KitClearScreen();
  KitSetCursorShape(CursorShape::Normal);
}
