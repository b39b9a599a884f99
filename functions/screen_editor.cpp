// The screen-editor input of a memo: the memo editor on its own buffer, and the memo
// buffer rebuilt from the editor's lines when the user leaves it.
#include "functions/screen_editor.h"

#include <algorithm>
#include <cassert>

#include "console/screen.h"
#include "record/line_break.h"
#include "record/memo_text.h"
#include "storage/dbase_format.h"
#include "ui/keyboard.h"

namespace functions {

namespace {

constexpr int EditorHeadingRow = 7;
constexpr int HeadingBlanks = 79;
constexpr std::string_view EditorHeading = "Input by Full Screen Editor, 4030 characters maximum.";

void WriteHeading(console::Screen& screen) {
  screen.GotoXY(1, EditorHeadingRow);
  for (int i = 0; i < HeadingBlanks; ++i) screen.WriteChar(' ');
  screen.GotoXY(1, EditorHeadingRow);
  screen.Write(EditorHeading);
  screen.WriteLn();
}

// Line n of the editor, whole, and CR LF go into memo at at, cut so that they and the end
// byte still fit; false when not even the CR LF fits. at moves past them.
bool CopyEditorLine(editor::MemoEditor& editor, int n, std::span<uint8_t> memo, std::size_t& at) {
  if (at + 3 > memo.size()) return false;
  const auto start = static_cast<std::size_t>(editor::LineStart(editor, n));
  const std::size_t length =
      std::min(static_cast<std::size_t>(editor::LineLength(editor, n)), memo.size() - 3 - at);
  std::copy_n(editor.buffer.begin() + static_cast<std::ptrdiff_t>(start), length,
              memo.begin() + static_cast<std::ptrdiff_t>(at));
  at += length;
  memo[at++] = record::CR;
  memo[at++] = record::LF;
  return true;
}

}  // namespace

std::size_t LoadEditorBuffer(std::span<const uint8_t> memo, std::span<uint8_t> editor) {
  assert(editor.size() >= memo.size() && !editor.empty());
  const auto end = std::find_if(memo.begin(), memo.end(),
                                [](uint8_t b) { return b == storage::EndByte || b == 0; });
  std::size_t copied = static_cast<std::size_t>(end - memo.begin());
  // Without an end the text is cut so that its end byte still fits.
  if (copied == editor.size()) --copied;
  std::copy_n(memo.begin(), copied, editor.begin());
  editor[copied] = storage::EndByte;
  return copied;
}

editor::EditorSettings MemoEditorSettings(const Session& session) {
  return {
      .window = {.left = 1, .top = 9, .right = 78, .bottom = 22},
      .textAttribute = session.attributes.normal,
      .controlAttribute = session.attributes.highlight,
      .insertMode = true,
      .autoIndent = true,
      .wordWrap = true,
      .tabSize = 8,
      .margin = static_cast<int>(record::EditorMargin),
      .maxLines = 100,
      .maxLineLength = static_cast<int>(record::EditorLineLength),
      .readKey = session.editorKeys,
      .warn = ui::Beep,  // typing the editor refuses is heard, like a refused key in a field
  };
}

void ScreenEditorInput(Session& session, bool newMemo) {
  console::Screen& screen = session.screen;
  WriteHeading(screen);
  if (newMemo) {
    session.editorBuffer.fill(0);
  } else {
    LoadEditorBuffer(session.MemoBytes(), session.editorBuffer);
  }
  editor::MemoEditor& editor = session.memoEditor;
  editor =
      editor::OpenMemoEditor(session.screen, MemoEditorSettings(session), session.editorBuffer);
  editor::EditMemo(editor);

  // A stored text the user did not change stays byte for byte as it was: the memo buffer
  // keeps it (its last line without CR LF, say, or a line longer than typing makes).
  if (!newMemo && !editor.modified) return;
  // The editor counts the text after the last CR LF as a line of its own: empty when the
  // user ended the last line with Enter, and then left out. Text typed on the last line
  // without Enter is kept; an empty text is one empty line. Lines go in whole, however
  // long.
  std::span<uint8_t> memo = session.MemoBytes();
  std::size_t at = 0;
  const int n = editor.lineCount;
  assert(n >= 1);
  bool fits = true;
  for (int i = 1; i < n && fits; ++i) fits = CopyEditorLine(editor, i, memo, at);
  if (fits && (n == 1 || editor::LineLength(editor, n) > 0)) CopyEditorLine(editor, n, memo, at);
  memo[at] = storage::EndByte;
}

}  // namespace functions
