/*
 * Replaces the global operator new with one that counts calls from any thread while an
 * AllocationCount is alive; the total is never reset, so each object reports the growth since its
 * own start.
 */
#include "tests/session/allocation_count.h"

#include <cstdlib>
#include <new>

namespace {

std::atomic<uint64_t> g_allocations{0};
std::atomic<int> g_counting{0};

}  // namespace

void* operator new(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed) > 0) g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like a failure.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tamrisk {

AllocationCount::AllocationCount() : start_(g_allocations.load()) { g_counting.fetch_add(1); }
AllocationCount::~AllocationCount() { g_counting.fetch_sub(1); }
uint64_t AllocationCount::Allocations() const { return g_allocations.load() - start_; }

}  // namespace tamrisk
