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

// A node's activity on one kind of thread in one window, as the sorted reports
// read it; its histogram goes straight into the node's ".zones.csv" row.
struct ZoneWindowRow {
  uint32_t slot = 0;
  int32_t parent = -1;  // the node's parent slot
  uint64_t calls = 0;
  uint64_t inclusive = 0;
  uint64_t exclusive = 0;
  uint64_t maximum = 0;  // the window's own
};

// Rows in report order: a key (descending) and the row's index among the rows
// of its kind of thread, which breaks ties in slot order, as a stable sort would.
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
  // What a report row must know of a node beyond the catalogue.
  enum SlotRole : uint8_t { kPlainZone, kTickZone, kFrameZone };

  // A row as read, with what only its ".zones.csv" row needs.
  struct ReadRow {
    ZoneWindowRow row;
    uint64_t histogram[kHistogramBuckets];
  };

  void Learn(uint32_t slot, const ZoneNode& node);
  void CollectRows(const ZoneWindowInput& input, ZoneWindowResult& result);
  bool ReadKind(uint32_t slot, int32_t parent, ZoneStats& stats, ZoneStatsSnapshot& previous, ReadRow& read);
  void PutZonesCsvRow(const ReadRow& read, bool main);
  void SortRows();
  void WriteTracked(const ZoneWindowInput& input, ReportWriter& out, std::string& summaries);
  void WriteZonesText(const ZoneWindowInput& input, const ZoneWindowResult& result, ReportWriter& out);
  void LogTopRows(const ZoneWindowInput& input, const ZoneWindowResult& result, ReportWriter& out);

  ZoneProfiler& profiler_;
  NodeCatalogue catalogue_;
  std::vector<ZoneStatsSnapshot> previousMain_;
  std::vector<ZoneStatsSnapshot> previousOther_;
  ZoneCountersSnapshot previousCounters_;
  std::vector<TrackedSample> trackedBuffer_;
  std::vector<uint8_t> roleOfSlot_;  // SlotRole of every known node

  // Kept between windows so that a window allocates nothing once warm.
  std::vector<ZoneWindowRow> mainRows_;   // in slot order
  std::vector<ZoneWindowRow> otherRows_;  // in slot order
  std::vector<ZoneRowOrder> mainByInclusive_;
  std::vector<ZoneRowOrder> otherByInclusive_;
  std::vector<ZoneRowOrder> mainByExclusive_;
  std::vector<ZoneRowOrder> sortScratch_;
  // What every ".zones.csv" row of the window starts with ("window,elapsed_s,window_s,"),
  // and the same zero-padded, for one fixed-size move where it fits.
  std::string rowPrefix_;
  char shortPrefix_[64] = {};
  double microsPerTick_ = 0;  // TicksToMicros(1) as a product: 10^6 / frequency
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
