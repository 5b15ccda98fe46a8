/*
 * Times virtual calls to a function that returns at once, against the same calls through a saved
 * pointer, and prints what the slot costs extra. The first run of TimeVirtualCalls has to come
 * before anything replaces the slot, because it saves the pointer that later runs reuse.
 * PrintVcallBench takes the results of two runs and subtracts one pair from the other.
 */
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
using Slot = void (*)(void*);

struct HelpFuncs {
  const void* const* vtable;
};
HelpFuncs g_helpFuncs{game_vtable_cLuxHelpFuncs};
// The slot's function as the game was built, copied before any plugin loads.
std::uintptr_t g_function = 0;

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename Call>
double NanosPerCall(std::int64_t calls, Call call) {
  LARGE_INTEGER start, end;
  QueryPerformanceCounter(&start);
  for (std::int64_t i = 0; i < calls; ++i) call();
  QueryPerformanceCounter(&end);
  return Seconds(start, end) * 1e9 / static_cast<double>(calls);
}

}  // namespace

VcallBenchTimes TimeVirtualCalls(std::int64_t calls) {
  // Integer division drops the remainder: 12 calls give 2 per round, 10 in all each way. Fewer
  // than 5 give 0, and the result is all zeros.
  const std::int64_t perRound = calls / kRounds;
  void* const self = &g_helpFuncs;
  if (g_function == 0) g_function = reinterpret_cast<std::uintptr_t>(game_vtable_cLuxHelpFuncs[kSlot]);
  VcallBenchTimes best{1e30, 1e30};
  if (perRound <= 0) return {};
  for (int round = 0; round < kRounds; ++round) {
    const double slot = NanosPerCall(perRound, [self] {
      // The volatile reads keep the compiler from fetching the slot once for the whole loop, so
      // each call pays for both loads.
      const auto* vtable = *static_cast<const std::uintptr_t* const volatile*>(self);
      reinterpret_cast<Slot>(static_cast<const volatile std::uintptr_t*>(vtable)[kSlot])(self);
    });
    const double direct = NanosPerCall(perRound, [self] {
      // Read and dropped so that this loop has as many loads as the slot loop.
      const auto* vtable = *static_cast<const std::uintptr_t* const volatile*>(self);
      (void)vtable;
      reinterpret_cast<Slot>(*static_cast<const volatile std::uintptr_t*>(&g_function))(self);
    });
    if (slot < best.slotNanos) best.slotNanos = slot;
    if (direct < best.directNanos) best.directNanos = direct;
  }
  return best;
}

void PrintVcallBench(std::int64_t calls, const VcallBenchTimes& before, const VcallBenchTimes& after) {
  // For example, slot and direct at 2.0 and 1.8 before, 5.0 and 1.9 after, give 3.1 - 0.2 = 2.9
  // added and a ratio of 4.9 / 2.0 = 2.45.
  const double added = (after.slotNanos - after.directNanos) - (before.slotNanos - before.directNanos);
  std::printf(
      "vcall_bench: calls=%lld base_ns=%.2f hooked_ns=%.2f direct_before_ns=%.2f direct_after_ns=%.2f "
      "added_ns_per_call=%.2f ratio=%.3f\n",
      static_cast<long long>(calls), before.slotNanos, after.slotNanos, before.directNanos, after.directNanos, added,
      before.slotNanos > 0 ? (before.slotNanos + added) / before.slotNanos : 0.0);
  std::fflush(stdout);
}

}  // namespace standin
