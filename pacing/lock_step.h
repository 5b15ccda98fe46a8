#pragma once
// Lock-step: the logic timer's WantUpdate replaced so each frame runs at most one tick.
#include <cstdint>
#include <string>

#include "host/host_image.h"

namespace tamrisk {

// mode: 1 paced, 2 unpaced, 3 variable. Checks the engine loop, hooks WantUpdate
// (behind another mod's hook when there is one) and registers the window report.
bool InstallLockStep(const HostImage& image, uint8_t mode, double maxStepMs, std::wstring& reason);

// One log line per report window (reporter thread).
void LockStepReport();

uint8_t LockStepMode();

}  // namespace tamrisk
