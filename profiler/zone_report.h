#pragma once
// One report window of the zone profiler: differences of every node's statistics
// since the previous window, written as ".zones.csv", ".tracked.csv",
// ".windows.csv" and ".zones.txt" rows and summarised in the log.
#include <cstdint>
#include <string>
#include <vector>

#include "profiler/node_catalogue.h"
#include "profiler/report_writer.h"
#include "profiler/text_append.h"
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
  int32_t parent = -1;      // the node's parent slot
  ZoneStatsSnapshot delta;  // maximum: the window's own
};

// Rows in report order: a key (descending) and the row's index, which breaks
// ties in slot order, as a stable sort would.
struct ZoneRowOrder {
  uint64_t key;
  uint32_t row;
};

// Tracked samples of one name in one window.
struct TrackedGroup {
  std::string name;
  std::vector<double> values;
};

class ZoneReporter {
 public:
  explicit ZoneReporter(ZoneProfiler& profiler);

  ZoneWindowResult RunWindow(const ZoneWindowInput& input, ReportWriter& out);

  const NodeCatalogue& Catalogue() const { return catalogue_; }

 private:
  void CollectRows();
  void CollectKind(uint32_t slot, bool main, int32_t parent, ZoneStats& stats, ZoneStatsSnapshot& previous);
  void SortRows();
  void WriteZonesCsv(const ZoneWindowInput& input, ReportWriter& out);
  void WriteTracked(const ZoneWindowInput& input, ReportWriter& out, std::string& summaries);
  void WriteZonesText(const ZoneWindowInput& input, const ZoneWindowResult& result, ReportWriter& out);
  void LogTopRows(const ZoneWindowInput& input, const ZoneWindowResult& result, ReportWriter& out);

  ZoneProfiler& profiler_;
  NodeCatalogue catalogue_;
  std::vector<ZoneStatsSnapshot> previousMain_;
  std::vector<ZoneStatsSnapshot> previousOther_;
  ZoneCountersSnapshot previousCounters_;
  std::vector<TrackedSample> trackedBuffer_;
  std::vector<ZoneWindowRow> rows_;

  // Kept between windows so that a window allocates nothing once warm.
  std::vector<ZoneRowOrder> mainByInclusive_;
  std::vector<ZoneRowOrder> otherByInclusive_;
  std::vector<ZoneRowOrder> mainByExclusive_;
  std::vector<ZoneRowOrder> sortScratch_;
  std::vector<int32_t> rowOfSlot_;  // main rows' places in mainByInclusive_, -1 elsewhere
  std::vector<int32_t> treeParent_, firstChild_, nextSibling_;
  std::vector<std::pair<int32_t, int32_t>> treeOrder_;  // (place in mainByInclusive_, level), depth first
  std::vector<int32_t> groupOfSlot_;  // tracked group of a node in this window, -1 for none
  std::vector<TrackedGroup> groups_;
  size_t groupCount_ = 0;
  std::vector<uint32_t> groupOrder_;
  TextBuffer text_;
};

}  // namespace tamrisk
