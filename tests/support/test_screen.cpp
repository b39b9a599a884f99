// The first station's screen of a test program (tests/support/test_screen.h).
#include "tests/support/test_screen.h"

ScriptBackend& TestScript() {
  static ScriptBackend script;
  return script;
}

Screen& TestScreen() {
  static Screen screen(TestScript());
  return screen;
}
