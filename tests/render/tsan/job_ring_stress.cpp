// Stress of the job ring between two threads with random delays on both sides,
// built with ThreadSanitizer: jobs run once each, in order, with the data they
// were posted with, slots are not reused before their job is done, and no
// wake-up is lost (a lost one hangs the run until its time-out).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include "profiler/clock.h"
#include "render/job_ring.h"
#include "tests/render/native_ring_events.h"

namespace tamrisk {
namespace {

struct JobData {
  uint64_t number;
  uint64_t check;  // number * a constant: a torn or reused slot shows
  uint32_t delayMicros;
};

struct Observed {
  uint64_t lastRun = 0;
  uint64_t failures = 0;
};
Observed g_observed;  // written by the render thread only

uint64_t CheckOf(uint64_t number) { return number * 0x9E3779B97F4A7C15ull; }

void CheckedJob(void* data) {
  JobData job;
  std::memcpy(&job, data, sizeof job);
  if (job.check != CheckOf(job.number) || job.number != g_observed.lastRun + 1) ++g_observed.failures;
  g_observed.lastRun = job.number;
  if (job.delayMicros > 0) std::this_thread::sleep_for(std::chrono::microseconds(job.delayMicros));
}

std::atomic<bool> g_stop{false};
void StopJob(void*) { g_stop.store(true); }

int RunStress(uint64_t jobs, uint64_t mainSpin, uint64_t renderSpin, uint32_t seed) {
  NativeRingEvents events;
  JobRing ring(events);
  ring.SetSpinTicks(mainSpin, renderSpin);
  g_observed = {};
  g_stop.store(false);
  std::thread render([&] {
    while (!g_stop.load()) ring.RunNext();
  });

  std::mt19937 random(seed);
  uint64_t outstandingSeen = 0;
  for (uint64_t number = 1; number <= jobs; ++number) {
    JobData job{number, CheckOf(number), random() % 4 == 0 ? static_cast<uint32_t>(random() % 50) : 0};
    const uint64_t posted = ring.Post(CheckedJob, &job, sizeof job);
    if (posted - ring.Done() > kRingSlots) ++outstandingSeen;
    switch (random() % 8) {
      case 0: ring.WaitForDone(posted); break;
      case 1: std::this_thread::sleep_for(std::chrono::microseconds(random() % 40)); break;
      default: break;
    }
  }
  ring.WaitForDone(ring.Post(StopJob, nullptr, 0));
  render.join();

  const bool ok = g_observed.failures == 0 && g_observed.lastRun == jobs && outstandingSeen == 0 &&
                  ring.Done() == jobs + 1;
  std::printf("%s: %llu jobs, spins %llu/%llu ticks: last run %llu, failures %llu, over-full %llu\n",
              ok ? "ok" : "FAILED", static_cast<unsigned long long>(jobs), static_cast<unsigned long long>(mainSpin),
              static_cast<unsigned long long>(renderSpin), static_cast<unsigned long long>(g_observed.lastRun),
              static_cast<unsigned long long>(g_observed.failures), static_cast<unsigned long long>(outstandingSeen));
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace tamrisk

int main() {
  using tamrisk::RunStress;
  int failed = 0;
  // No spinning (every hand-over through the events), short spins, and spins
  // long enough that most hand-overs never block.
  failed += RunStress(20000, 0, 0, 1);
  failed += RunStress(20000, 2000, 0, 2);
  failed += RunStress(20000, 0, 2000, 3);
  failed += RunStress(20000, 200000, 200000, 4);
  return failed == 0 ? 0 : 1;
}
