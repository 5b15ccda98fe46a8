#include <gtest/gtest.h>

#include <string>

#include "core/log_format.h"
#include "profiler/zone_report.h"
#include "tests/profiler/profiler_fixture.h"
#include "tests/profiler/recording_writer.h"

namespace tamrisk::testing {
namespace {

class ZoneReportTest : public ProfilerFixture {
 protected:
  // Two frames, an idle pass and a worker's jobs, one tick per microsecond.
  void PlayWindowOne() {
    static const char* const kEngineLoop = "EngineLoop";
    Begin(kEngineLoop, 1000);
    Begin("GameLoop", 1100);
    Begin("UpdatePhysics", 1150);
    End("UpdatePhysics", 1350);
    End("GameLoop", 1400);
    Begin("RenderAll", 1500);
    Begin("RenderWorld", 1600);
    End("RenderWorld", 1800);
    End("RenderAll", 1900);
    End(kEngineLoop, 2000);

    Begin(kEngineLoop, 3000);
    Begin("GameLoop", 3100);
    Begin("UpdatePhysics", 3150);
    End("UpdatePhysics", 3250);
    End("GameLoop", 3300);
    Begin("OnDraw", 3300);
    End("OnDraw", 3400);
    End(kEngineLoop, 3500);

    Begin(kEngineLoop, 4000);
    End(kEngineLoop, 4010);

    Begin("Job,Kick", 100, kWorker);
    Begin("a/b", 200, kWorker);
    End("a/b", 300, kWorker);
    End("Job,Kick", 400, kWorker);
    Begin("Job,Kick", 500, kWorker);
    End("Job,Kick", 600, kWorker);
    End("Stray", 700, kWorker);
  }

