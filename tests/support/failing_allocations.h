// Allocations made to fail, for the tests of what the programs do when memory runs out.
// A test program linked with qrk_failing_allocations has every form of operator new and
// delete replaced: they count each allocation, and once armed the chosen one fails as the
// heap would fail it (the throwing forms throw std::bad_alloc, the nothrow forms return
// nullptr). So a test finds every allocation on a path, and any that would let an
// exception out.
#pragma once

namespace failing_allocations {

// The nth allocation from now (1-based) fails, and with fromThenOn every one after it too
// (the heap used up). Replaces what was armed before.
void Fail(long nth, bool fromThenOn = false);
// No allocation fails from now on; the count starts again at 0.
void Clear();
// Allocations made since the last Clear (or arming).
long Count();

// Arms for its lifetime, then clears: whatever the code under test does, the test itself
// goes on with a working heap.
class Armed {
 public:
  Armed(long nth, bool fromThenOn) { Fail(nth, fromThenOn); }
  ~Armed() { Clear(); }
  Armed(const Armed&) = delete;
  Armed& operator=(const Armed&) = delete;
};

}  // namespace failing_allocations
