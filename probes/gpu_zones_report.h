#pragma once
// GPU zones in each report window: the ".gpuzones.csv" rows and the log line,
// from the totals' differences and the nodes the reporter knows.
#include <cstdint>
#include <string>
#include <vector>

#include "probes/gpu_zone_collect.h"
#include "profiler/node_catalogue.h"

namespace tamrisk {

extern const char kGpuZonesCsvHeader[];

struct GpuZoneSnapshot {
  uint64_t framesCollected = 0;
  uint64_t framesSkipped = 0;
  uint64_t wholeFrames = 0;
  uint64_t wholeFrameNs = 0;
  std::vector<uint64_t> calls = std::vector<uint64_t>(kGpuZoneIds, 0);
  std::vector<uint64_t> inclusiveNs = std::vector<uint64_t>(kGpuZoneIds, 0);
  std::vector<uint64_t> exclusiveNs = std::vector<uint64_t>(kGpuZoneIds, 0);
};

GpuZoneSnapshot SnapshotGpuZones(const GpuZoneTotals& totals);

struct GpuZonesWindow {
  std::string csv;   // the window's rows
  std::string line;  // the INFO line
};

class GpuZonesReporter {
 public:
  // Only zones the reporter knows get rows; the snapshot becomes the previous one.
  GpuZonesWindow Window(const GpuZoneSnapshot& now, const NodeCatalogue& nodes, uint64_t window,
                        double elapsedSeconds);

 private:
  GpuZoneSnapshot previous_;
};

}  // namespace tamrisk
