// The first station's screen of a test program (tests/support/test_screen.h).
#include "tests/support/test_screen.h"

console::ScriptBackend& TestScript() {
  static console::ScriptBackend script;
  return script;
}

console::Screen& TestScreen() {
  static console::Screen screen(TestScript());
  return screen;
}
