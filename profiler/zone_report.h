#pragma once
// One report window of the zone profiler: differences of every node's statistics
// since the previous window, written as ".zones.csv", ".tracked.csv",
// ".windows.csv" and ".zones.txt" rows and summarised in the log.
#include <cstdint>
#include <string>
#include <vector>

#include "profiler/node_catalogue.h"
#include "profiler/report_writer.h"
#include "profiler/zone_profiler.h"

namespace tamrisk {

extern const char kZonesCsvHeader[];
extern const char kTrackedCsvHeader[];
extern const char kWindowsCsvHeader[];

struct ZoneWindowInput {
  uint64_t window = 0;
  double elapsedSeconds = 0;
  double windowSeconds = 0;
  std::string stepName = "base";
  uint32_t marker = 0;
  int32_t sessionTick = -1;
};

struct ZoneWindowResult {
  uint64_t ticks = 0;   // main-thread GameLoop calls
  uint64_t frames = 0;  // main-thread EngineLoop calls
};

// A node's activity on one kind of thread in one window.
struct ZoneWindowRow {
  uint32_t slot = 0;
  bool main = true;
  ZoneStatsSnapshot delta;  // maximum: the window's own
};

class ZoneReporter {
 public:
  explicit ZoneReporter(ZoneProfiler& profiler);

  ZoneWindowResult RunWindow(const ZoneWindowInput& input, ReportWriter& out);

  const NodeCatalogue& Catalogue() const { return catalogue_; }

 private:
  void CollectRows();
  void WriteZonesCsv(const ZoneWindowInput& input, ReportWriter& out) const;
  void WriteTracked(const ZoneWindowInput& input, ReportWriter& out, std::string& summaries);
  void WriteZonesText(const ZoneWindowInput& input, const ZoneWindowResult& result, ReportWriter& out) const;
  void LogTopRows(const ZoneWindowInput& input, const ZoneWindowResult& result, ReportWriter& out) const;

  ZoneProfiler& profiler_;
  NodeCatalogue catalogue_;
  std::vector<ZoneStatsSnapshot> previousMain_;
  std::vector<ZoneStatsSnapshot> previousOther_;
  ZoneCountersSnapshot previousCounters_;
  std::vector<TrackedSample> trackedBuffer_;
  std::vector<ZoneWindowRow> rows_;
};

}  // namespace tamrisk
