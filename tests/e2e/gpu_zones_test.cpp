// GPU zones inside the stand-in game with the render thread and a real GL
// context (Mesa's timer queries): ".gpuzones.csv" beside ".zones.csv", its rows
// against the zone report's, frames sampled one in 8, frames too full of zones
// skipped, and zones nested deeper than the pairing stack.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"
#include "tests/e2e/report_reading.h"

namespace tamrisk::testing {
namespace {

const char kHeader[] = "window,elapsed_s,node,parent,depth,calls,gpu_us,gpu_excl_us,path";

// Gives -1 when the label is missing and 0 when no number follows it, so callers first pick lines
// that carry the label.
double NumberAfter(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::atof(text.c_str() + at + label.size());
}

// A test calls Run once with its game arguments; Run then fills the log and both CSV tables, and
// the sums below work on those.
class GpuZonesInGame : public ::testing::Test {
 protected:
  GpuZonesInGame() {
    game_.InstallGame();
    game_.InstallPlugin();
  }
  void Run(const std::wstring& arguments, const std::string& renderThread = "Enabled=1\r\n") {
    // The INI text ends inside the [RenderThread] section, so the renderThread argument can switch
    // that section's settings per test.
    game_.WriteFile(L"Tamrisk.ini",
                    "[Probe]\r\nReportIntervalSeconds=1\r\nGpuZones=1\r\n[RenderThread]\r\n" + renderThread);
    run_ = game_.Run(L"--window 1 --startup-ms 700 --linger-ms 1100 " + arguments, 120000);
    EXPECT_TRUE(run_.finished) << run_.output;
    EXPECT_EQ(run_.exitCode, 0u) << run_.output;
    log_ = game_.LogMessages();
    gpu_ = ParseCsv(game_.ReadFile(L"Tamrisk.gpuzones.csv"));
    zones_ = ParseCsv(game_.ReadFile(L"Tamrisk.zones.csv"));
  }
  std::string Log() const { return JoinLines(log_); }
  // Sums over every window's GPU zones line.
  double SumOfLines(const std::string& label) const {
    // The label picks the column: "GPU zones: " gives the frames sampled, " frames sampled, " the
    // number after it, the frames skipped.
    double sum = 0;
    for (const std::string& line : log_)
      if (line.rfind("[INFO]   GPU zones: ", 0) == 0) sum += NumberAfter(line, label);
    return sum;
  }
  // Totals the frames given to the render thread, the base for the one-in-eight checks.
  double FramesHandedOver() const {
    double sum = 0;
    for (const std::string& line : log_)
      if (line.rfind("[INFO]   render thread [", 0) == 0) sum += NumberAfter(line, "]: ");
    return sum;
  }
  // GPU rows of a path, summed over the windows: calls, inclusive, exclusive.
  struct Totals {
    double calls = 0, inclusive = 0, exclusive = 0;
  };
  std::map<std::string, Totals> ByPath() const {
    std::map<std::string, Totals> totals;
    for (size_t r = 0; r < gpu_.rows.size(); ++r) {
      // Keyed by path rather than node, so rows of different windows, or of different nodes with
      // the same path, add up in one entry.
      Totals& t = totals[gpu_.Text(r, "path")];
      t.calls += gpu_.Number(r, "calls");
      t.inclusive += gpu_.Number(r, "gpu_us");
      t.exclusive += gpu_.Number(r, "gpu_excl_us");
    }
    return totals;
  }

