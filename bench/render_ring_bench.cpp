// Round trips through the render thread's job ring (post an empty job, wait
// until it is done) between two threads, per CPU placement and spin: p50 and
// p99 in µs, beside the floor of two time-stamp reads back to back.
// Usage: render_ring_bench [round trips, default 20000]
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "profiler/clock.h"
#include "render/job_ring.h"
#include "tests/render/native_ring_events.h"

namespace tamrisk {
namespace {

// A negative cpu leaves the thread where the scheduler puts it and counts as success, which is how
// the "free" placement runs. Otherwise the mask holds that one CPU.
bool Pin(pthread_t thread, int cpu) {
  if (cpu < 0) return true;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return pthread_setaffinity_np(thread, sizeof set, &set) == 0;
}

// Divides by the measured wall time rather than the requested 200 ms, because a sleep may overrun.
// For example, 600,000,000 ticks over 0.2 s give 3e9 Hz.
double MeasureTscHz() {
  const auto wall0 = std::chrono::steady_clock::now();
  const uint64_t t0 = ReadTsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const uint64_t t1 = ReadTsc();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  return static_cast<double>(t1 - t0) / seconds;
}

struct Figures {
  double p50 = 0, p99 = 0;
};

// Sorts the caller's vector in place, and it must not be empty. The index is cut down to a whole
// number: with 20000 samples, p50 reads element 9999 and p99 element 19799.
Figures Percentiles(std::vector<uint64_t>& ticks) {
  std::sort(ticks.begin(), ticks.end());
  const auto at = [&](double q) { return TicksToMicros(ticks[static_cast<size_t>(q * (ticks.size() - 1))]); };
  return {at(0.5), at(0.99)};
}

std::atomic<bool> g_stop{false};

Figures RoundTrips(int trips, int mainCpu, int renderCpu, double spinMicros) {
  NativeRingEvents events;
  JobRing ring(events);
  // Microseconds to ticks: 50 µs at 3 GHz is 150000 ticks. This needs the frequency that main sets
  // before the first run.
  const auto spin = static_cast<uint64_t>(spinMicros * TscHz() / 1e6);
  ring.SetSpinTicks(spin, spin);
  // The last job of the previous run left the flag true. Clear it before the thread starts, or its
  // loop could end before running a job.
  g_stop.store(false);
  std::thread render([&] {
    while (!g_stop.load(std::memory_order_relaxed)) ring.RunNext();
  });
  Pin(render.native_handle(), renderCpu);
  Pin(pthread_self(), mainCpu);
  std::vector<uint64_t> ticks;
  ticks.reserve(trips);
  for (int i = 0; i < trips; ++i) {
    const uint64_t t0 = ReadTsc();
    ring.WaitForDone(ring.Post([](void*) {}, nullptr, 0));
    ticks.push_back(ReadTsc() - t0);
  }
  // The stop is itself a job, so the render thread sets the flag inside RunNext and sees it at its
  // next loop test. Setting it from this thread could leave the loop waiting for a job that never
  // comes.
  ring.WaitForDone(ring.Post([](void*) { g_stop.store(true); }, nullptr, 0));
  render.join();
  cpu_set_t all;
  CPU_ZERO(&all);
  // Widens this thread's mask again after pinning, since a new thread inherits its creator's mask
  // and a later run would otherwise start confined.
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, &all);
  pthread_setaffinity_np(pthread_self(), sizeof all, &all);
  return Percentiles(ticks);
}

}  // namespace
}  // namespace tamrisk

int main(int argc, char** argv) {
  using namespace tamrisk;
  const int trips = argc > 1 ? std::atoi(argv[1]) : 20000;
  SetClockFrequency(MeasureTscHz(), true);
  std::vector<uint64_t> floor(trips);
  for (auto& f : floor) {
    const uint64_t t0 = ReadTsc();
    f = ReadTsc() - t0;
  }
  const Figures counter = Percentiles(floor);
  std::printf("ring round trip (post an empty job and wait), %d trips; counter floor p50 %.3f us\n", trips, counter.p50);
  std::printf("%-16s %10s %10s %10s %12s\n", "placement", "spin us", "p50 us", "p99 us", "p50/floor");
  struct Placement {
    const char* name;
    int mainCpu, renderCpu;
  };
  const unsigned cpus = std::thread::hardware_concurrency();
  std::vector<Placement> placements = {{"free", -1, -1}, {"same CPU", 0, 0}};
  if (cpus >= 2) placements.push_back({"two CPUs", 0, 1});
  for (const Placement& p : placements) {
    for (const double spin : {0.0, 50.0, 100000.0}) {
      // Two threads on one CPU spinning for each other only burn their slices.
      if (p.mainCpu >= 0 && p.mainCpu == p.renderCpu && spin > 50) continue;
      const Figures f = RoundTrips(trips, p.mainCpu, p.renderCpu, spin);
      std::printf("%-16s %10.0f %10.2f %10.2f %12.0f\n", p.name, spin, f.p50, f.p99, f.p50 / counter.p50);
    }
  }
  return 0;
}
