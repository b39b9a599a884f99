// The replaced operator new and delete of failing_allocations.h, on malloc and free.
#include "tests/support/failing_allocations.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace failing_allocations {

namespace {

// Numbers the allocations that go through operator new and makes the chosen ones fail. Throwing
// and nothrow forms share one route: Fails takes the next number and decides, Allocate turns a
// refusal into nullptr, and AllocateOrThrow turns that into std::bad_alloc. The counters are
// atomic and constant-initialized, so allocations made before main or on other threads are counted
// too.
std::atomic<long> made{0};
std::atomic<long> target{0};  // the allocation number that fails; 0 when none
std::atomic<bool> fromThen{false};

// fetch_add gives the count before this call, so the first allocation after a reset is n = 1. With
// target 3, allocation 3 alone fails, or 3, 4, 5 and so on with fromThen. The count rises even
// when nothing is armed.
bool Fails() {
  const long n = made.fetch_add(1) + 1;
  const long t = target.load();
  return t > 0 && (fromThen.load() ? n >= t : n == t);
}

void* Allocate(std::size_t size, std::size_t alignment) {
  if (Fails()) return nullptr;
  // malloc(0) may return nullptr, which would pass for a failed allocation; operator new must give
  // a non-null pointer for size 0.
  if (size == 0) size = 1;
  if (alignment <= alignof(std::max_align_t)) return std::malloc(size);
  // aligned_alloc wants a size that is a multiple of the alignment.
  return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* p = Allocate(size, alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void Fail(long nth, bool fromThenOn) {
  // Disarmed while the count and the mode change; the target goes in last. An nth of 0 or less
  // leaves nothing armed.
  target.store(0);
  made.store(0);
  fromThen.store(fromThenOn);
  target.store(nth);
}

void Clear() {
  target.store(0);
  made.store(0);
}

long Count() { return made.load(); }

}  // namespace failing_allocations

using failing_allocations::Allocate;
using failing_allocations::AllocateOrThrow;

constexpr std::size_t Plain = alignof(std::max_align_t);

void* operator new(std::size_t size) { return AllocateOrThrow(size, Plain); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, Plain); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, Plain);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, Plain);
}
void* operator new(std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return AllocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<std::size_t>(a));
}

// Memory from malloc and from aligned_alloc both goes back through free, so every form can ignore
// the size and alignment it is given.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
