#pragma once
// What installation achieved, handed to the reporter so it knows which
// per-feature reports and files to produce. A flag whose step did not run is false.
#include <cstdint>

namespace tamrisk {

struct InstallResults {
  bool zoneProfiler = false;
  bool newtonProbe = false;
  bool jobQueueProbe = false;
  bool scriptProbe = false;
  bool sampler = false;
  bool frameTrace = false;
  bool census = false;
  bool session = false;
  bool fieldWatch = false;
  bool renderThread = false;
  bool renderJobQueue = false;
  bool lockStep = false;
  bool queryWaits = false;
  bool gpuMonitor = false;
  bool dxgiPresent = false;
  bool gpuZones = false;
  bool coreClock = false;
  bool charBodyProbe = false;
  bool meshAnimationProbe = false;
  uintptr_t hostBase = 0;
  uint64_t hostImageSize = 0;
};

}  // namespace tamrisk
