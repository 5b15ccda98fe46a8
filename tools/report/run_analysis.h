#pragma once
// A run as the page and the exports use it: what was read, what went wrong
// reading it, and the frame times' metrics.
#include <string>
#include <vector>

#include "tools/report/frame_metrics.h"
#include "tools/report/run_data.h"

namespace tamrisk::report {

struct RunAnalysis {
  RunData data;
  std::vector<std::string> warnings;
  std::vector<double> sortedFrameMs;
  FrameMetrics metrics;
};

RunAnalysis AnalyseRun(RunData data, std::vector<std::string> warnings);

}  // namespace tamrisk::report
