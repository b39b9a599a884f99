// Heap use of the engines: every allocation is checked and a failure answers 514. A test
// can make the nth allocation from now fail.
#pragma once
#include <cstddef>

// nullptr when the heap cannot supply n bytes (or a test made this one fail).
void* EngineAlloc(size_t n);
// Releases a block of EngineAlloc; nullptr is ignored.
void EngineFree(void* p);

// The nth allocation from now (1-based) fails; with fromThenOn every later one too.
void AllocFaultArm(int nth, bool fromThenOn);
void AllocFaultClear();
// Blocks handed out and not yet released (to show that a failed operation frees all).
int EngineAllocLive();
