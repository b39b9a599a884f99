// The engines' heap: malloc behind a fault switch, so that a test can make the nth
// allocation fail and see 514 with nothing left allocated.
#include "storage/engine_alloc.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<int> Calls{0};     // allocations asked for since the last clear
std::atomic<int> Target{0};    // the allocation that fails, 0 when none
std::atomic<bool> FromThenOn{false};
std::atomic<int> Live{0};
}  // namespace

void* EngineAlloc(size_t n) {
  int call = Calls.fetch_add(1) + 1;
  int target = Target.load();
  if (target != 0 && (FromThenOn.load() ? call >= target : call == target)) return nullptr;
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p != nullptr) Live.fetch_add(1);
  return p;
}

void EngineFree(void* p) {
  if (p == nullptr) return;
  Live.fetch_sub(1);
  std::free(p);
}

void AllocFaultArm(int nth, bool fromThenOn) {
  Target.store(0);
  FromThenOn.store(fromThenOn);
  Target.store(nth < 1 ? 0 : Calls.load() + nth);
}

void AllocFaultClear() {
  Target.store(0);
  Calls.store(0);
}

int EngineAllocLive() { return Live.load(); }
