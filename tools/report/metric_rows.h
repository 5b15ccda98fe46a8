#pragma once
// The metrics as the page lists them, and two runs' metrics side by side: the
// difference B - A, its per cent of A, and whether B is better, worse or the
// same by that metric's sense (more FPS is better, longer frame times worse).
#include <string>
#include <vector>

#include "tools/report/frame_metrics.h"

namespace tamrisk::report {

struct MetricRow {
  std::string key;    // stable, for the page and its test
  std::string label;  // "1 % low"
  std::string unit;   // "fps", "ms", ""
  int decimals = 0;
  int better = 0;  // +1: higher is better, -1: lower is better, 0: neither
  double a = FrameMetrics::kNone;
  double b = FrameMetrics::kNone;   // compared runs only
  double difference = FrameMetrics::kNone;  // b - a
  double percent = FrameMetrics::kNone;     // of a; none when a is 0
  int verdict = 0;  // +1 B better, -1 B worse, 0 same (at the shown decimals) or neither
};

std::vector<MetricRow> MetricRows(const FrameMetrics& a);
std::vector<MetricRow> CompareMetrics(const FrameMetrics& a, const FrameMetrics& b);

}  // namespace tamrisk::report