  static ZoneWindowInput Input(uint64_t window, double elapsed) {
    ZoneWindowInput input;
    input.window = window;
    input.elapsedSeconds = elapsed;
    input.windowSeconds = 5.0;
    input.stepName = "T2";
    input.marker = 2;
    input.sessionTick = -1;
    return input;
  }
};

// Gold: every row of two windows, checked by hand against the events above
// (one tick per microsecond; slots follow from the node keys of the names).
TEST_F(ZoneReportTest, TwoWindowsGold) {
  PlayWindowOne();
  RecordingWriter out;
  ZoneReporter reporter(*profiler_);
  const ZoneWindowResult first = reporter.RunWindow(Input(1, 5.0), out);
  EXPECT_EQ(first.ticks, 2u);
  EXPECT_EQ(first.frames, 2u);

  EXPECT_EQ(out.files[ReportFileId::kZones],
            "1,5.000,5.000,246,-1,0,other,2,400.000,300.000,300.000,0,0,0,0,0,0,0,1,0,1,0,0,0,0,0,0,Job Kick\n"
            "1,5.000,5.000,559,-1,0,main,2,1500.000,500.000,1000.000,0,0,0,0,0,0,0,0,0,1,1,0,0,0,0,0,EngineLoop\n"
            "1,5.000,5.000,2255,559,1,main,1,100.000,100.000,100.000,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,EngineLoop/OnDraw\n"
            "1,5.000,5.000,3005,246,1,other,1,100.000,100.000,100.000,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,Job Kick/a\\b\n"
            "1,5.000,5.000,4227,5307,2,main,1,200.000,200.000,200.000,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,"
            "EngineLoop/RenderAll/RenderWorld\n"
            "1,5.000,5.000,4932,7669,2,main,2,300.000,300.000,200.000,0,0,0,0,0,0,0,1,1,0,0,0,0,0,0,0,"
            "EngineLoop/GameLoop/UpdatePhysics\n"
            "1,5.000,5.000,5307,559,1,main,1,400.000,200.000,400.000,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,EngineLoop/RenderAll\n"
            "1,5.000,5.000,7669,559,1,main,2,500.000,200.000,300.000,0,0,0,0,0,0,0,0,1,1,0,0,0,0,0,0,EngineLoop/GameLoop\n");
  EXPECT_EQ(out.files[ReportFileId::kTracked],
            "1,5.000,EngineLoop,2,750.0,1000.0,1000.0,1000.0,1000.0,1000.0\n"
            "1,5.000,GameLoop,2,250.0,300.0,300.0,300.0,300.0,300.0\n"
            "1,5.000,OnDraw,1,100.0,100.0,100.0,100.0,100.0,100.0\n"
            "1,5.000,RenderAll,1,400.0,400.0,400.0,400.0,400.0,400.0\n"
            "1,5.000,UpdatePhysics,2,150.0,200.0,200.0,200.0,200.0,200.0\n");
  EXPECT_EQ(out.files[ReportFileId::kWindows], "1,5.000,5.000,2,2,0.0,10,1,0,0,0,8,T2,1,10.0,2,-1\n");
  EXPECT_EQ(out.files[ReportFileId::kZonesText],
            "Window 1: 5.00 s, 2 ticks (GameLoop), 2 frames (EngineLoop)\n"
            "ms/s = milliseconds per second of wall time; ms/tick divides by GameLoop calls.\n"
            "Probe hook cost is already subtracted.\n"
            "\n"
            "MAIN THREAD                                                        calls/s      ms/s   ms/call    max ms "
            "excl ms/s   ms/tick\n"
            "EngineLoop                                                             0.4     0.300    0.7500     1.000 "
            "    0.100    0.7500\n"
            "  GameLoop                                                             0.4     0.100    0.2500     0.300 "
            "    0.040    0.2500\n"
            "    UpdatePhysics                                                      0.4     0.060    0.1500     0.200 "
            "    0.060    0.1500\n"
            "  RenderAll                                                            0.2     0.080    0.4000     0.400 "
            "    0.040    0.2000\n"
            "    RenderWorld                                                        0.2     0.040    0.2000     0.200 "
            "    0.040    0.1000\n"
            "  OnDraw                                                               0.2     0.020    0.1000     0.100 "
            "    0.020    0.0500\n"
            "\n"
            "OTHER THREADS (CPU time, summed)                                   calls/s      ms/s   ms/call    max ms "
            "excl ms/s\n"
            "Job Kick                                                               0.4     0.080    0.2000     0.300 "
            "    0.060\n"
            "Job Kick/a\\b                                                           0.2     0.020    0.1000     0.100 "
            "    0.020\n");
  const std::vector<std::pair<int, std::string>> firstLog = {
      {kInfo,
       "[W1 5s T2] 0.4 frames/s, 0.4 ticks/s | GameLoop mean 0.25 p50 0.30 p95 0.30 p99 0.30 max 0.30 ms | "
       "VariableUpdate - | EngineLoop mean 0.75 p50 1.00 p95 1.00 p99 1.00 max 1.00 ms | probe 0.000 ms/s (2 zone "
       "pairs/s) | idle loop 0/s (0.0 ms/s)"},
      {kInfo,
       "  main exclusive ms/tick: EngineLoop 0.250 | UpdatePhysics 0.150 | RenderWorld 0.100 | RenderAll 0.100 | "
       "GameLoop 0.100 | OnDraw 0.050 |"},
      {kInfo, "  other threads CPU ms/s: Job Kick 0.08 | a\\b 0.02 |"},
      {kDebug,
       "  zone diagnostics: unmatched 1, repaired 0, overflow 0, tableFull 0, nodes 8, below depth limit 0"},
  };
  EXPECT_EQ(out.log, firstLog);

  // Window 2: one frame with one tick; only differences are reported.
  Begin("EngineLoop", 10000);
  Begin("GameLoop", 10100);
  End("GameLoop", 10200);
  End("EngineLoop", 10300);
  RecordingWriter second;
  const ZoneWindowResult result = reporter.RunWindow(Input(2, 10.0), second);
  EXPECT_EQ(result.ticks, 1u);
  EXPECT_EQ(result.frames, 1u);
  EXPECT_EQ(second.files[ReportFileId::kZones],
            "2,10.000,5.000,559,-1,0,main,1,300.000,200.000,300.000,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,EngineLoop\n"
            "2,10.000,5.000,7669,559,1,main,1,100.000,100.000,100.000,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,"
            "EngineLoop/GameLoop\n");
  EXPECT_EQ(second.files[ReportFileId::kTracked],
            "2,10.000,EngineLoop,1,300.0,300.0,300.0,300.0,300.0,300.0\n"
            "2,10.000,GameLoop,1,100.0,100.0,100.0,100.0,100.0,100.0\n");
  EXPECT_EQ(second.files[ReportFileId::kWindows], "2,10.000,5.000,1,1,0.0,2,1,0,0,0,8,T2,0,0.0,2,-1\n");
  const std::vector<std::pair<int, std::string>> secondLog = {
      {kInfo,
       "[W2 10s T2] 0.2 frames/s, 0.2 ticks/s | GameLoop mean 0.10 p50 0.10 p95 0.10 p99 0.10 max 0.10 ms | "
       "VariableUpdate - | EngineLoop mean 0.30 p50 0.30 p95 0.30 p99 0.30 max 0.30 ms | probe 0.000 ms/s (0 zone "
       "pairs/s)"},
      {kInfo, "  main exclusive ms/tick: EngineLoop 0.200 | GameLoop 0.100 |"},
      {kDebug,
       "  zone diagnostics: unmatched 1, repaired 0, overflow 0, tableFull 0, nodes 8, below depth limit 0"},
  };
  EXPECT_EQ(second.log, secondLog);
}

TEST_F(ZoneReportTest, WindowWithoutTicks) {
  Begin("Job", 100, kWorker);
  End("Job", 300, kWorker);
  RecordingWriter out;
  ZoneReporter reporter(*profiler_);
  const ZoneWindowResult result = reporter.RunWindow(Input(1, 5.0), out);
  EXPECT_EQ(result.ticks, 0u);
  ASSERT_EQ(out.log.size(), 3u);
  EXPECT_EQ(out.log[0].second,
            "[W1 5s T2] 0.0 frames/s, 0.0 ticks/s | GameLoop - | VariableUpdate - | EngineLoop - | probe 0.000 ms/s "
            "(0 zone pairs/s)");
  EXPECT_EQ(out.log[1].second, "  main exclusive ms/tick:");
  EXPECT_EQ(out.log[2].second, "  other threads CPU ms/s: Job 0.04 |");
  EXPECT_EQ(out.files.count(ReportFileId::kZones), 1u);
  EXPECT_EQ(out.files.count(ReportFileId::kTracked), 0u) << "no samples, no write";
}

TEST_F(ZoneReportTest, TrackedSamplesOfOneNameAreMergedAcrossNodes) {
  Begin("EngineLoop", 1000);
  Begin("GameLoop", 1100);
  Begin("UpdatePhysics", 1100);
  End("UpdatePhysics", 1130);
  End("GameLoop", 1200);
  Begin("OnDraw", 1200);
  Begin("UpdatePhysics", 1200);  // same name under another parent: another node
  End("UpdatePhysics", 1210);
  End("OnDraw", 1300);
  End("EngineLoop", 1400);
  RecordingWriter out;
  ZoneReporter reporter(*profiler_);
  reporter.RunWindow(Input(1, 5.0), out);
  EXPECT_NE(out.files[ReportFileId::kTracked].find("\n1,5.000,UpdatePhysics,2,20.0,30.0,30.0,30.0,30.0,30.0\n"),
            std::string::npos)
      << out.files[ReportFileId::kTracked];
}

}  // namespace
}  // namespace tamrisk::testing
