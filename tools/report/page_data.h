#pragma once
// The page's data: one JSON document with every run's series, tables,
// metrics and warnings (and, for two runs, their comparison), which the
// page's script turns into charts and tables.
#include <span>
#include <string>

#include "tools/report/run_analysis.h"

namespace tamrisk::report {

// One run: a report; two: the second compared with the first.
std::string PageDataJson(std::span<const RunAnalysis> runs);

}  // namespace tamrisk::report
