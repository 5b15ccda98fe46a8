#include "tools/report/zone_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/report/report_fixture.h"

namespace tamrisk::report {
namespace {

// window, elapsed_s, window_s, node, parent, depth, thread, calls, total_us, excl_us, max_us, 16 buckets, path
std::string ZoneRow(int window, double windowS, int node, int parent, const std::string& thread, int calls,
                    double total, double excl, double max, const std::string& path) {
  std::string row = std::to_string(window) + "," + std::to_string(window * windowS) + "," + std::to_string(windowS) +
                    "," + std::to_string(node) + "," + std::to_string(parent) + ",0," + thread + "," +
                    std::to_string(calls) + "," + std::to_string(total) + "," + std::to_string(excl) + "," +
                    std::to_string(max);
  for (int i = 0; i < 16; ++i) row += ",0";
  return row + "," + path + "\n";
}

TEST(ZoneSummaryTest, TreeOverTheRunAndTheStackPerWindow) {
  const std::string text =
      testing::ZonesHeader() +
      // Window 1 (2 s): the frame zone, its two children, a worker's zone.
      ZoneRow(1, 2, 5, -1, "main", 120, 100000, 10000, 2000, "EngineLoop") +
      ZoneRow(1, 2, 9, 5, "main", 120, 30000, 30000, 400, "EngineLoop/RenderAll") +
      ZoneRow(1, 2, 7, 5, "main", 121, 60000, 60000, 900, "EngineLoop/GameLoop") +
      ZoneRow(1, 2, 11, -1, "other", 50, 8000, 8000, 300, "Worker") +
      // Window 2 (2 s): RenderAll's inclusive time grows past GameLoop's, its exclusive time does not; a zone whose parent never shows is a top row.
      ZoneRow(2, 2, 5, -1, "main", 120, 140000, 10000, 3000, "EngineLoop") +
      ZoneRow(2, 2, 9, 5, "main", 120, 100000, 70000, 1200, "EngineLoop/RenderAll") +
      ZoneRow(2, 2, 7, 5, "main", 120, 60000, 60000, 800, "EngineLoop/GameLoop") +
      ZoneRow(2, 2, 13, 40, "main", 3, 100, 100, 50, "EngineLoop/?/Lost");
  Warnings warnings;
  const auto summary = ReadZones(CsvFile::FromText("Tamrisk.zones.csv", text), warnings);
  ASSERT_TRUE(summary.has_value());
  EXPECT_TRUE(warnings.Lines().empty()) << warnings.Lines().front();
  EXPECT_EQ(2u, summary->windows);
  EXPECT_DOUBLE_EQ(4, summary->seconds);

  // Depth first, children by inclusive time over the run; main thread first.
  struct Row {
    std::string name;
    int level;
    bool main;
    double calls, total, excl, max;
  };
  const std::vector<Row> expected = {
      {"EngineLoop", 0, true, 240, 240000, 20000, 3000}, {"RenderAll", 1, true, 240, 130000, 100000, 1200},
      {"GameLoop", 1, true, 241, 120000, 120000, 900},   {"Lost", 0, true, 3, 100, 100, 50},
      {"Worker", 0, false, 50, 8000, 8000, 300},
  };
  ASSERT_EQ(expected.size(), summary->tree.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const ZoneTreeRow& row = summary->tree[i];
    EXPECT_EQ(expected[i].name, row.name);
    EXPECT_EQ(expected[i].level, row.level);
    EXPECT_EQ(expected[i].main, row.main);
    EXPECT_DOUBLE_EQ(expected[i].calls, row.calls);
    EXPECT_DOUBLE_EQ(expected[i].total, row.totalUs);
    EXPECT_DOUBLE_EQ(expected[i].excl, row.exclUs);
    EXPECT_DOUBLE_EQ(expected[i].max, row.maxUs);
  }

  // The stack: main-thread zones by exclusive time over the run, in ms per second of each window.
  const ZoneStack& stack = summary->stack;
  EXPECT_EQ((std::vector<std::string>{"GameLoop", "RenderAll", "EngineLoop", "Lost"}), stack.names);
  EXPECT_EQ((std::vector<double>{2, 4}), stack.elapsedS);
  ASSERT_EQ(4u, stack.msPerSecond.size());
  EXPECT_EQ((std::vector<double>{30, 30}), stack.msPerSecond[0]);
  EXPECT_EQ((std::vector<double>{15, 35}), stack.msPerSecond[1]);
  EXPECT_EQ((std::vector<double>{5, 5}), stack.msPerSecond[2]);
  EXPECT_EQ((std::vector<double>{0, 0.05}), stack.msPerSecond[3]);
}

TEST(ZoneSummaryTest, BeyondTheLargestZonesTheRestIsOneSeries) {
  std::string text = testing::ZonesHeader();
  for (int z = 0; z < 13; ++z)
    text += ZoneRow(1, 1, z, -1, "main", 1, 1000.0 * (z + 1), 1000.0 * (z + 1), 1, "Zone" + std::to_string(z));
  Warnings warnings;
  const auto summary = ReadZones(CsvFile::FromText("Tamrisk.zones.csv", text), warnings);
  ASSERT_TRUE(summary.has_value());
  const ZoneStack& stack = summary->stack;
  ASSERT_EQ(ZoneStack::kZonesShown + 1, stack.names.size());
  EXPECT_EQ("Zone12", stack.names.front());
  EXPECT_EQ("other zones", stack.names.back());
  EXPECT_EQ("3 more zones, summed", stack.paths.back());
  EXPECT_DOUBLE_EQ(1 + 2 + 3, stack.msPerSecond.back()[0]);  // Zone0..Zone2: 1, 2 and 3 ms in 1 s
}

}  // namespace
}  // namespace tamrisk::report
