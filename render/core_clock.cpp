#include "render/core_clock.h"

#include <atomic>

#include "core/wide_text.h"
#include "profiler/clock.h"

namespace tamrisk {
namespace {

// Written with plain read-modify-write by the slot's own thread, taken with
// exchanges by the reporter; a sample racing a take may be lost or split.
struct alignas(64) Slot {
  std::atomic<uint64_t> count{0};
  std::atomic<double> sumMhz{0};
  std::atomic<double> minMhz{0};
  std::atomic<double> maxMhz{0};
  uint32_t chain = 1;  // the chain's start, stored back after each sample
};

Slot g_slots[kCoreClockSlots];
std::atomic<bool> g_sampling{false};

}  // namespace

void SetCoreClockSampling(bool on) { g_sampling.store(on, std::memory_order_relaxed); }

bool CoreClockEnabled() { return g_sampling.load(std::memory_order_relaxed); }

uint32_t RunCoreClockChain(uint32_t h) {
  for (uint32_t i = 0; i <= 4094; i += 2) {
    h = 1 + i * 0x9E3779B2u - h * 0x19339Fu;
    // h must be in a register after every step: no two steps folded into one.
    asm("" : "+r"(h));
  }
  return h;
}

double CoreClockMhz(uint64_t ticks, double tscHz) {
  if (ticks == 0 || !(tscHz > 0)) return 0;
  return kCoreClockChainCycles / (static_cast<double>(ticks) / tscHz) / 1e6;
}

void AddCoreClockSample(uint32_t slot, double mhz) {
  if (slot >= kCoreClockSlots) return;
  Slot& s = g_slots[slot];
  const uint64_t count = s.count.load(std::memory_order_relaxed);
  if (count == 0 || mhz < s.minMhz.load(std::memory_order_relaxed)) s.minMhz.store(mhz, std::memory_order_relaxed);
  if (mhz > s.maxMhz.load(std::memory_order_relaxed)) s.maxMhz.store(mhz, std::memory_order_relaxed);
  s.sumMhz.store(s.sumMhz.load(std::memory_order_relaxed) + mhz, std::memory_order_relaxed);
  s.count.store(count + 1, std::memory_order_relaxed);
}

void SampleCoreClock(uint32_t slot) {
  if (slot >= kCoreClockSlots || !CoreClockEnabled()) return;
  Slot& s = g_slots[slot];
  uint32_t h = s.chain;
  const uint64_t start = ReadTsc();
  asm volatile("" : "+r"(h) : "r"(start));  // the chain starts after the first reading...
  h = RunCoreClockChain(h);
  asm volatile("" : "+r"(h));  // ...and ends before the second
  const uint64_t end = ReadTsc();
  s.chain = h;
  if (end > start) AddCoreClockSample(slot, CoreClockMhz(end - start, TscHz()));
}

CoreClockFigures TakeCoreClockSlot(uint32_t slot) {
  CoreClockFigures figures;
  if (slot >= kCoreClockSlots) return figures;
  Slot& s = g_slots[slot];
  figures.count = s.count.exchange(0);
  figures.sumMhz = s.sumMhz.exchange(0);
  figures.minMhz = s.minMhz.exchange(0);
  figures.maxMhz = s.maxMhz.exchange(0);
  return figures;
}

std::string FormatCoreClockLine(const CoreClockFigures& render, const CoreClockFigures& main) {
  std::string line = "  core clock (estimate):";
  const struct {
    const char* thread;
    const CoreClockFigures& figures;
    const char* after;
  } parts[] = {{"render thread", render, ","}, {"main thread", main, ""}};
  for (const auto& part : parts) {
    const CoreClockFigures& f = part.figures;
    line += FormatNarrow(" %s %.0f MHz (min %.0f, max %.0f, %llu samples)%s", part.thread,
                         f.count ? f.sumMhz / static_cast<double>(f.count) : 0.0, f.minMhz, f.maxMhz,
                         static_cast<unsigned long long>(f.count), part.after);
  }
  return line;
}

}  // namespace tamrisk
