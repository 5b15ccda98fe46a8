/*
 * Holds the arithmetic, the schedule and the texts of frame capture. Negative ticks mean that
 * nothing is to be captured: CaptureTickOf produces them and Consider turns them away.
 */
#include "session/capture_config.h"

#include <algorithm>
#include <cstdio>

namespace tamrisk {

// Width 5 needs 15 bytes: 15 + 3 = 18, and clearing the low two bits gives 16.
uint32_t CaptureStride(int32_t width) { return (3u * static_cast<uint32_t>(width) + 3u) & ~3u; }

// Unsigned arithmetic, so the product wraps instead of overflowing.
uint32_t CaptureSeed(int32_t tick) { return 12345u + static_cast<uint32_t>(tick) * 2654435761u; }

int32_t CaptureTickOf(int32_t sessionTick, int32_t tickOffset) {
  if (sessionTick < 0) return -1;
  return sessionTick - tickOffset;
}

// Only the latest tick is remembered, so a tick that returns after a different one is considered
// again.
CaptureDue CaptureSchedule::Consider(int32_t tick) {
  if (tick < 0 || tick == lastTick_) return {};
  lastTick_ = tick;
  const std::vector<int32_t>& listed = config_->imageTicks;
  CaptureDue due;
  due.image = std::find(listed.begin(), listed.end(), tick) != listed.end();
  // The first test also prevents a division by zero. Tick 0 is due for every positive interval.
  due.hash = config_->hashEvery > 0 && tick % config_->hashEvery == 0;
  return due;
}

CaptureRow FormatCaptureRow(int32_t tick, int32_t width, int32_t height, uint64_t hash, bool image) {
  CaptureRow row;
  const int n = std::snprintf(row.text, sizeof row.text, "%d,%d,%d,%016llx,%d\n", tick, width, height,
                              static_cast<unsigned long long>(hash), image ? 1 : 0);
  // snprintf returns the length it needed, not what it wrote, hence the limit. The longest row
  // takes 55 characters and fits.
  row.length = n > 0 ? std::min(static_cast<size_t>(n), sizeof row.text - 1) : 0;
  return row;
}

std::wstring CaptureCsvPath(const std::wstring& basePath) { return basePath + L".capture.csv"; }

std::wstring CaptureImagePath(const std::wstring& basePath, int32_t tick) {
  return basePath + L".capture-" + std::to_wstring(tick) + L".bmp";
}

std::wstring CaptureInstalledLine(const CaptureConfig& config) {
  std::wstring line = L"Capture: " + std::to_wstring(config.imageTicks.size()) + L" images, a hash every " +
                      std::to_wstring(config.hashEvery) + L" session ticks";
  if (config.deterministic) line += L", deterministic (rand seeded per tick, frame step one tick)";
  return line + L" (validation run, not for timing)";
}

}  // namespace tamrisk
