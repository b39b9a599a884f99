// The memo line writers and the copy of the memo buffer into the editor's buffer.
#include "records/memo_lines.h"

#include <cassert>
#include <cstring>

#include "memo/memo.h"
#include "records/current_record.h"

std::array<uint8_t, MemoBufferSize> EditorBuffer{};

namespace {

// CR LF behind a line and the end byte behind the text.
constexpr int32_t LineEndBytes = 2;
constexpr int32_t EndBytes = 1;

}  // namespace

void AppendMemoLine() {
  CurrentRecordState& r = CurrentRecord;
  const int32_t len = r.MemoLine.len;
  assert(MemoBuffer != nullptr && r.MemoCursor >= 0);
  assert(r.MemoCursor + len + LineEndBytes + EndBytes <= MemoBufferSize);
  std::memcpy(MemoBuffer + r.MemoCursor, r.MemoLine.data.data(), static_cast<size_t>(len));
  MemoBuffer[r.MemoCursor + len] = 13;
  MemoBuffer[r.MemoCursor + len + 1] = 10;
  r.MemoCursor += len + LineEndBytes;
  r.MemoByteCount += len + LineEndBytes;
}

void EndMemoText() {
  CurrentRecordState& r = CurrentRecord;
  assert(MemoBuffer != nullptr && r.MemoCursor >= 0 && r.MemoCursor < MemoBufferSize);
  MemoBuffer[r.MemoCursor] = MemoEndByte;
  r.MemoCursor += EndBytes;
  r.MemoByteCount += EndBytes;
}

bool CutMemoLineToRoom() {
  CurrentRecordState& r = CurrentRecord;
  const int32_t room = MemoBufferSize - r.MemoByteCount - LineEndBytes - EndBytes;
  if (room < 0) return false;
  if (r.MemoLine.len > room) r.MemoLine.len = static_cast<uint8_t>(room);
  return true;
}

void LoadEditorBuffer() {
  CurrentRecordState& r = CurrentRecord;
  assert(MemoBuffer != nullptr && r.MemoCursor >= 0 && r.MemoCursor <= MemoBufferSize);
  int32_t copied = 0;
  while (r.MemoCursor + copied < MemoBufferSize) {
    uint8_t b = MemoBuffer[r.MemoCursor + copied];
    if (b == MemoEndByte || b == 0) break;
    EditorBuffer[copied] = b;
    ++copied;
  }
  // Without an end the text is cut so that its end byte still fits.
  if (copied == MemoBufferSize) --copied;
  EditorBuffer[copied] = MemoEndByte;
  r.MemoCursor += copied;
}
