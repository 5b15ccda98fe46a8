/*
 * Plays hand-timed zone events, or plants counters straight into the zone table, runs a reporting
 * window and compares what the recording writer caught: CSV rows, tracked percentiles, the window
 * row, the text tree and the log. Event tests go from Begin and End on the fixture's profiler
 * through RunWindow to fixed expected text. Table tests fill nodes with chosen figures instead
 * and, for the printf check, rebuild the expected rows from those same figures. Events or planted
 * values must be in place before RunWindow, and a reporter used for two windows takes the first
 * one's totals as the base for the second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/log_format.h"
#include "profiler/report_text.h"
#include "profiler/zone_names.h"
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
    // EngineLoop covers 1000 ticks; GameLoop (300) and RenderAll (400) inside it leave 300 of its
    // own. GameLoop in turn keeps 100 beside the 200 of UpdatePhysics.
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

    // 500 ticks less GameLoop's 200 and OnDraw's 100 leave 200, so EngineLoop totals 1500
    // inclusive and 500 exclusive over both frames. OnDraw begins on the tick where GameLoop ends;
    // with the End played first they are siblings.
    Begin(kEngineLoop, 3000);
    Begin("GameLoop", 3100);
    Begin("UpdatePhysics", 3150);
    End("UpdatePhysics", 3250);
    End("GameLoop", 3300);
    Begin("OnDraw", 3300);
    End("OnDraw", 3400);
    End(kEngineLoop, 3500);

    // Nothing is nested in this pass. The expected rows keep it out of EngineLoop's two calls and
    // report it apart, as 1 idle pass of 10.0 microseconds; counted as a frame, it would pull the
    // mean from 750 down to about 503.
    Begin(kEngineLoop, 4000);
    End(kEngineLoop, 4010);

    // These names hold the two separators of the reports: a comma would split a CSV column and a
    // slash would look like another path level, so the expected text has a space and a backslash
    // in their place.
    Begin("Job,Kick", 100, kWorker);
    Begin("a/b", 200, kWorker);
    End("a/b", 300, kWorker);
    End("Job,Kick", 400, kWorker);
    Begin("Job,Kick", 500, kWorker);
    End("Job,Kick", 600, kWorker);
    // An End without a Begin makes no row and no node; it shows only as unmatched 1 in the window
    // row and the diagnostics.
    End("Stray", 700, kWorker);
  }

  static ZoneWindowInput Input(uint64_t window, double elapsed) {
    ZoneWindowInput input;
    input.window = window;
    input.elapsedSeconds = elapsed;
    // Rates divide by this length, not by the elapsed time: the single frame of window 2, at 10
    // seconds elapsed, is 0.2 frames/s.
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
  // Built after the events, yet window 1 must hold them all: a new reporter measures from zero,
  // not from the counters as it finds them.
  ZoneReporter reporter(*profiler_);
  const ZoneWindowResult first = reporter.RunWindow(Input(1, 5.0), out);
  EXPECT_EQ(first.ticks, 2u);
  EXPECT_EQ(first.frames, 2u);

  // Rows come in slot order, so a child can precede its parent, as RenderWorld (4227) does
  // RenderAll (5307). The sixteen columns before the path are histogram counts and add up to the
  // calls: 300, 400 and 500 share a bucket, 1000 falls into the next.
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
  // With two samples, every percentile is the larger one: EngineLoop's 1000 and 500 give a mean of
  // 750.0 and 1000.0 in the other columns. RenderWorld ran too but has no tracked row.
  EXPECT_EQ(out.files[ReportFileId::kTracked],
            "1,5.000,EngineLoop,2,750.0,1000.0,1000.0,1000.0,1000.0,1000.0\n"
            "1,5.000,GameLoop,2,250.0,300.0,300.0,300.0,300.0,300.0\n"
            "1,5.000,OnDraw,1,100.0,100.0,100.0,100.0,100.0,100.0\n"
            "1,5.000,RenderAll,1,400.0,400.0,400.0,400.0,400.0,400.0\n"
            "1,5.000,UpdatePhysics,2,150.0,200.0,200.0,200.0,200.0,200.0\n");
  // The 10 is the number of main-thread pairs, nine in the frames plus the idle pass; the worker's
  // three are not in it. The 8 nodes are six main-thread paths and two of the worker.
  EXPECT_EQ(out.files[ReportFileId::kWindows], "1,5.000,5.000,2,2,0.0,10,1,0,0,0,8,T2,1,10.0,2,-1\n");
  // Siblings are ordered by inclusive time here, not by slot. RenderAll shows how the divisors
  // differ: one call of 0.4 ms is 0.4000 per call, 0.2000 per tick with two ticks, and 0.080 ms/s
  // over 5 seconds.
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
  // The main list is ordered by exclusive time per tick, and the three zones tied at 0.100 follow
  // slot order. The worker list uses inclusive time: Job Kick's 0.4 ms over 5 seconds is 0.08.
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
  // A fresh writer keeps window 1's text out of these checks, while the reporter must be the same
  // one, because it holds the totals to subtract.
  RecordingWriter second;
  const ZoneWindowResult result = reporter.RunWindow(Input(2, 10.0), second);
  EXPECT_EQ(result.ticks, 1u);
  EXPECT_EQ(result.frames, 1u);
  // EngineLoop's maximum is 300, so the 1000 of window 1 does not carry over.
  EXPECT_EQ(second.files[ReportFileId::kZones],
            "2,10.000,5.000,559,-1,0,main,1,300.000,200.000,300.000,0,0,0,0,0,0,0,0,0,1,0,0,0,0,0,0,EngineLoop\n"
            "2,10.000,5.000,7669,559,1,main,1,100.000,100.000,100.000,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,"
            "EngineLoop/GameLoop\n");
  EXPECT_EQ(second.files[ReportFileId::kTracked],
            "2,10.000,EngineLoop,1,300.0,300.0,300.0,300.0,300.0,300.0\n"
            "2,10.000,GameLoop,1,100.0,100.0,100.0,100.0,100.0,100.0\n");
  // Unmatched 1 and nodes 8 appear again although nothing stray was played: these are running
  // totals, unlike the pair count, which is down to 2.
  EXPECT_EQ(second.files[ReportFileId::kWindows], "2,10.000,5.000,1,1,0.0,2,1,0,0,0,8,T2,0,0.0,2,-1\n");
  // The idle part and the worker line are absent, since neither had anything to report in this
  // window.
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

// Without a GameLoop call there is nothing to divide per-tick figures by. The main line is still
// logged, with an empty list, and there is no diagnostics line. Job's 200 ticks are 0.2 ms, or
// 0.04 ms/s over 5 seconds.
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
  // Counting the entries tells a file that was never written from one written empty.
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
  // The samples 30 and 10 must pool into one row with count 2 and mean 20.0. The leading newline
  // ties the match to the start of a row.
  EXPECT_NE(out.files[ReportFileId::kTracked].find("\n1,5.000,UpdatePhysics,2,20.0,30.0,30.0,30.0,30.0,30.0\n"),
            std::string::npos)
      << out.files[ReportFileId::kTracked];
}

// A node made straight in the table, with the differences its rows report.
struct PlantedNode {
  int32_t slot;
  int32_t parent;
  int32_t depth;
  std::string name;
  std::string path;  // as ".zones.csv" writes it
  ZoneStatsSnapshot main, other;
};

// Stores replace the old values instead of adding to them, so nothing is left of the figures
// planted for the previous clock rate.
void Plant(ZoneStats& stats, const ZoneStatsSnapshot& values) {
  stats.calls.store(values.calls);
  stats.inclusive.store(values.inclusive);
  stats.exclusive.store(values.exclusive);
  stats.maximum.store(values.maximum);
  for (int b = 0; b < kHistogramBuckets; ++b) stats.histogram[b].store(values.histogram[b]);
}

// Figures of every size: counts from 0 to millions, times from none to hours
// of ticks, histograms sparse or full.
ZoneStatsSnapshot RandomStats(std::mt19937_64& random) {
  ZoneStatsSnapshot stats;
  if (random() % 4 == 0) return stats;  // did not run on this kind of thread
  // Drawing the exponent first makes small counts as common as large ones; the result lies between
  // 1 and 2^23, never 0, as a node without calls gets no row.
  stats.calls = 1 + random() % (uint64_t{1} << (random() % 24));
  stats.inclusive = random() % (uint64_t{1} << (random() % 46));
  // Exclusive time and maximum cannot exceed inclusive time; the + 1 lets them equal it.
  stats.exclusive = stats.inclusive ? random() % (stats.inclusive + 1) : 0;
  stats.maximum = stats.inclusive ? random() % (stats.inclusive + 1) : 0;
  for (uint64_t& count : stats.histogram) count = random() % 3 ? 0 : random() % (uint64_t{1} << (random() % 30));
  return stats;
}

// Every ".zones.csv" row and every ".zones.txt" row of a window, built here
// with printf from the planted differences, at clock rates and window lengths
// that make figures exact, tied or neither.
TEST_F(ZoneReportTest, RowsAreWhatPrintfWrites) {
  struct Case {
    double frequency;
    double seconds;
  };
  // At 1e6 a tick is exactly one microsecond, and one call in 4.0 seconds is 0.25, a tie at one
  // decimal that must round as printf does. The zero-length window checks that rates become 0
  // instead of dividing by zero.
  const Case cases[] = {{2994.123456e6, 4.9873}, {1e6, 4.0}, {3e9, 5.0}, {1e6, 0.0}};
  std::mt19937_64 random(2024);
  ZoneTable& table = profiler_->Table();
  std::vector<PlantedNode> nodes;
  // Roots (GameLoop and EngineLoop among them, for the tick and frame counts),
  // then children with names long enough that their paths pass the label width.
  for (int i = 0; i < 300; ++i) {
    // Every seventh root from 7 on has a comma and a slash in its name, so the replacement of
    // separators is covered too.
    const std::string name = i == 0 ? "GameLoop" : i == 1 ? "EngineLoop" : i % 7 ? "Root" + std::to_string(i) : "Root,/" + std::to_string(i);
    const int32_t slot = table.FindOrAddNode(-1, HashZoneName(name.c_str()), name.c_str(), 0);
    ASSERT_GE(slot, 0);
    nodes.push_back({slot, -1, 0, name, CsvName(name), {}, {}});
  }
  for (int i = 0; i < 150; ++i) {
    // Only the first 300 entries are roots, so the index keeps children at depth 1. The reference
    // points into the vector that grows below; it is read before push_back can move the elements
    // and taken anew in each pass.
    const PlantedNode& parent = nodes[static_cast<size_t>(random() % 300)];
    const std::string name = "Child" + std::to_string(i) + std::string(55, 'x');
    const int32_t slot = table.FindOrAddNode(parent.slot, HashZoneName(name.c_str()), name.c_str(), 1);
    ASSERT_GE(slot, 0);
    nodes.push_back({slot, parent.slot, 1, name, parent.path + "/" + name, {}, {}});
  }
  // Slots do not follow the order of insertion, but the CSV rows are expected in slot order.
  std::sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) { return a.slot < b.slot; });

  for (const Case& c : cases) {
    // The conversions take ticks alone, so this rate has to be set before both the report and the
    // expected rows are made.
    SetClockFrequency(c.frequency, true);
    for (PlantedNode& node : nodes) {
      // Main-thread rows for roots only: the main tree is then a flat list in
      // report order, which this test can rebuild.
      node.main = node.depth == 0 ? RandomStats(random) : ZoneStatsSnapshot{};
      node.other = RandomStats(random);
      Plant(table.Node(node.slot).main, node.main);
      Plant(table.Node(node.slot).other, node.other);
    }
    ZoneWindowInput input = Input(3, 14.5);
    input.windowSeconds = c.seconds;
    RecordingWriter out;
    // A new reporter for each case starts from zero, which makes the planted values themselves the
    // differences.
    ZoneReporter reporter(*profiler_);
    const ZoneWindowResult result = reporter.RunWindow(input, out);

    std::string csv;
    uint64_t ticks = 0;
    std::vector<std::pair<const PlantedNode*, bool>> mainRows, otherRows;
    for (const PlantedNode& node : nodes) {
      // A node that ran on both kinds of thread has two rows, main first.
      for (const bool main : {true, false}) {
        const ZoneStatsSnapshot& d = main ? node.main : node.other;
        if (d.calls == 0) continue;
        (main ? mainRows : otherRows).emplace_back(&node, main);
        if (main && node.name == "GameLoop") ticks += d.calls;
        AppendFormat(csv, "%llu,%.3f,%.3f,%u,%d,%u,%s,%llu,%.3f,%.3f,%.3f", 3ull, 14.5, c.seconds,
                     static_cast<unsigned>(node.slot), node.parent, static_cast<unsigned>(node.depth),
                     main ? "main" : "other", static_cast<unsigned long long>(d.calls), TicksToMicros(d.inclusive),
                     TicksToMicros(d.exclusive), TicksToMicros(d.maximum));
        for (uint64_t count : d.histogram) AppendFormat(csv, ",%llu", static_cast<unsigned long long>(count));
        AppendFormat(csv, ",%s\n", node.path.c_str());
      }
    }
    EXPECT_EQ(result.ticks, ticks);
    const std::string& zones = out.files[ReportFileId::kZones];
    // Equal sizes let the loop below use one offset for both strings, and no surplus rows can go
    // unseen.
    ASSERT_EQ(zones.size(), csv.size()) << c.frequency;
    for (size_t at = 0, end = 0; at < csv.size(); at = end + 1) {  // line by line, for a readable failure
      end = csv.find('\n', at);
      ASSERT_EQ(zones.substr(at, end - at), csv.substr(at, end - at)) << c.frequency << " " << c.seconds;
    }

    // ".zones.txt": rows by inclusive time, ties in slot order.
    const auto byInclusive = [](const auto& a, const auto& b) {
      const auto& da = a.second ? a.first->main : a.first->other;
      const auto& db = b.second ? b.first->main : b.first->other;
      return da.inclusive > db.inclusive;
    };
    // The rows were gathered in slot order, so a stable sort leaves equal times in that order.
    std::stable_sort(mainRows.begin(), mainRows.end(), byInclusive);
    std::stable_sort(otherRows.begin(), otherRows.end(), byInclusive);
    const auto perSecond = [&](double value) { return c.seconds > 0 ? value / c.seconds : 0; };
    const auto perCount = [](double value, uint64_t count) { return count ? value / static_cast<double>(count) : 0; };
    std::string text;
    for (const auto& rows : {mainRows, otherRows}) {
      text += "\n";
      for (const auto& [node, main] : rows) {
        const ZoneStatsSnapshot& d = main ? node->main : node->other;
        // The width pads but never cuts: the shortest child path is 67 characters and pushes its
        // columns to the right. Main rows need no indent, as only roots have them.
        AppendFormat(text, "%-64s %9.1f %9.3f %9.4f %9.3f %9.3f", main ? CsvName(node->name).c_str() : node->path.c_str(),
                     perSecond(static_cast<double>(d.calls)), perSecond(TicksToMillis(d.inclusive)),
                     perCount(TicksToMillis(d.inclusive), d.calls), TicksToMillis(d.maximum),
                     perSecond(TicksToMillis(d.exclusive)));
        if (main) AppendFormat(text, " %9.4f", perCount(TicksToMillis(d.inclusive), ticks));
        text += "\n";
      }
    }
    // The rows are what follows each section's column header.
    std::string rowsWritten;
    const std::string& zonesText = out.files[ReportFileId::kZonesText];
    for (size_t header = zonesText.find("calls/s"); header != std::string::npos;
         header = zonesText.find("calls/s", header + 1)) {
      const size_t first = zonesText.find('\n', header) + 1;
      // A blank line ends the first section. The last has none, so find returns npos and the
      // minimum picks the final newline of the text.
      const size_t last = std::min(zonesText.find("\n\n", first), zonesText.size() - 1);
      rowsWritten += "\n" + zonesText.substr(first, last + 1 - first);
    }
    EXPECT_EQ(rowsWritten, text) << c.frequency << " " << c.seconds;
  }
}

// A node in a lower slot than its parent, both new in the window: the node's
// row still has its whole path (the parent is learnt with it).
TEST_F(ZoneReportTest, ANewChildBeforeItsNewParentHasItsWholePath) {
  ZoneTable& table = profiler_->Table();
  int32_t parent = -1, child = -1;
  std::string parentName, childName;
  // Slots depend on the names, so pairs are tried until a child lands below its parent. The
  // rejected nodes stay in the table but have no calls and so no rows.
  for (int i = 0; child < 0; ++i) {
    ASSERT_LT(i, 1000) << "no child below its parent";
    parentName = "Parent" + std::to_string(i);
    const int32_t slot = table.FindOrAddNode(-1, HashZoneName(parentName.c_str()), parentName.c_str(), 0);
    for (int j = 0; j < 20 && child < 0; ++j) {
      const std::string name = "Child" + std::to_string(j);
      const int32_t at = table.FindOrAddNode(slot, HashZoneName(name.c_str()), name.c_str(), 1);
      if (at < slot) parent = slot, child = at, childName = name;
    }
  }
  RecordMainStats(table.Node(child).main, 300, 300, 9);
  // The figures nest: the parent's 500 are its own 200 plus the child's 300.
  RecordMainStats(table.Node(parent).main, 500, 200, 9);
  RecordingWriter out;
  ZoneReporter reporter(*profiler_);
  reporter.RunWindow(Input(1, 5.0), out);
  const std::string& zones = out.files[ReportFileId::kZones];
  EXPECT_NE(zones.find("," + parentName + "/" + childName + "\n"), std::string::npos) << zones;
  EXPECT_EQ(zones.find("?"), std::string::npos) << zones;
  EXPECT_NE(out.files[ReportFileId::kZonesText].find("\n  " + childName + " "), std::string::npos)
      << "the child under its parent in the tree";
}

}  // namespace
}  // namespace tamrisk::testing
