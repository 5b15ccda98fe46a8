#pragma once
// The GPU monitor's sums and its report line: the monitor thread adds one
// round of NVML readings every 100 ms, the reporter prints the window's means.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace tamrisk {

// Running totals since start (or one window's differences).
struct GpuMonitorSums {
  uint64_t samples = 0;
  uint64_t gpuBusy = 0;      // percent
  uint64_t memoryBusy = 0;   // percent
  uint64_t graphicsMhz = 0;
  uint64_t memoryMhz = 0;
  uint64_t powerMw = 0;
  uint64_t pstate = 0;
};

// What one round read. A round whose utilisation or clocks failed is not added;
// a failed power or performance-state call counts as 0.
struct GpuRound {
  bool utilizationRead = false;
  bool graphicsClockRead = false;
  bool memoryClockRead = false;
  bool powerRead = false;
  bool pstateRead = false;
  unsigned int gpuBusy = 0;
  unsigned int memoryBusy = 0;
  unsigned int graphicsMhz = 0;
  unsigned int memoryMhz = 0;
  unsigned int powerMw = 0;
  int pstate = 0;
};

// One writer (the monitor thread), one reader (the reporter).
class GpuMonitorCounters {
 public:
  // True when the round was added.
  bool AddRound(const GpuRound& round);
  GpuMonitorSums Snapshot() const;

 private:
  static void Add(std::atomic<uint64_t>& total, uint64_t amount) {
    total.store(total.load(std::memory_order_relaxed) + amount, std::memory_order_relaxed);
  }
  std::atomic<uint64_t> samples_{0}, gpuBusy_{0}, memoryBusy_{0}, graphicsMhz_{0}, memoryMhz_{0}, powerMw_{0},
      pstate_{0};
};

// The window's line from the totals now and those of the previous window,
// which it moves on; none when no round was added in the window.
std::optional<std::string> GpuMonitorLine(const GpuMonitorSums& now, GpuMonitorSums& previous);

// "<name> (GPU 0 of <count>)": the name is what NVML wrote into its 96 bytes, up
// to the first zero byte or all 96; each byte widened as it is; empty when not read.
std::wstring GpuDescription(const char* name, bool nameRead, unsigned int count);

}  // namespace tamrisk
