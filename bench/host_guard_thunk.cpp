// Cost per call through a guard thunk: disabled, enabled but on another
// thread (the fast paths), and the observer path, against a direct call.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "host/guard_thunks.h"

namespace {

// noipa keeps the compiler from inlining the body or using what it knows of the result, so the
// timed loops make real calls.
__attribute__((noipa)) std::uint64_t Target(std::uint64_t value) { return value + 1; }
void EmptyObserver(std::uint32_t, void*, void*) {}

using Unary = std::uint64_t (*)(std::uint64_t);

double NanosPerCall(Unary function, int calls) {
  // Each call takes the previous result, which ties the calls into one chain and lets the end
  // value check them: 20000000 calls from 0 must give 20000000.
  std::uint64_t value = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) value = function(value);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (value != static_cast<std::uint64_t>(calls)) std::puts("unexpected result");
  return std::chrono::duration<double, std::nano>(elapsed).count() / calls;
}

}  // namespace

int main() {
  tamrisk::GuardThunkBlock block;
  std::wstring reason;
  if (!tamrisk::CreateGuardThunks(block, 1, &EmptyObserver, reason)) {
    std::puts("CreateGuardThunks failed");
    return 1;
  }
  // The volatile read hides the target from the compiler, so the baseline stays a call through a
  // pointer, as the thunk's is.
  Unary volatile direct = &Target;
  auto thunk = reinterpret_cast<Unary>(tamrisk::SetGuardTarget(block, 0, reinterpret_cast<const void*>(&Target)));
  constexpr int kCalls = 20'000'000;
  NanosPerCall(direct, kCalls / 10);  // warm up

  const double directNs = NanosPerCall(direct, kCalls);
  tamrisk::SetGuardEnabled(block, false);
  const double disabledNs = NanosPerCall(thunk, kCalls);
  // An owner id that differs from this thread's selects the other-thread path. It is set before
  // enabling, so the block is not enabled with an earlier owner.
  tamrisk::SetGuardOwner(block, GetCurrentThreadId() + 4);
  tamrisk::SetGuardEnabled(block, true);
  const double otherThreadNs = NanosPerCall(thunk, kCalls);
  // The block is still enabled and this thread now owns it, so calls go on to EmptyObserver, whose
  // empty body leaves just the cost of the path.
  tamrisk::SetGuardOwner(block, GetCurrentThreadId());
  const double observedNs = NanosPerCall(thunk, kCalls);

  std::printf("guard thunk: direct %.2f ns/call, disabled %.2f ns/call, other thread %.2f ns/call, "
              "observer path %.2f ns/call\n",
              directNs, disabledNs, otherThreadNs, observedNs);
  return 0;
}
