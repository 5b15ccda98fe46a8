#pragma once
// ".zones.csv" over the whole run: every zone's figures summed over its
// windows (the zone tree), and the main thread's exclusive time per window of
// the zones that took the most (the stacked chart).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/report/csv_file.h"
#include "tools/report/report_warnings.h"

namespace tamrisk::report {

struct ZoneTreeRow {
  std::string path;
  std::string name;  // the path's last element
  bool main = true;  // main thread, else other threads summed
  int64_t node = 0, parent = -1;
  int level = 0;  // depth in the tree as shown (a row whose parent is absent is a top row)
  double calls = 0, totalUs = 0, exclUs = 0;
  double maxUs = 0;  // the largest window maximum
};

struct ZoneStack {
  static constexpr size_t kZonesShown = 10;  // the rest are summed as one

  std::vector<double> elapsedS;  // the windows' ends
  std::vector<std::string> names, paths;
  std::vector<std::vector<double>> msPerSecond;  // per zone, per window: exclusive ms / window s
};

struct ZoneSummary {
  size_t windows = 0;
  double seconds = 0;  // the windows' lengths summed
  std::vector<ZoneTreeRow> tree;  // depth first: main thread, then other threads
  ZoneStack stack;
};

std::optional<ZoneSummary> ReadZones(const CsvFile& file, Warnings& warnings);

}  // namespace tamrisk::report
