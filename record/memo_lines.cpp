// The memo line writers.
#include "record/memo_lines.h"

#include <cassert>
#include <cstring>

#include "storage/dbase_format.h"
#include "record/current_record.h"

namespace {

// CR LF behind a line and the end byte behind the text.
constexpr int32_t LineEndBytes = 2;
constexpr int32_t EndBytes = 1;

}  // namespace

void AppendMemoLine() {
  CurrentRecordState& r = CurrentRecord;
  const int32_t len = r.MemoLine.len;
  assert(MemoBuffer != nullptr && r.MemoCursor >= 0);
  // Counting the end byte here as well keeps one byte free after each line, so EndMemoText has
  // room even behind a line that fills the buffer.
  assert(r.MemoCursor + len + LineEndBytes + EndBytes <= MemoBufferSize);
  std::memcpy(MemoBuffer + r.MemoCursor, r.MemoLine.data.data(), static_cast<size_t>(len));
  MemoBuffer[r.MemoCursor + len] = 13;
  MemoBuffer[r.MemoCursor + len + 1] = 10;
  r.MemoCursor += len + LineEndBytes;
  r.MemoByteCount += len + LineEndBytes;
}

// Comes after the last line: readers stop at the end byte, so a line appended later would not be
// seen.
void EndMemoText() {
  CurrentRecordState& r = CurrentRecord;
  assert(MemoBuffer != nullptr && r.MemoCursor >= 0 && r.MemoCursor < MemoBufferSize);
  MemoBuffer[r.MemoCursor] = storage::EndByte;
  r.MemoCursor += EndBytes;
  r.MemoByteCount += EndBytes;
}

bool CutMemoLineToRoom() {
  CurrentRecordState& r = CurrentRecord;
  // With 10 bytes left, room is 7. This counts from MemoByteCount while AppendMemoLine writes at
  // MemoCursor, so the limit holds only while the two are equal.
  const int32_t room = MemoBufferSize - r.MemoByteCount - LineEndBytes - EndBytes;
  if (room < 0) return false;
  // room is below len here, so the narrowing loses nothing; room 0 leaves an empty line.
  if (r.MemoLine.len > room) r.MemoLine.len = static_cast<uint8_t>(room);
  return true;
}
