// memo_demo: the memo editor in a real terminal, set up as the enter function sets it up
// (window 1,9 to 78,22, the normal and highlight attributes of the video mode, insert,
// auto-indent, word wrap, tab 8, margin 76, 100 lines, a 4096-byte buffer). For the
// end-to-end tests.
//
//   memo_demo OUT [IN]   edits the text of IN (its bytes up to the first 26, at most
//                        4093), or an empty text; on leaving writes the text and its end
//                        mark to OUT, and "LINES n" on row 24 of the screen
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/screen.h"
#include "console/terminal_backend.h"
#include "editor/memo_editor.h"

namespace {

constexpr int BufferSize = 4096;
std::array<uint8_t, BufferSize> Buffer{};

bool ReadText(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  size_t n = std::fread(Buffer.data(), 1, BufferSize - 3, f);
  std::fclose(f);
  Buffer[n] = 26;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: memo_demo OUT [IN]\n");
    return 2;
  }
  if (argc == 3 && !ReadText(argv[2])) {
    std::perror(argv[2]);
    return 2;
  }
  console::TerminalBackend terminal;
  console::Screen screen(terminal);
  screen.Start();
  bool colour = screen.VideoMode() == console::VideoModeColour;
  uint8_t normal = colour ? 0x17 : 0x07;
  uint8_t highlight = colour ? 0x71 : 0x70;
  screen.SetAttr(normal);
  screen.Clear();
  screen.FastWrite("MEMO DEMO", 1, 1, highlight);
  screen.SetCursorShape(console::CursorShape::Fat);

  const editor::EditorSettings settings{
      .window = {.left = 1, .top = 9, .right = 78, .bottom = 22},
      .textAttribute = normal,
      .controlAttribute = highlight,
      .tabSize = 8,
      .margin = 76,
      .maxLines = 100,
  };
  editor::MemoEditor ed = editor::OpenMemoEditor(screen, settings, Buffer);
  editor::EditMemo(ed);

  std::string status = "LINES " + std::to_string(ed.lineCount) + (ed.modified ? " CHANGED" : "");
  screen.FastWrite(status, 24, 1, normal);
  screen.Push();
  screen.Stop();

  FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fwrite(Buffer.data(), 1, static_cast<size_t>(ed.textEnd) + 1, out);  // with the end mark
  std::fclose(out);
  return 0;
}
