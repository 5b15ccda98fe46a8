/*
 * Sums GPU readings round by round and turns the difference between two sets of sums into a
 * window's means. AddRound feeds the atomics, Snapshot copies them, and GpuMonitorLine compares
 * that copy with the one the caller kept from the window before.
 */
#include "probes/gpu_monitor.h"

#include <cstring>

#include "probes/nvml_api.h"
#include "profiler/text_append.h"

namespace tamrisk {

bool GpuMonitorCounters::AddRound(const GpuRound& round) {
  if (!round.utilizationRead || !round.graphicsClockRead || !round.memoryClockRead) return false;
  Add(gpuBusy_, round.gpuBusy);
  Add(memoryBusy_, round.memoryBusy);
  Add(graphicsMhz_, round.graphicsMhz);
  Add(memoryMhz_, round.memoryMhz);
  // The round still counts as a sample when power failed: 100,000 mW and one failed reading
  // average to 50.0 W.
  Add(powerMw_, round.powerRead ? round.powerMw : 0);
  Add(pstate_, round.pstateRead && round.pstate > 0 ? static_cast<uint64_t>(round.pstate) : 0);
  Add(samples_, 1);
  return true;
}

// The loads are separate, so a copy taken while a round is being added may hold part of it; the
// remainder falls into the next window.
GpuMonitorSums GpuMonitorCounters::Snapshot() const {
  constexpr auto r = std::memory_order_relaxed;
  return {samples_.load(r),     gpuBusy_.load(r), memoryBusy_.load(r), graphicsMhz_.load(r),
          memoryMhz_.load(r),   powerMw_.load(r), pstate_.load(r)};
}

std::optional<std::string> GpuMonitorLine(const GpuMonitorSums& now, GpuMonitorSums& previous) {
  const GpuMonitorSums before = previous;
  previous = now;
  const uint64_t samples = now.samples - before.samples;
  // Avoids a division by zero; the previous sums have already moved on by now.
  if (samples == 0) return std::nullopt;
  // With totals of 500 before and 900 now over 10 samples, the mean is 40.0.
  const auto mean = [samples](uint64_t total, uint64_t earlier) {
    return static_cast<double>(total - earlier) / static_cast<double>(samples);
  };
  std::string line;
  AppendFormat(line,
               "  GPU (NVML): %.1f %% busy, memory %.1f %%, %.0f MHz graphics, %.0f MHz memory, %.1f W, P%.1f "
               "(%llu samples)",
               mean(now.gpuBusy, before.gpuBusy), mean(now.memoryBusy, before.memoryBusy),
               mean(now.graphicsMhz, before.graphicsMhz), mean(now.memoryMhz, before.memoryMhz),
               mean(now.powerMw, before.powerMw) / 1000.0, mean(now.pstate, before.pstate),
               static_cast<unsigned long long>(samples));
  return line;
}

std::wstring GpuDescription(const char* name, bool nameRead, unsigned int count) {
  std::wstring text;
  if (nameRead) {
    const size_t length = strnlen(name, nvml::kDeviceNameBytes);
    // Going through unsigned char keeps a byte such as 0xE9 at 0x00E9 instead of sign-extending
    // it.
    for (size_t i = 0; i < length; ++i) text += static_cast<wchar_t>(static_cast<unsigned char>(name[i]));
  }
  return text + L" (GPU 0 of " + std::to_wstring(count) + L")";
}

}  // namespace tamrisk
