#include "tools/report/frame_metrics.h"

#include <algorithm>
#include <cmath>

#include "profiler/report_text.h"

namespace tamrisk::report {
namespace {

// 1000 / mean of the k largest of ascending values.
double SlowestAsFps(std::span<const double> sorted, size_t k) {
  double sum = 0;
  for (size_t i = sorted.size() - k; i < sorted.size(); ++i) sum += sorted[i];
  return 1000.0 * static_cast<double>(k) / sum;
}

}  // namespace

FrameMetrics ComputeFrameMetrics(std::span<const double> frameMs) {
  std::vector<double> sorted(frameMs.begin(), frameMs.end());
  std::sort(sorted.begin(), sorted.end());
  return MetricsOfSorted(sorted);
}

FrameMetrics MetricsOfSorted(std::span<const double> sorted) {
  FrameMetrics m;
  const size_t n = sorted.size();
  if (n == 0) return m;
  m.frames = n;
  double sum = 0;
  for (double ms : sorted) sum += ms;
  m.seconds = sum / 1000.0;
  m.averageFps = sum > 0 ? 1000.0 * static_cast<double>(n) / sum : FrameMetrics::kNone;
  m.medianMs = Percentile(sorted, 0.50);
  m.p95Ms = Percentile(sorted, 0.95);
  m.p99Ms = Percentile(sorted, 0.99);
  m.p999Ms = Percentile(sorted, 0.999);
  m.minMs = sorted.front();
  m.maxMs = sorted.back();
  m.low1Frames = std::max<size_t>(1, n / 100);
  m.low01Frames = std::max<size_t>(1, n / 1000);
  m.low1Fps = SlowestAsFps(sorted, m.low1Frames);
  m.low01Fps = SlowestAsFps(sorted, m.low01Frames);
  const double limit = 2 * m.medianMs;
  m.stutters = static_cast<size_t>(sorted.end() - std::upper_bound(sorted.begin(), sorted.end(), limit));
  m.stutterPercent = 100.0 * static_cast<double>(m.stutters) / static_cast<double>(n);
  return m;
}

std::vector<std::pair<double, double>> PercentileCurve(std::span<const double> sorted) {
  std::vector<std::pair<double, double>> points;
  const size_t n = sorted.size();
  if (n == 0) return points;
  // Beyond 1 - 1/n every percentile is the slowest frame.
  const double lastNines = n > 1 ? std::log10(static_cast<double>(n)) : 0;
  constexpr double kStep = 0.02;
  for (int i = 0;; ++i) {
    const double nines = i * kStep;
    if (nines >= lastNines) break;
    points.emplace_back(nines, Percentile(sorted, 1 - std::pow(10.0, -nines)));
  }
  points.emplace_back(lastNines, sorted.back());
  return points;
}

double HistogramBinMs(double rangeMs) {
  if (!(rangeMs > 0)) return 1;
  const double rough = rangeMs / 150;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (double step : {1.0, 2.0, 5.0})
    if (step * power >= rough) return step * power;
  return 10 * power;
}

double HistogramRangeMs(std::span<const double> sorted) {
  if (sorted.empty()) return 0;
  return std::max(1.5 * Percentile(sorted, 0.999), 2.0 * Percentile(sorted, 0.5));
}

FrameHistogram HistogramOf(std::span<const double> sorted, double rangeMs) {
  FrameHistogram h;
  h.binMs = HistogramBinMs(rangeMs);
  if (sorted.empty()) return h;
  const auto bins = static_cast<size_t>(std::ceil(rangeMs / h.binMs)) + 1;
  std::vector<size_t> counts(bins, 0);
  for (double ms : sorted) {
    const double bin = std::floor(ms / h.binMs);
    ++counts[bin < 0 ? 0 : std::min(bins - 1, static_cast<size_t>(bin))];
  }
  const double scale = 100.0 / static_cast<double>(sorted.size());
  for (size_t c : counts) h.percent.push_back(static_cast<double>(c) * scale);
  return h;
}

}  // namespace tamrisk::report
