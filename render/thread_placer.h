#pragma once
// The placement sequence at the first frame: where the main thread is, the masks
// for the affinity kind, both pins and the log lines. The system behind it is
// Windows in the plugin and a fake machine in the tests.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/thread_placement.h"

namespace tamrisk {

struct PlacementRequest {
  uint8_t kind;         // AffinityKind
  int32_t mainCpu;      // [RenderThread] MainCpu, -1 automatic
  uint64_t renderMask;  // [RenderThread] RenderMask, 0 automatic
};

struct PinResult {
  bool pinned = false;
  uint64_t previousMask = 0;  // the thread's mask before, when pinned
  uint32_t error = 0;         // the Windows error, when not
};

class PlacementSystem {
 public:
  virtual ~PlacementSystem() = default;
  // False when the main thread runs outside CPU group 0.
  virtual bool CurrentCpu(uint32_t& cpu) = 0;
  virtual std::vector<CoreRecord> Cores() = 0;
  virtual std::vector<double> BusyShares() = 0;  // empty when they cannot be read
  virtual std::optional<uint64_t> ProcessMask() = 0;
  virtual PinResult PinMainThread(uint64_t mask) = 0;
  virtual PinResult PinRenderThread(uint64_t mask) = 0;  // run on the render thread
  virtual void Log(int level, const std::string& line) = 0;
};

// Places both threads and logs the outcome: the INFO line only when both pins held,
// a WARN naming the thread whose pin failed otherwise, and then the main thread is
// back on its old mask, so nothing stays pinned. Nothing at all for kinds that do
// not pin. True when both threads ended on one and the same single CPU.
bool PlaceThreadsOn(PlacementSystem& system, const PlacementRequest& request);

}  // namespace tamrisk
