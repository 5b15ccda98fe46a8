// The core-clock estimate beside the clock of a dependent chain of 1-cycle adds,
// both timed with the time-stamp counter in the same run. Short bursts of each
// alternate, and medians are compared, so time the shared machine takes the core
// away shows up as outliers, not as a slower clock. Also: what one sample costs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "profiler/clock.h"
#include "render/core_clock.h"

namespace {

using tamrisk::ReadTsc;

constexpr uint64_t kAddsPerBurst = 128 * 128;  // about as long as one sample
constexpr int kPairs = 20000;
constexpr int kRounds = 3;

// Counter ticks per second against the steady clock, over 200 ms.
double MeasureTscHz() {
  const auto start = std::chrono::steady_clock::now();
  const uint64_t startTsc = ReadTsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const uint64_t endTsc = ReadTsc();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(endTsc - startTsc) / seconds;
}

// One burst of dependent adds: the core's clock in MHz of counter time.
double AddBurstMhz(double tscHz) {
  uint64_t x = 0;
  const uint64_t start = ReadTsc();
  for (int i = 0; i < 128; ++i) asm volatile(".rept 128\n\tadd $1, %0\n\t.endr" : "+r"(x));
  const uint64_t ticks = ReadTsc() - start;
  return static_cast<double>(kAddsPerBurst) / (static_cast<double>(ticks) / tscHz) / 1e6;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const double tscHz = MeasureTscHz();
  tamrisk::SetClockFrequency(tscHz, true);
  tamrisk::SetCoreClockSampling(true);
  std::printf("time-stamp counter %.1f MHz; %d pairs of an add burst (%llu adds) and a sample per round\n",
              tscHz / 1e6, kPairs, static_cast<unsigned long long>(kAddsPerBurst));

  for (int i = 0; i < 2000; ++i) AddBurstMhz(tscHz);  // lets the core reach its clock first
  for (int round = 1; round <= kRounds; ++round) {
    std::vector<double> adds, estimates, ratios, nsPerSample;
    for (int i = 0; i < kPairs; ++i) {
      adds.push_back(AddBurstMhz(tscHz));
      const uint64_t start = ReadTsc();
      tamrisk::SampleCoreClock(tamrisk::kCoreClockRenderThread);
      const uint64_t ticks = ReadTsc() - start;
      const tamrisk::CoreClockFigures sample = tamrisk::TakeCoreClockSlot(tamrisk::kCoreClockRenderThread);
      if (sample.count == 0) continue;
      estimates.push_back(sample.sumMhz / static_cast<double>(sample.count));
      ratios.push_back(estimates.back() / adds.back());
      nsPerSample.push_back(static_cast<double>(ticks) / tscHz * 1e9);
    }
    const double addMhz = Median(adds);
    const double ns = Median(nsPerSample);
    std::printf("round %d: add chain %.0f MHz, estimate %.0f MHz (medians of %zu); estimate / add chain %.3f (median "
                "per pair %.3f); %.0f ns per sample = %.0f cycles at the add-chain clock (the estimate takes the "
                "chain as %.0f)\n",
                round, addMhz, Median(estimates), estimates.size(), Median(estimates) / addMhz, Median(ratios), ns,
                ns * addMhz / 1000, tamrisk::kCoreClockChainCycles);
  }
  return 0;
}
