#include "tools/report/metric_rows.h"

#include <cmath>

namespace tamrisk::report {
namespace {

struct MetricKind {
  const char* key;
  const char* label;
  const char* unit;
  int decimals;
  int better;
  double (*of)(const FrameMetrics&);
};

const MetricKind kMetrics[] = {
    {"frames", "Frames", "", 0, 0, [](const FrameMetrics& m) { return static_cast<double>(m.frames); }},
    {"seconds", "Duration", "s", 1, 0, [](const FrameMetrics& m) { return m.seconds; }},
    {"averageFps", "Average FPS", "fps", 1, +1, [](const FrameMetrics& m) { return m.averageFps; }},
    {"medianMs", "Median frame time", "ms", 2, -1, [](const FrameMetrics& m) { return m.medianMs; }},
    {"p95Ms", "P95 frame time", "ms", 2, -1, [](const FrameMetrics& m) { return m.p95Ms; }},
    {"p99Ms", "P99 frame time", "ms", 2, -1, [](const FrameMetrics& m) { return m.p99Ms; }},
    {"p999Ms", "P99.9 frame time", "ms", 2, -1, [](const FrameMetrics& m) { return m.p999Ms; }},
    {"maxMs", "Longest frame", "ms", 2, -1, [](const FrameMetrics& m) { return m.maxMs; }},
    {"low1Fps", "1 % low", "fps", 1, +1, [](const FrameMetrics& m) { return m.low1Fps; }},
    {"low01Fps", "0.1 % low", "fps", 1, +1, [](const FrameMetrics& m) { return m.low01Fps; }},
    {"stutters", "Stutters (> 2 × median)", "", 0, -1, [](const FrameMetrics& m) { return static_cast<double>(m.stutters); }},
    {"stutterPercent", "Stutters, share of frames", "%", 2, -1, [](const FrameMetrics& m) { return m.stutterPercent; }},
};

MetricRow RowOf(const MetricKind& kind) {
  MetricRow row;
  row.key = kind.key;
  row.label = kind.label;
  row.unit = kind.unit;
  row.decimals = kind.decimals;
  row.better = kind.better;
  return row;
}

}  // namespace

std::vector<MetricRow> MetricRows(const FrameMetrics& a) {
  std::vector<MetricRow> rows;
  for (const MetricKind& kind : kMetrics) {
    MetricRow row = RowOf(kind);
    row.a = kind.of(a);
    rows.push_back(row);
  }
  return rows;
}

std::vector<MetricRow> CompareMetrics(const FrameMetrics& a, const FrameMetrics& b) {
  std::vector<MetricRow> rows;
  for (const MetricKind& kind : kMetrics) {
    MetricRow row = RowOf(kind);
    row.a = kind.of(a);
    row.b = kind.of(b);
    row.difference = row.b - row.a;  // NaN when either is none
    if (std::isfinite(row.difference) && row.a != 0) row.percent = 100.0 * row.difference / row.a;
    // A difference that the shown decimals round away is no difference.
    const double visible = 0.5 * std::pow(10.0, -kind.decimals);
    if (std::isfinite(row.difference) && std::fabs(row.difference) >= visible)
      row.verdict = row.difference > 0 ? kind.better : -kind.better;
    rows.push_back(row);
  }
  return rows;
}

}  // namespace tamrisk::report
