// The process-wide state; StartUp gives it its start values.
#include "ui/app_state.h"

#include "ui/edition.h"

uint8_t NormalAttr = MonoNormalAttr;
uint8_t HighlightAttr = MonoHighlightAttr;
KeyCode MenuChoice = 0;
// MemoBufferBytes spans the full size whatever this pointer holds, so it must not be used while
// this is null.
uint8_t* MemoBuffer = nullptr;
ShortText TableFileName;
ShortText MemoFileName;
std::optional<storage::Table> Table;
std::optional<storage::MemoFile> Memo;
KeyCode CurrentKey = 0;
bool InputAborted = false;
KeyCode PauseKey = 0;
bool MemoBufferAllocFails = false;

// Points at a constant that lives as long as the process, so it is never freed.
const Edition* ActiveEdition = &QrkEdition;

// The first list holding the key wins, so a key belongs in one list only. With QrkEdition, '3'
// misses findKeys and enterKeys and gives Edit.
MenuAction MenuActionOf(const Edition& edition, KeyCode key) {
  const char c = static_cast<char>(key);
  if (edition.findKeys.find(c) != std::string_view::npos) return MenuAction::Find;
  if (edition.enterKeys.find(c) != std::string_view::npos) return MenuAction::Enter;
  if (edition.editKeys.find(c) != std::string_view::npos) return MenuAction::Edit;
  if (edition.removeKeys.find(c) != std::string_view::npos) return MenuAction::Remove;
  if (edition.printKeys.find(c) != std::string_view::npos) return MenuAction::Print;
  if (edition.exitKeys.find(c) != std::string_view::npos) return MenuAction::Exit;
  return MenuAction::None;
}
