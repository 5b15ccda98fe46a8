#include "tools/report/metric_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace tamrisk::report {
namespace {

std::map<std::string, MetricRow> ByKey(const std::vector<MetricRow>& rows) {
  std::map<std::string, MetricRow> byKey;
  for (const MetricRow& row : rows) byKey[row.key] = row;
  return byKey;
}

TEST(MetricRowsTest, DifferencesPerCentAndVerdictsOfTwoRuns) {
  // A: 100 frames at 10 ms. B: 110 frames at 9 ms and one 30 ms stutter.
  std::vector<double> a(100, 10.0), b(110, 9.0);
  b.push_back(30.0);
  const auto rows = ByKey(CompareMetrics(ComputeFrameMetrics(a), ComputeFrameMetrics(b)));
  ASSERT_EQ(12u, rows.size());

  struct Expected {
    std::string key;
    double a, b, percent;
    int verdict;
  };
  const double fpsB = 111 * 1000.0 / (110 * 9 + 30);
  const Expected expected[] = {
      {"frames", 100, 111, 11, 0},  // more frames is neither better nor worse
      {"averageFps", 100, fpsB, fpsB - 100, +1},
      {"medianMs", 10, 9, -10, +1},  // shorter frames are better
      {"maxMs", 10, 30, 200, -1},
      {"low1Fps", 100, 1000.0 / 30, (1000.0 / 30 - 100), -1},
      {"stutters", 0, 1, FrameMetrics::kNone, -1},  // no per cent of nothing
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.key);
    const MetricRow& row = rows.at(e.key);
    EXPECT_DOUBLE_EQ(e.a, row.a);
    EXPECT_DOUBLE_EQ(e.b, row.b);
    EXPECT_DOUBLE_EQ(e.b - e.a, row.difference);
    if (std::isnan(e.percent))
      EXPECT_TRUE(std::isnan(row.percent));
    else
      EXPECT_NEAR(e.percent, row.percent, 1e-9);
    EXPECT_EQ(e.verdict, row.verdict);
  }
}

TEST(MetricRowsTest, ADifferenceTheShownDecimalsRoundAwayIsNoVerdict) {
  // Medians 2.000 and 2.004 ms: both shown as 2.00 (two decimals).
  const auto rows = ByKey(CompareMetrics(ComputeFrameMetrics(std::vector<double>(10, 2.0)),
                                         ComputeFrameMetrics(std::vector<double>(10, 2.004))));
  EXPECT_NEAR(0.004, rows.at("medianMs").difference, 1e-12);
  EXPECT_EQ(0, rows.at("medianMs").verdict);
  // Average FPS 500 and 499.0: one decimal shows it.
  EXPECT_EQ(-1, rows.at("averageFps").verdict);
}

TEST(MetricRowsTest, ARunWithoutFramesComparesAsNone) {
  const auto rows = ByKey(CompareMetrics(FrameMetrics{}, ComputeFrameMetrics(std::vector<double>(10, 5.0))));
  const MetricRow& fps = rows.at("averageFps");
  EXPECT_TRUE(std::isnan(fps.a));
  EXPECT_DOUBLE_EQ(200, fps.b);
  EXPECT_TRUE(std::isnan(fps.difference));
  EXPECT_TRUE(std::isnan(fps.percent));
  EXPECT_EQ(0, fps.verdict);
}

}  // namespace
}  // namespace tamrisk::report
