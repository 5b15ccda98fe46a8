#pragma once
// The present path's state and counters as the report reads them, and the
// report line built from two readings.
#include <cstdint>
#include <string>

namespace tamrisk {

enum class PresentState : uint8_t { kNotSetUp = 0, kActive = 1, kFallbackToGl = 2 };

// "not set up yet", "active", "fallback to GL".
const char* PresentStateWord(PresentState state);

struct PresentCounters {
  bool active = false;
  bool fallback = false;
  uint64_t frames = 0;
  uint64_t glCopyTicks = 0;
  uint64_t d3dTicks = 0;  // the Direct3D copy and Present
  uint64_t resizes = 0;
  uint64_t skipped = 0;  // minimised window
};

// "  present [dxgi <state>]: N frames, us per frame: GL copy %.1f, D3D copy and
// Present %.1f | N resizes, N skipped (minimized)" over the window from
// `previous` to `now`; the per-frame times are 0 when no frame was presented.
std::string PresentReportLine(const PresentCounters& now, const PresentCounters& previous, double tscHz);

}  // namespace tamrisk
