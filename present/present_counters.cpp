/*
 * Turns two readings of running totals into one report line by subtracting the earlier from the
 * later, so the numbers cover only the time between them, while the state shown is the later
 * reading's.
 */
#include "present/present_counters.h"

#include "core/wide_text.h"

namespace tamrisk {

const char* PresentStateWord(PresentState state) {
  switch (state) {
    case PresentState::kActive: return "active";
    case PresentState::kFallbackToGl: return "fallback to GL";
    case PresentState::kNotSetUp: break;
  }
  return "not set up yet";
}

std::string PresentReportLine(const PresentCounters& now, const PresentCounters& previous, double tscHz) {
  // Fallback is tested first, so it wins if both flags are set.
  const PresentState state = now.fallback ? PresentState::kFallbackToGl
                             : now.active ? PresentState::kActive
                                          : PresentState::kNotSetUp;
  const uint64_t frames = now.frames - previous.frames;
  const auto perFrame = [&](uint64_t ticks) {
    // With 3600000 ticks over 120 frames at 3 GHz: 3600000 * 1e6 / 3e9 / 120 = 10.0 us. No frames
    // or no clock rate gives 0.0 instead of a division by zero.
    return frames == 0 || tscHz <= 0 ? 0.0 : static_cast<double>(ticks) * 1e6 / tscHz / static_cast<double>(frames);
  };
  return FormatNarrow(
      "  present [dxgi %s]: %llu frames, us per frame: GL copy %.1f, D3D copy and Present %.1f | %llu resizes, "
      "%llu skipped (minimized)",
      PresentStateWord(state), static_cast<unsigned long long>(frames), perFrame(now.glCopyTicks - previous.glCopyTicks),
      perFrame(now.d3dTicks - previous.d3dTicks), static_cast<unsigned long long>(now.resizes - previous.resizes),
      static_cast<unsigned long long>(now.skipped - previous.skipped));
}

}  // namespace tamrisk
