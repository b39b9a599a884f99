// The terminal side of the screen kit. Two implementations exist: the terminal backend
// (ncursesw, linked into the programs) and the script backend (linked into the tests).
// The choice is made by linking one of the two libraries, so no calls are indirect.
#pragma once
#include <cstdint>

struct ScreenKit;

// Sets up the terminal (or the script) and sets kit.videoMode.
void BackendStart(ScreenKit& kit);
// Restores the terminal; kit is the last screen, shown again where the backend can.
void BackendStop(const ScreenKit& kit);
// Shows the cells and cursor that changed since the last push. force: write now even if
// the backend would otherwise hold back writes to limit their rate.
void BackendPush(const ScreenKit& kit, bool force);
// Is a whole keystroke waiting? Never blocks.
bool BackendKeyWaiting();
// Blocks until a keystroke is waiting.
void BackendWaitKey();
// Takes one keystroke as a PC key word (character low, scan code high). Blocks.
uint16_t BackendReadKey();
// Waits ms milliseconds.
void BackendDelay(int ms);
// Tone on (hz > 0) and off (hz == 0).
void BackendSound(int hz);
// The bell character was written.
void BackendBell();
