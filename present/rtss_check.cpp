/*
 * Sorts one RTSS reading into an answer, words the log line for the two hooked answers, and paces
 * the checks by TSC ticks.
 */
#include "present/rtss_check.h"

#include "core/wide_text.h"

namespace tamrisk {

RtssCheckAnswer DecideRtssCheck(const RtssReading& reading) {
  if (!reading.mappingPresent) return RtssCheckAnswer::kNotRunning;
  if (!reading.processFound || reading.api == 0) return RtssCheckAnswer::kLater;
  return reading.api == 7 ? RtssCheckAnswer::kHookedD3d11 : RtssCheckAnswer::kHookedOther;
}

std::string RtssCheckLine(RtssCheckAnswer answer, const RtssReading& reading) {
  if (answer != RtssCheckAnswer::kHookedD3d11 && answer != RtssCheckAnswer::kHookedOther) return {};
  return FormatNarrow("DXGI present: RTSS hooks the swapchain as %s (%u)",
                      answer == RtssCheckAnswer::kHookedD3d11 ? "D3D11" : "another API than D3D11",
                      static_cast<unsigned>(reading.api));
}

// The subtraction is unsigned, so `now` must not lie before `lastCheck`: the difference would wrap
// to a huge value and count as due.
bool RtssCheckDue(uint64_t now, uint64_t lastCheck, double tscHz) {
  return static_cast<double>(now - lastCheck) >= tscHz;
}

}  // namespace tamrisk
