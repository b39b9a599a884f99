// Key input of the screens: the key poll, the waits built on it, the press-a-key read of
// the paging pauses, the answers of the prompts, and the warning tone.
#pragma once
#include <optional>
#include <string_view>

#include "console/keys.h"
#include "console/screen.h"

namespace ui {

// Returns at once: the key waiting, or nothing.
std::optional<console::Key> PollKey(console::Screen& screen);

// Waits until a key comes and reads it. Blocks in the screen's wait instead of spinning;
// under the test script an exhausted script delivers Esc.
console::Key WaitForKey(console::Screen& screen);

// The press-a-key read of the paging pauses: reads one key, blocking when none is waiting.
console::Key ReadPressedKey(console::Screen& screen);

// Waits until the screen reports a key, then ReadPressedKey.
console::Key WaitPressedKey(console::Screen& screen);

// Is key the key of one of the characters of keys? The prompts list the keys they take,
// both letter cases where both count; a special key and Ctrl-Break are never among them.
constexpr bool IsOneOf(console::Key key, std::string_view keys) {
  return console::KeyChar(key) != 0 &&
         keys.find(static_cast<char>(console::KeyChar(key))) != std::string_view::npos;
}

// The answers of a yes-or-no question: Esc, N and Y in both cases.
constexpr std::string_view YesNoKeys = "\x1bNYny";
constexpr bool IsYes(console::Key key) {
  return key == console::CharKey('Y') || key == console::CharKey('y');
}

// What a prompt shows behind its question for the key typed: the key's character, nothing
// for a special key, which types none.
void EchoKey(console::Screen& screen, console::Key key);

// The warning tone: 33 Hz for 33 ms (a delay of 33 ms under the test script; on the terminal
// the bell, without the wait while keys are waiting).
void Beep(console::Screen& screen);

}  // namespace ui
