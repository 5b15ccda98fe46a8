/*
 * Drives ReporterCore through whole windows and records what the probe hooks receive. Begin()
 * applies the first experiment step; CloseWindow() reports the window first and then, once the
 * step's windows are used up, applies the next step. The hooks are shared state, so the fixture
 * installs them in SetUp and removes them in TearDown.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "profiler/reporter_core.h"
#include "profiler/window_reports.h"
#include "tests/profiler/profiler_fixture.h"
#include "tests/profiler/recording_writer.h"

namespace tamrisk::testing {
namespace {

// What the probes' hooks into the reporter received; the hooks are plain
// functions, so they write here.
struct Seen {
  std::vector<std::string> steps;  // one per job probe report
  std::vector<int32_t> newtonThreads, jobInlineLimits;
  int started = 0;
};
Seen g_seen;

class ReporterCoreTest : public ProfilerFixture {
 protected:
  void SetUp() override {
    ProfilerFixture::SetUp();
    // g_seen outlives a test, so without this the entries of an earlier one would be counted
    // again.
    g_seen = {};
    SetWindowReport(WindowReportSlot::kJobQueueProbe,
                    [](const WindowReportArgs& args) { g_seen.steps.emplace_back(args.stepName); });
    SetExperimentTargets([](int32_t t) { g_seen.newtonThreads.push_back(t); },
                         [](int32_t j) { g_seen.jobInlineLimits.push_back(j); });
    SetReportingStartedHook([] { ++g_seen.started; });
  }
  void TearDown() override {
    SetWindowReport(WindowReportSlot::kJobQueueProbe, nullptr);
    SetExperimentTargets(nullptr, nullptr);
    SetReportingStartedHook(nullptr);
    ProfilerFixture::TearDown();
  }
};

TEST_F(ReporterCoreTest, StepsReachTheProbesAndEachWindowsReportNamesItsStep) {
  Settings settings;
  settings.experimentSteps = L"t2 j4,base";
  settings.experimentStepWindows = 2;
  InstallResults results;
  results.jobQueueProbe = true;
  results.newtonProbe = true;
  RecordingWriter out;
  ReporterCore core(settings, results, *profiler_, out, ReporterHost{});
  core.Begin(0);
  for (uint64_t window = 1; window <= 5; ++window) core.CloseWindow(window * 1000);

  EXPECT_EQ(g_seen.started, 1);
  // Window 2 still reads T2+J4, although its close brings in base for windows 3 and 4.
  EXPECT_EQ(g_seen.steps, (std::vector<std::string>{"T2+J4", "T2+J4", "base", "base", "T2+J4"}));
  // Three calls for five windows: at Begin() and at the closes of windows 2 and 4. The base step
  // sends 0.
  EXPECT_EQ(g_seen.newtonThreads, (std::vector<int32_t>{2, 0, 2}));
  EXPECT_EQ(g_seen.jobInlineLimits, (std::vector<int32_t>{4, 0, 4}));
}

TEST_F(ReporterCoreTest, AProbeThatIsNotInstalledIsNeitherToldNorAsked) {
  RecordingWriter out;
  ReporterCore core(Settings{}, InstallResults{}, *profiler_, out, ReporterHost{});
  core.Begin(0);
  core.CloseWindow(1000);
  // With nothing installed, even the started hook is left out.
  EXPECT_EQ(g_seen.started, 0);
  EXPECT_TRUE(g_seen.steps.empty());
  EXPECT_TRUE(g_seen.newtonThreads.empty()) << "no schedule, no step";
}

}  // namespace
}  // namespace tamrisk::testing
