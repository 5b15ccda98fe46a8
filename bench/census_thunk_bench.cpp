// The census's cost per call, against a direct call through an unpatched
// pointer measured in the same run: a counted virtual call, an import on the
// main thread in "render" (counted only), an import before "render" and on
// another thread (both through the call-back into the caller table), a
// watched call (through the call-back to a watch); and the installation's
// cost for a block and its slot writes.
// Run under wine with bench/census_thunk_bench.sh.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/patch_slot.h"
#include "probes/census_block_win.h"
#include "probes/census_route.h"

namespace {
using namespace tamrisk;

__attribute__((noipa)) std::uint64_t Target(std::uint64_t value) { return value + 1; }

using Unary = std::uint64_t (*)(std::uint64_t);

CallerTable* g_callers = nullptr;
WatchedSlotTarget g_watched[1] = {{0, 8}};
CensusRoute g_route;
std::uint64_t g_watchedCalls = 0;

void Watch(std::uint32_t, std::uint64_t, std::uint32_t) { ++g_watchedCalls; }
void CensusCall(std::uint32_t slot, std::uint64_t caller, std::uint32_t phaseWord, std::uint64_t firstArgument) {
  RouteCensusCall(g_route, slot, caller, phaseWord, firstArgument);
}

// The best of seven rounds: the machine is shared.
double NanosPerCall(Unary volatile* pointer, int calls) {
  double best = 1e30;
  for (int round = 0; round < 7; ++round) {
    std::uint64_t value = 16;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) value = (*pointer)(value);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (value != 16 + static_cast<std::uint64_t>(calls)) std::puts("unexpected result");
    best = std::min(best, std::chrono::duration<double, std::nano>(elapsed).count() / calls);
  }
  return best;
}

double OnOtherThread(Unary volatile* pointer, int calls) {
  double result = 0;
  std::thread other([&] { result = NanosPerCall(pointer, calls); });
  other.join();
  return result;
}

void Print(const char* what, double ns, double direct, double goal) {
  std::printf("  %-44s %6.2f ns/call, %+6.2f ns (%.2fx direct; goal +%.0f ns)\n", what, ns, ns - direct, ns / direct,
              goal);
}

// Block for `slots` vtable slots, then every slot of a vtable written: the
// installation's work apart from the catalogue.
void InstallTime(std::uint32_t slots) {
  std::vector<std::uint64_t> vtable(slots, reinterpret_cast<std::uint64_t>(&Target));
  std::vector<std::uint64_t> copy(slots);
  const auto copyStart = std::chrono::steady_clock::now();
  for (std::uint32_t i = 0; i < slots; ++i) __atomic_store_n(&copy[i], vtable[i] + i, __ATOMIC_RELEASE);
  const double copyMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - copyStart).count();

  const auto start = std::chrono::steady_clock::now();
  CensusBlock block;
  std::wstring reason;
  if (!CreateCensusBlock(slots, 0, 0, CensusCall, block, reason)) {
    std::puts("CreateCensusBlock failed");
    return;
  }
  const double blockMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  for (std::uint32_t i = 0; i < slots; ++i) WriteSlot(&vtable[i], SetCensusTarget(block, i, vtable[i]));
  const double totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("  install, %u vtable slots: block %.1f ms, block and slot writes %.1f ms (%.0fx a plain copy of "
              "the slots, %.3f ms)\n",
              slots, blockMs, totalMs, copyMs > 0 ? totalMs / copyMs : 0.0, copyMs);
}

}  // namespace

int main() {
  g_callers = new CallerTable;
  CensusBlock block;
  std::wstring reason;
  // Slot 0 a vtable slot, 1 an import, 2 a watched slot.
  if (!CreateCensusBlock(1, 1, 1, CensusCall, block, reason)) {
    std::puts("CreateCensusBlock failed");
    return 1;
  }
  g_route = CensusRoute{2, g_watched, 1, Watch, g_callers};
  *block.MainThreadWord() = GetCurrentThreadId();
  Unary volatile direct = &Target;
  Unary volatile vcall = reinterpret_cast<Unary>(SetCensusTarget(block, 0, reinterpret_cast<std::uint64_t>(&Target)));
  Unary volatile import = reinterpret_cast<Unary>(SetCensusTarget(block, 1, reinterpret_cast<std::uint64_t>(&Target)));
  Unary volatile watched = reinterpret_cast<Unary>(SetCensusTarget(block, 2, reinterpret_cast<std::uint64_t>(&Target)));
  constexpr int kCalls = 5'000'000;
  NanosPerCall(&direct, kCalls / 10);  // warm up

  const double directNs = NanosPerCall(&direct, kCalls);
  *block.PhaseByte() = 2;  // tick
  const double vcallNs = NanosPerCall(&vcall, kCalls);
  const double vcallOtherNs = OnOtherThread(&vcall, kCalls);
  *block.PhaseByte() = 5;  // render
  const double importRenderNs = NanosPerCall(&import, kCalls);
  const double importOtherNs = OnOtherThread(&import, kCalls);
  *block.PhaseByte() = 2;
  const double importTickNs = NanosPerCall(&import, kCalls);
  const double watchedNs = NanosPerCall(&watched, kCalls);

  std::printf("census thunks: direct call through an unpatched pointer %.2f ns/call\n", directNs);
  Print("counted virtual call, main thread", vcallNs, directNs, 5);
  Print("counted virtual call, other thread", vcallOtherNs, directNs, 5);
  Print("import, main thread in render (counted only)", importRenderNs, directNs, 5);
  Print("import, main thread in tick (call-back)", importTickNs, directNs, 60);
  Print("import, other thread in render (call-back)", importOtherNs, directNs, 60);
  Print("watched call (call-back to the watch)", watchedNs, directNs, 60);
  std::printf("  caller overflow %llu, watched calls %llu\n", static_cast<unsigned long long>(g_callers->Overflow()),
              static_cast<unsigned long long>(g_watchedCalls));
  InstallTime(20000);
  InstallTime(200000);
  return 0;
}
