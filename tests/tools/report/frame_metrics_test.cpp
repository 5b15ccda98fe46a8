#include "tools/report/frame_metrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace tamrisk::report {
namespace {

std::vector<double> Times(std::initializer_list<std::pair<size_t, double>> runs) {
  std::vector<double> ms;
  for (const auto& [count, value] : runs) ms.insert(ms.end(), count, value);
  return ms;
}

std::vector<double> OneTo(size_t n) {
  std::vector<double> ms(n);
  std::iota(ms.begin(), ms.end(), 1.0);
  return ms;
}

struct MetricsCase {
  std::string name;
  std::vector<double> frameMs;
  size_t frames;
  double averageFps, medianMs, p95Ms, p99Ms, p999Ms, low1Fps, low01Fps;
  size_t low1Frames, low01Frames, stutters;
};

constexpr double kNone = FrameMetrics::kNone;

const MetricsCase kCases[] = {
    {"empty", {}, 0, kNone, kNone, kNone, kNone, kNone, kNone, kNone, 0, 0, 0},
    {"one frame", {20}, 1, 50, 20, 20, 20, 20, 50, 50, 1, 1, 0},
    {"all equal", Times({{1000, 10}}), 1000, 100, 10, 10, 10, 10, 100, 100, 10, 1, 0},
    // Fewer than 100 frames: both lows are the slowest frame.
    {"fewer than 100 frames", Times({{49, 10}, {1, 40}}), 50, 50000.0 / 530, 10, 10, 40, 40, 25, 25, 1, 1, 1},
    // Nearest rank: with 10 slow frames in 1000, rank 989 (P99) is still a fast one.
    {"1000 frames, the 10 slowest first", Times({{10, 30}, {990, 10}}), 1000, 1e6 / 10200, 10, 10, 10, 30,
     1000.0 / 30, 1000.0 / 30, 10, 1, 10},
    // 200 frames: the 1 % low averages the 2 slowest, the 0.1 % low takes 1.
    {"1 to 200 ms", OneTo(200), 200, 200000.0 / 20100, 101, 190, 198, 200, 1000 / 199.5, 5, 2, 1, 0},
    // Exactly twice the median is no stutter; above it is.
    {"twice the median", {10, 21, 10, 20, 10}, 5, 5000.0 / 71, 10, 21, 21, 21, 1000.0 / 21, 1000.0 / 21, 1, 1, 1},
};

void ExpectValue(double expected, double actual, const char* what) {
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(actual)) << what << " is " << actual;
  else
    EXPECT_NEAR(expected, actual, 1e-9 * std::fabs(expected)) << what;
}

TEST(FrameMetricsTest, KnownInputs) {
  for (const MetricsCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const FrameMetrics m = ComputeFrameMetrics(c.frameMs);
    EXPECT_EQ(c.frames, m.frames);
    ExpectValue(c.averageFps, m.averageFps, "average FPS");
    ExpectValue(c.medianMs, m.medianMs, "median");
    ExpectValue(c.p95Ms, m.p95Ms, "P95");
    ExpectValue(c.p99Ms, m.p99Ms, "P99");
    ExpectValue(c.p999Ms, m.p999Ms, "P99.9");
    ExpectValue(c.low1Fps, m.low1Fps, "1 % low");
    ExpectValue(c.low01Fps, m.low01Fps, "0.1 % low");
    EXPECT_EQ(c.low1Frames, m.low1Frames);
    EXPECT_EQ(c.low01Frames, m.low01Frames);
    EXPECT_EQ(c.stutters, m.stutters);
    if (c.frames) {
      EXPECT_DOUBLE_EQ(std::accumulate(c.frameMs.begin(), c.frameMs.end(), 0.0) / 1000, m.seconds);
      EXPECT_DOUBLE_EQ(100.0 * static_cast<double>(c.stutters) / static_cast<double>(c.frames), m.stutterPercent);
    }
  }
}

TEST(FrameMetricsTest, DistributionCurveRunsFromTheFastestToTheSlowestFrame) {
  const std::vector<double> sorted = Times({{90, 10}, {9, 20}, {1, 100}});
  const auto curve = PercentileCurve(sorted);
  ASSERT_GE(curve.size(), 3u);
  EXPECT_EQ(std::make_pair(0.0, 10.0), curve.front());
  EXPECT_DOUBLE_EQ(2.0, curve.back().first);  // 1 - 1/100 is two nines
  EXPECT_DOUBLE_EQ(100.0, curve.back().second);
  for (size_t i = 1; i < curve.size(); ++i) {
    EXPECT_GT(curve[i].first, curve[i - 1].first);
    EXPECT_GE(curve[i].second, curve[i - 1].second);
  }
  EXPECT_TRUE(PercentileCurve({}).empty());
}

TEST(FrameMetricsTest, HistogramBinsAndTheLastBinHoldsTheSlowerFrames) {
  for (const auto& [range, bin] : {std::pair{150.0, 1.0}, {50.0, 0.5}, {30.0, 0.2}, {1500.0, 10.0}, {0.0, 1.0}})
    EXPECT_DOUBLE_EQ(bin, HistogramBinMs(range)) << range;

  const std::vector<double> sorted = Times({{90, 10}, {9, 20}, {1, 100}});
  EXPECT_DOUBLE_EQ(150.0, HistogramRangeMs(sorted));  // 1.5 x P99.9 (the 100 ms frame)
  const FrameHistogram whole = HistogramOf(sorted, 150);
  ASSERT_EQ(151u, whole.percent.size());
  EXPECT_DOUBLE_EQ(90, whole.percent[10]);
  EXPECT_DOUBLE_EQ(9, whole.percent[20]);
  EXPECT_DOUBLE_EQ(1, whole.percent[100]);
  EXPECT_DOUBLE_EQ(100, std::accumulate(whole.percent.begin(), whole.percent.end(), 0.0));

  const FrameHistogram cut = HistogramOf(sorted, 50);  // bins of 0.5 ms up to 50
  ASSERT_EQ(101u, cut.percent.size());
  EXPECT_DOUBLE_EQ(1, cut.percent.back());
}

}  // namespace
}  // namespace tamrisk::report
