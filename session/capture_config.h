#pragma once
// Frame capture's configuration and its rules that need no GL and no files:
// which session ticks are captured, the BMP row stride, the per-tick seed of
// the deterministic mode, the CSV text and the install line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tamrisk {

struct CaptureConfig {
  std::vector<int32_t> imageTicks;  // in the given order, searched linearly
  int32_t hashEvery = 0;            // 0: only the listed ticks
  std::wstring basePath;            // the plugin's base path
  int32_t tickOffset = 0;           // 1 when the field watch lags the frame by a tick
  bool deterministic = false;       // rand seeded per tick, frame step one tick
};

inline constexpr char kCaptureCsvHeader[] = "tick,width,height,hash,image\n";
inline constexpr int32_t kMaxCaptureSide = 16384;
// The per-thread capture tick before the render thread sets one.
inline constexpr int32_t kCaptureTickUnset = INT32_MIN;

// Bytes per BMP row: 3 per pixel, rounded down after adding 3 to a multiple of 4.
uint32_t CaptureStride(int32_t width);

// The seed srand gets before the frame of a tick: 12345 + tick × 2654435761 mod 2^32.
uint32_t CaptureSeed(int32_t tick);

// The capture tick of the frame being drawn: the session tick less the offset,
// -1 while no session counts ticks.
int32_t CaptureTickOf(int32_t sessionTick, int32_t tickOffset);

// The render thread's own tick when it set one, else the main thread's frame tick.
inline int32_t ResolveCaptureTick(int32_t threadTick, int32_t frameTick) {
  return threadTick == kCaptureTickUnset ? frameTick : threadTick;
}

struct CaptureDue {
  bool image = false;  // the tick is listed: its BMP is written
  bool hash = false;   // the tick is a multiple of the hash interval
  bool Any() const { return image || hash; }
};

// What the frame of a tick is due for; each tick is considered once, so a frame
// presented again for the same tick is not captured again.
class CaptureSchedule {
 public:
  explicit CaptureSchedule(const CaptureConfig& config) : config_(&config) {}
  CaptureDue Consider(int32_t tick);

 private:
  const CaptureConfig* config_;
  int32_t lastTick_ = -1;
};

// One CSV row, "%d,%d,%d,%016llx,%d\n", in a buffer of its own (no allocation).
struct CaptureRow {
  char text[64];
  size_t length = 0;
};
CaptureRow FormatCaptureRow(int32_t tick, int32_t width, int32_t height, uint64_t hash, bool image);

std::wstring CaptureCsvPath(const std::wstring& basePath);
std::wstring CaptureImagePath(const std::wstring& basePath, int32_t tick);

// The INFO line of a successful installation.
std::wstring CaptureInstalledLine(const CaptureConfig& config);

}  // namespace tamrisk