  GameFolder game_;
  GameRun run_;
  std::vector<std::string> log_;
  CsvTable gpu_, zones_;
};

TEST_F(GpuZonesInGame, TimesTheRenderThreadsZonesOnOneFrameInEight) {
  Run(L"--frames 240 --rate 120 --gpu-load 6");
  ASSERT_TRUE(HasLine(log_, "[INFO] GPU zones: timestamps at the render thread's zones, one frame in 8")) << Log();
  EXPECT_EQ(gpu_.headerLine, kHeader);

  // Every zone row names its node as the zone report does.
  std::map<std::string, std::vector<std::string>> zoneRows;  // node → parent, depth, path
  // A node appears once per window; later rows overwrite earlier ones.
  for (size_t r = 0; r < zones_.rows.size(); ++r)
    zoneRows[zones_.Text(r, "node")] = {zones_.Text(r, "parent"), zones_.Text(r, "depth"), zones_.Text(r, "path")};
  size_t wholeRows = 0;
  for (size_t r = 0; r < gpu_.rows.size(); ++r) {
    SCOPED_TRACE(r);
    const std::string node = gpu_.Text(r, "node");
    EXPECT_GE(gpu_.Number(r, "gpu_us"), gpu_.Number(r, "gpu_excl_us"));
    // Node -1 stands for the whole frame and is not looked up among the zone report's nodes.
    if (node == "-1") {
      ++wholeRows;
      EXPECT_EQ(gpu_.Text(r, "path"), "(RenderAll)");
      continue;
    }
    // This has to stop the test before the lookups below: operator[] would insert an empty vector
    // for an unknown node, and indexing that is undefined.
    ASSERT_EQ(zoneRows.count(node), 1u) << node;
    EXPECT_EQ(gpu_.Text(r, "parent"), zoneRows[node][0]);
    EXPECT_EQ(gpu_.Text(r, "depth"), zoneRows[node][1]);
    EXPECT_EQ(gpu_.Text(r, "path"), zoneRows[node][2]);
  }
  EXPECT_GT(wholeRows, 0u) << game_.ReadFile(L"Tamrisk.gpuzones.csv");

  const auto totals = ByPath();
  const Totals whole = totals.at("(RenderAll)");
  const Totals all = totals.at("RenderAll");
  const Totals world = totals.at("RenderAll/RenderWorld");
  const Totals objects = totals.at("RenderAll/RenderWorld/RenderObjects");
  const Totals post = totals.at("RenderAll/PostEffectsCallback");
  // Each sampled frame has one RenderAll zone inside its whole-frame measurement, so the calls
  // agree.
  EXPECT_EQ(all.calls, whole.calls);
  // Here and below, a zone may take no longer than the one around it, with 1 microsecond of slack
  // on the summed times.
  EXPECT_LE(all.inclusive, whole.inclusive + 1);
  EXPECT_LE(world.inclusive, all.inclusive + 1);
  EXPECT_LE(objects.inclusive, world.inclusive + 1);
  // These two are siblings under RenderAll, so their times together must fit into it.
  EXPECT_LE(post.inclusive + world.inclusive, all.inclusive + 1);
  // RenderObjects blends 6 window-sized quads, the post effects one small one.
  for (const auto& [path, t] : totals) {
    // Paths without a slash, RenderAll and the whole frame, are left out of the comparison.
    if (path != "RenderAll/RenderWorld/RenderObjects" && path.find('/') != std::string::npos) {
      EXPECT_GT(objects.exclusive, t.exclusive) << path;
    }
  }
  EXPECT_GT(objects.exclusive, 4 * post.exclusive);
  for (const std::string& line : log_) {
    // A window without a sampled frame need not list zones.
    if (line.rfind("[INFO]   GPU zones: ", 0) == 0 && NumberAfter(line, "GPU zones: ") > 0) {
      EXPECT_NE(line.find("exclusive ms per frame: RenderObjects "), std::string::npos) << line;
    }
  }

  // Skipped frames used up a sampling turn too, so they count. With 240 frames handed over, 240 /
  // 8 = 30 are expected, and 26 to 34 pass.
  const double timed = SumOfLines("GPU zones: ") + SumOfLines(" frames sampled, ");
  const double jobs = FramesHandedOver();
  EXPECT_GT(jobs, 0) << Log();
  EXPECT_NEAR(timed, jobs / 8, 4) << Log();
  EXPECT_EQ(SumOfLines("GPU zones: "), whole.calls);
}

TEST_F(GpuZonesInGame, FramesWithMoreThan1024ZoneBoundariesAreSkipped) {
  // 600 pairs make 1200 boundaries, above the limit of 1024, in every frame drawn, so each
  // sampling turn ends in a skip.
  Run(L"--frames 200 --rate 120 --render-zone-pairs 600");
  const double sampled = SumOfLines("GPU zones: ");
  const double skipped = SumOfLines(" frames sampled, ");
  EXPECT_EQ(sampled, 0) << Log();
  EXPECT_NEAR(skipped, FramesHandedOver() / 8, 4) << Log();
  EXPECT_TRUE(gpu_.rows.empty()) << game_.ReadFile(L"Tamrisk.gpuzones.csv");
}

TEST_F(GpuZonesInGame, ZonesDeeperThanTheStackKeepTheWholeFrameAndTheOuterZones) {
  // 70 nested zones are more than the 64 places of the stack, so the innermost get no row.
  Run(L"--frames 200 --rate 120 --deep-render-zones 70");
  const auto totals = ByPath();
  ASSERT_EQ(totals.count("(RenderAll)"), 1u) << game_.ReadFile(L"Tamrisk.gpuzones.csv");
  EXPECT_GT(totals.at("(RenderAll)").calls, 0);
  // Equal calls show that the overflow further in cost the outer zones no frame.
  EXPECT_EQ(totals.at("RenderAll").calls, totals.at("(RenderAll)").calls);
  EXPECT_EQ(totals.at("RenderAll/RenderDeep").calls, totals.at("(RenderAll)").calls);
  size_t deepest = 0;
  for (const auto& [path, t] : totals) {
    size_t depth = 0;
    // Depth is the number of slashes: RenderAll has 0, RenderAll/RenderDeep has 1.
    for (char c : path) depth += c == '/';
    deepest = std::max(deepest, depth);
  }
  // RenderAll and 62 RenderDeep below it fill the 64 places with the whole frame.
  EXPECT_EQ(deepest, 62u);
}

TEST_F(GpuZonesInGame, WithoutTheRenderThreadSettingGpuZonesDoNotStart) {
  // GpuZones=1 stays in the INI, so the refusal comes from the render thread setting alone.
  Run(L"--frames 60", "Enabled=0\r\n");
  EXPECT_TRUE(HasLine(log_, "[WARN] GPU zones need the zone profiler and the render thread; not started")) << Log();
  // A refused start must not even create the CSV file.
  EXPECT_FALSE(game_.Exists(L"Tamrisk.gpuzones.csv"));
  EXPECT_EQ(FindLine(log_, "[INFO]   GPU zones: "), "");
}

}  // namespace
}  // namespace tamrisk::testing
