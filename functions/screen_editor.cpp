// The screen-editor input of a memo: the memo editor on its own buffer, and the memo
// buffer rebuilt from the editor's lines when the user leaves it.
#include <cassert>

#include "console/screen_kit.h"
#include "editor/memo_editor.h"
#include "functions/screen_editor.h"
#include "record/current_record.h"
#include "record/memo_lines.h"
#include "storage/dbase_format.h"
#include "ui/app_state.h"
#include "ui/keyboard.h"

std::array<uint8_t, MemoBufferSize> EditorBuffer{};
MemoEditor MemoEdit{};
KeySource EditorKeys = KitReadKeyWord;

namespace {

constexpr int EditorHeadingRow = 7;

void WriteHeading() {
  KitGotoXY(1, EditorHeadingRow);
  for (int i = 0; i < 79; ++i) KitWriteChar(' ');
  KitGotoXY(1, EditorHeadingRow);
  KitWrite("Input by Full Screen Editor, 4030 characters maximum.");
  KitWriteLn();
}

// Line n of the editor, cut to what the memo buffer still holds, goes into it.
void CopyEditorLine(int n) {
  CurrentRecordState& r = CurrentRecord;
  r.MemoLine = MemoLine(MemoEdit, n);
  if (CutMemoLineToRoom()) AppendMemoLine();
}

}  // namespace

void ScreenEditorInput(bool newMemo) {
  CurrentRecordState& r = CurrentRecord;
  WriteHeading();
  r.MemoCursor = 0;
  r.MemoByteCount = 0;
  if (newMemo) {
    EditorBuffer.fill(0);
  } else {
    LoadEditorBuffer();
    r.MemoCursor = 0;
  }
  const EditorSettings settings{
      .window = {.left = 1, .top = 9, .right = 78, .bottom = 22},
      .textAttribute = NormalAttr,
      .controlAttribute = HighlightAttr,
      .insertMode = true,
      .autoIndent = true,
      .wordWrap = true,
      .tabSize = 8,
      .margin = 76,
      .maxLines = 100,
      .readKey = EditorKeys,
      .warn = Beep,  // typing the editor refuses is heard, like a refused key in a field
  };
  MemoEdit = OpenMemoEditor(settings, EditorBuffer);
  EditMemo(MemoEdit);

  // The editor counts the text after the last CR LF as a line of its own: empty when the
  // user ended the last line with Enter, and then left out. Text typed on the last line
  // without Enter is kept; an empty text is one empty line.
  const int n = MemoEdit.lineCount;
  assert(n >= 1);
  for (int i = 1; i < n; ++i) CopyEditorLine(i);
  if (n == 1 || LineLength(MemoEdit, n) > 0) CopyEditorLine(n);
  EndMemoText();
}

void LoadEditorBuffer() {
  CurrentRecordState& r = CurrentRecord;
  assert(MemoBuffer != nullptr && r.MemoCursor >= 0 && r.MemoCursor <= MemoBufferSize);
  int32_t copied = 0;
  while (r.MemoCursor + copied < MemoBufferSize) {
    uint8_t b = MemoBuffer[r.MemoCursor + copied];
    if (b == storage::EndByte || b == 0) break;
    EditorBuffer[copied] = b;
    ++copied;
  }
  // Without an end the text is cut so that its end byte still fits.
  if (copied == MemoBufferSize) --copied;
  EditorBuffer[copied] = storage::EndByte;
  r.MemoCursor += copied;
}
