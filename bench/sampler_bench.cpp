// The stack sampler's cost to the sampled thread: the time it is held
// suspended per sample (p50, p99) and the frames per sample, at 1000 and 4000
// samples per second, against a bare SuspendThread + ResumeThread of the same
// thread measured in the same run, and against the same with the context read
// (what the walk adds). The target spins 24 calls deep in code with
// unwind data. Run under wine with bench/sampler_bench.sh.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "probes/sampler_format.h"
#include "probes/sampler_take_win.h"
#include "profiler/clock.h"

namespace {
using namespace tamrisk;

std::atomic<bool> g_stop{false};
volatile uint64_t g_sink = 0;

__attribute__((noinline)) uint64_t Deep(int depth) {
  if (depth > 0) {
    uint64_t r = Deep(depth - 1);
    asm volatile("" : "+r"(r));  // a real call per level, not a loop
    return r + static_cast<uint64_t>(depth);
  }
  uint64_t x = 1;
  while (!g_stop.load(std::memory_order_relaxed))
    for (int i = 0; i < 256; ++i) x = x * 6364136223846793005ull + 1442695040888963407ull;
  return x;
}

DWORD WINAPI Target(void*) {
  g_sink = Deep(24);
  return 0;
}

struct Figures {
  double p50 = 0, p99 = 0, framesPerSample = 0;
};

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// Waits one jittered period of the rate with the sampler's timer.
void Wait(HANDLE timer, uint64_t period, uint64_t& random) {
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(SampleWaitUnits(period, NextJitter(random)));
  SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
  WaitForSingleObject(timer, INFINITE);
}

Figures Sample(const SampleTarget& target, HANDLE timer, int hz, int samples) {
  alignas(16) static CONTEXT context;
  static uint64_t frames[kMaxSampleFrames];
  std::vector<double> micros;
  uint64_t totalFrames = 0;
  uint64_t random = ReadTsc() | 1;
  for (int i = 0; i < samples; ++i) {
    Wait(timer, SamplePeriodUnits(hz), random);
    const TakenSample taken = TakeSample(target, context, frames);
    if (!taken.suspended || !taken.contextRead) continue;
    micros.push_back(TicksToMicros(taken.t1 - taken.t0));
    totalFrames += taken.frameCount;
  }
  return {Percentile(micros, 0.5), Percentile(micros, 0.99),
          micros.empty() ? 0 : static_cast<double>(totalFrames) / static_cast<double>(micros.size())};
}

// Without the walk: suspension and resumption, with or without the context read.
Figures Bare(HANDLE thread, HANDLE timer, int hz, int samples, bool readContext) {
  alignas(16) static CONTEXT context;
  std::vector<double> micros;
  uint64_t random = ReadTsc() | 1;
  for (int i = 0; i < samples; ++i) {
    Wait(timer, SamplePeriodUnits(hz), random);
    const uint64_t t0 = ReadTsc();
    if (SuspendThread(thread) == static_cast<DWORD>(-1)) continue;
    if (readContext) {
      context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
      GetThreadContext(thread, &context);
    }
    ResumeThread(thread);
    micros.push_back(TicksToMicros(ReadTsc() - t0));
  }
  return {Percentile(micros, 0.5), Percentile(micros, 0.99), 0};
}

}  // namespace

int main() {
  CalibrateClock();
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, Target, nullptr, 0, &id);
  Sleep(50);
  SampleTarget target;
  target.thread = thread;
  if (!ResolveThreadStack(thread, target.window)) {
    std::puts("cannot resolve the target's stack");
    return 1;
  }
  const std::vector<SamplerModule> modules = ReadProcessModules();
  target.modules = modules.data();
  target.moduleCount = modules.size();
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, 0x2, TIMER_ALL_ACCESS);
  if (timer == nullptr) timer = CreateWaitableTimerW(nullptr, TRUE, nullptr);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);

  std::printf("sampler bench: suspended time per sample against a bare SuspendThread+ResumeThread (wine)\n");
  for (int hz : {1000, 4000}) {
    const int samples = hz * 2;  // two seconds each
    const Figures bare = Bare(thread, timer, hz, samples, false);
    const Figures context = Bare(thread, timer, hz, samples, true);
    const Figures walk = Sample(target, timer, hz, samples);
    std::printf("%5d Hz: suspended p50 %.1f us = %.2f x bare (%.1f us), %.2f x bare + context read (%.1f us); "
                "p99 %.1f us = %.2f x bare (%.1f us), %.2f x bare + context read (%.1f us); %.1f frames per sample\n",
                hz, walk.p50, walk.p50 / bare.p50, bare.p50, walk.p50 / context.p50, context.p50, walk.p99,
                walk.p99 / bare.p99, bare.p99, walk.p99 / context.p99, context.p99, walk.framesPerSample);
  }
  g_stop = true;
  WaitForSingleObject(thread, INFINITE);
  return 0;
}
