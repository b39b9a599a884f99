// Heap use of the engines: every allocation is checked and a failure answers 514. A test
// can make the nth allocation from now fail.
#pragma once
#include <cstddef>

// nullptr when the heap cannot supply n bytes (or a test made this one fail).
void* EngineAlloc(size_t n);
void EngineFree(void* p);

void AllocFaultArm(int nth, bool fromThenOn);
void AllocFaultClear();
