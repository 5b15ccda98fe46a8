#pragma once
// Everything the page shows of one run, read from its folder.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tools/report/frame_table.h"
#include "tools/report/log_facts.h"
#include "tools/report/report_table.h"
#include "tools/report/report_warnings.h"
#include "tools/report/window_table.h"
#include "tools/report/zone_summary.h"

namespace tamrisk::report {

struct RunData {
  std::string label;  // the folder's absolute path
  std::string base;
  std::vector<std::string> filesRead;
  std::optional<FrameColumns> frames;
  std::optional<WindowData> windows;
  std::optional<ZoneSummary> zones;
  std::optional<ReportTable> tracked;
  std::vector<ReportTable> probes;
  LogFacts log;

  // Something to show beyond the warnings.
  bool Usable() const { return frames || windows || zones || tracked || !probes.empty(); }
};

// Reads base + each suffix in the folder; what is missing or damaged is warned about.
RunData LoadRun(const std::filesystem::path& folder, const std::string& base, Warnings& warnings);

}  // namespace tamrisk::report
