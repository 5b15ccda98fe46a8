#include "tools/report/run_analysis.h"

#include <algorithm>

namespace tamrisk::report {

RunAnalysis AnalyseRun(RunData data, std::vector<std::string> warnings) {
  RunAnalysis run;
  run.data = std::move(data);
  run.warnings = std::move(warnings);
  if (run.data.frames) {
    run.sortedFrameMs = run.data.frames->FrameTimesMs();
    std::sort(run.sortedFrameMs.begin(), run.sortedFrameMs.end());
  }
  run.metrics = MetricsOfSorted(run.sortedFrameMs);
  return run;
}

}  // namespace tamrisk::report
