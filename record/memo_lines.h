// Filling the memo buffer line by line, shared by the enter and edit functions.
//
// The writers put lines at CurrentRecord.MemoCursor, each followed by CR LF, and count
// what they wrote in CurrentRecord.MemoByteCount; EndMemoText closes the text with 26.
// Callers start them with MemoCursor := 0 and MemoByteCount := 0, so that MemoCursor and
// MemoByteCount stay equal. Invariant: the text with its end byte never passes the
// MemoBufferSize bytes of MemoBuffer (the writers assert it; the callers cut the last
// line with CutMemoLineToRoom where a line may not fit).
#pragma once
#include <array>
#include <cstdint>

#include "ui/app_state.h"

// Copies MemoLine to MemoCursor and CR LF after it; MemoCursor and MemoByteCount advance
// by its length + 2. The line must fit (CutMemoLineToRoom).
void AppendMemoLine();

// Writes 26 at MemoCursor; MemoCursor and MemoByteCount advance by 1.
void EndMemoText();

// Cuts MemoLine so that it, its CR LF and the end byte still fit behind MemoByteCount.
// false when not even an empty line fits (the line is then not to be written).
bool CutMemoLineToRoom();
