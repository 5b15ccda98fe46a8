#include "standin/engine/vcall_bench.h"

#include <windows.h>

#include <cstdio>

extern "C" const void* const game_vtable_cLuxHelpFuncs[];

namespace standin {
namespace {

constexpr int kRounds = 5;
// cLuxHelpFuncs' slot 1: a function that returns at once, so the loop is the
// call itself (the vtable read, the indirect call, whatever sits in the slot).
constexpr int kSlot = 1;

struct HelpFuncs {
  const void* const* vtable;
};
HelpFuncs g_helpFuncs{game_vtable_cLuxHelpFuncs};

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

double TimeVirtualCalls(std::int64_t calls) {
  const std::int64_t perRound = calls / kRounds;
  if (perRound <= 0) return 0;
  using Slot = void (*)(void*);
  void* const self = &g_helpFuncs;
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (std::int64_t i = 0; i < perRound; ++i) {
      const auto* vtable = *static_cast<const std::uintptr_t* const volatile*>(self);
      reinterpret_cast<Slot>(static_cast<const volatile std::uintptr_t*>(vtable)[kSlot])(self);
    }
    QueryPerformanceCounter(&end);
    const double nanos = Seconds(start, end) * 1e9 / static_cast<double>(perRound);
    if (nanos < best) best = nanos;
  }
  return best;
}

void PrintVcallBench(std::int64_t calls, double baseNanos, double hookedNanos) {
  std::printf("vcall_bench: calls=%lld base_ns=%.2f hooked_ns=%.2f added_ns_per_call=%.2f ratio=%.3f\n",
              static_cast<long long>(calls), baseNanos, hookedNanos, hookedNanos - baseNanos,
              baseNanos > 0 ? hookedNanos / baseNanos : 0.0);
  std::fflush(stdout);
}

}  // namespace standin
