#pragma once
// Whether RivaTuner hooks the plugin's swap chain: the decision taken from one
// reading of its shared memory, at most once a second until it is definite.
#include <cstdint>
#include <string>

#include "present/rtss.h"

namespace tamrisk {

enum class RtssCheckAnswer : uint8_t {
  kLater,        // no entry for this process yet, or no API seen yet
  kNotRunning,   // done, nothing to say
  kHookedD3d11,  // done, INFO line
  kHookedOther,  // done, WARN line
};

RtssCheckAnswer DecideRtssCheck(const RtssReading& reading);

// "DXGI present: RTSS hooks the swapchain as D3D11 (7)" or "... as another API
// than D3D11 (<code>)"; empty for the answers that log nothing.
std::string RtssCheckLine(RtssCheckAnswer answer, const RtssReading& reading);

// True when a check is due: at least one second of TSC time since the last one.
bool RtssCheckDue(uint64_t now, uint64_t lastCheck, double tscHz);

}  // namespace tamrisk
