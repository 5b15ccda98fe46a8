#pragma once
// ".windows.csv": one row per report window, as series for the page's
// per-window lines and as the table of the rows themselves.
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/report/csv_file.h"
#include "tools/report/report_table.h"
#include "tools/report/report_warnings.h"

namespace tamrisk::report {

struct WindowSeries {
  std::vector<double> elapsedS;  // at the window's end
  std::vector<double> windowS;
  std::vector<double> frames, ticks;
  std::vector<double> probeUs, idleUs;
  std::vector<double> marker;
};

struct WindowData {
  WindowSeries series;
  ReportTable table;
};

std::optional<WindowData> ReadWindows(const CsvFile& file, Warnings& warnings);

}  // namespace tamrisk::report
