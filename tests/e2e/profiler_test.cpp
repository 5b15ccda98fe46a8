// The zone profiler, the frame trace and the reporter inside the stand-in game:
// the report files and log lines of real windows, checked against what the
// game was told to do (its tick rate, its busy work, its zones).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "profiler/zone_stats.h"
#include "tests/e2e/game_folder.h"
#include "tests/e2e/report_reading.h"
#include "tests/support/win_files.h"

namespace tamrisk::testing {
namespace {

const char kIni[] = "[Probe]\r\nReportIntervalSeconds=1\r\nFrameTrace=1\r\n";

const char kZonesHeader[] =
    "window,elapsed_s,window_s,node,parent,depth,thread,calls,total_us,excl_us,max_us,"
    "h0,h1,h2,h3,h4,h5,h6,h7,h8,h9,h10,h11,h12,h13,h14,h15,path";
const char kTrackedHeader[] = "window,elapsed_s,name,count,mean_us,p50_us,p90_us,p95_us,p99_us,max_us";
const char kWindowsHeader[] =
    "window,elapsed_s,window_s,frames,ticks,probe_us,zone_pairs,unmatched,repaired,overflow,table_full,nodes,step,"
    "idle_iterations,idle_us,marker,session_tick";
const char kFramesHeader[] =
    "window,begin_ms,interval_us,total_us,ticks,rendered,gameloop_us,variableupdate_us,ondraw_us,renderall_us,"
    "postrender_us,finalizerendering_us,flushrender_us,swapbuffers_us,waitandfinishrendering_us,other_us,"
    "sdl_swap_us,engine_excl_us,overhead_us,spin_count,spin_us,rate,pass_limit,limit_fps,marker,session_tick";

const char kProfilerAbsent[] = "[INFO] Engine profiler object is absent (zones are no-ops; the probe times them)";
const char kProfilerPresent[] = "[INFO] Engine profiler object is PRESENT (the engine profiler is running too)";
const char kFrameTraceNeedsZones[] = "[WARN] Frame trace needs the zone profiler; not started";

// Busy work the game does in each leaf zone; a GameLoop holds three leaves
// (UpdateInput, UpdatePhysics > NewtonUpdate, UpdateScripts).
constexpr double kWorkMicros = 200;
constexpr double kLeavesPerTick = 3;

// A .zones.csv row's histogram, h0 to h15.
std::vector<double> Histogram(const CsvTable& zones, size_t row) {
  std::vector<double> counts;
  for (int b = 0; b < kHistogramBuckets; ++b) counts.push_back(zones.Number(row, "h" + std::to_string(b)));
  return counts;
}

// One run of the game with the plugin and everything it left behind.
struct ProfiledRun {
  GameFolder game{L"profiler"};
  GameRun run;
  std::vector<std::string> log;
  // Rows of the windows that every file and the log hold in full: the game
  // ends at any moment, also in the middle of the reporter's window, and
  // nothing flushes that window (only a session's quit asks for a flush).
  CsvTable zones, tracked, windows, frames;
  CsvTable allZones, allWindows;             // as written, the last window too
  std::map<std::string, std::string> files;  // report files as written, by suffix
  std::string zonesTxt;

  long long Summary(const std::string& name) const { return static_cast<long long>(SummaryField(run, name)); }
  long long LastWindow() const {
    return windows.rows.empty() ? 0 : static_cast<long long>(windows.Number(windows.rows.size() - 1, "window"));
  }
  // Rows of .zones.csv of one window on the main thread, by path.
  std::map<std::string, size_t> MainZoneRows(long long window) const {
    std::map<std::string, size_t> byPath;
    for (size_t r : zones.RowsOfWindow(window))
      if (zones.Text(r, "thread") == "main") byPath[zones.Text(r, "path")] = r;
    return byPath;
  }
};

// Runs are shared by the tests that look at them: each costs a few seconds.
const ProfiledRun& RunOnce(const std::wstring& arguments) {
  static std::map<std::wstring, std::unique_ptr<ProfiledRun>> runs;
  std::unique_ptr<ProfiledRun>& slot = runs[arguments];
  if (!slot) {
    slot = std::make_unique<ProfiledRun>();
    ProfiledRun& r = *slot;
    r.game.InstallGame();
    r.game.InstallPlugin();
    r.game.WriteFile(L"Tamrisk.ini", kIni);
    r.run = r.game.Run(arguments);
    r.log = r.game.LogMessages();
    for (const wchar_t* suffix : {L".zones.csv", L".tracked.csv", L".windows.csv", L".frames.csv"})
      r.files[Narrow(suffix)] = r.game.ReadFile(L"Tamrisk" + std::wstring(suffix));
    r.zones = ParseCsv(r.files[".zones.csv"]);
    r.tracked = ParseCsv(r.files[".tracked.csv"]);
    r.windows = ParseCsv(r.files[".windows.csv"]);
    r.frames = ParseCsv(r.files[".frames.csv"]);
    r.zonesTxt = r.game.ReadFile(L"Tamrisk.zones.txt");
    r.allZones = r.zones;
    r.allWindows = r.windows;
    // The frames summary is the last thing the reporter writes for a window here.
    long long complete = 0;
    for (const std::string& line : r.log)
      if (line.rfind("[INFO]   frames", 0) == 0) ++complete;
    for (const CsvTable* table : {&r.zones, &r.tracked, &r.windows, &r.frames})
      complete = std::min(complete, table->rows.empty() ? 0 : std::atoll(table->rows.back()[0].c_str()));
    for (CsvTable* table : {&r.zones, &r.tracked, &r.windows, &r.frames}) {
      std::erase_if(table->rows, [&](const std::vector<std::string>& row) { return std::atoll(row[0].c_str()) > complete; });
    }
  }
  EXPECT_TRUE(slot->run.finished) << Narrow(arguments);
  EXPECT_EQ(slot->run.exitCode, 0u) << slot->run.output;
  return *slot;
}

// ---------------------------------------------------------------- steady runs

// The engine's logic timer as the game is told to set it.
struct Timing {
  int rate;
  int passLimit;
};

std::wstring SteadyArguments(const Timing& t) {
  return L"--seconds 3.8 --work-us " + std::to_wstring(static_cast<int>(kWorkMicros)) + L" --rate " +
         std::to_wstring(t.rate) + L" --pass-limit " + std::to_wstring(t.passLimit);
}

class SteadyRun : public ::testing::TestWithParam<Timing> {
 protected:
  const ProfiledRun& Run() const {
    const ProfiledRun& r = RunOnce(SteadyArguments(GetParam()));
    // Window 1 holds the hooks' installation (threads stopped while the hooks
    // went in, then a timer catching up); the checks need a window after it.
    EXPECT_GE(r.LastWindow(), 2) << "too few report windows";
    return r;
  }
};

TEST_P(SteadyRun, WritesEveryReportFileWithItsHeaderAndWellFormedRows) {
  const ProfiledRun& r = Run();
  EXPECT_TRUE(HasLine(r.log, kProfilerAbsent));
  EXPECT_TRUE(HasLine(r.log, "[INFO] Frame trace installed (marker key F9)"));
  const struct {
    const char* file;
    const CsvTable& table;
    const char* header;
  } files[] = {
      {".zones.csv", r.zones, kZonesHeader},
      {".tracked.csv", r.tracked, kTrackedHeader},
      {".windows.csv", r.windows, kWindowsHeader},
      {".frames.csv", r.frames, kFramesHeader},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.file);
    const std::string& text = r.files.at(f.file);
    EXPECT_EQ(text.substr(0, std::string(f.header).size() + 1), std::string(f.header) + "\n");
    EXPECT_EQ(text.find('\r'), std::string::npos) << "lines end with a line feed alone";
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(f.table.headerLine, f.header);
    EXPECT_FALSE(f.table.rows.empty());
    long long previousWindow = 1;
    for (size_t i = 0; i < f.table.rows.size(); ++i) {
      ASSERT_EQ(f.table.rows[i].size(), f.table.columns.size()) << "row " << i;
      // Rows come window by window, from window 1 to the last.
      const long long w = static_cast<long long>(f.table.Number(i, "window"));
      EXPECT_TRUE(w == previousWindow || w == previousWindow + 1) << "row " << i;
      previousWindow = w;
    }
    EXPECT_EQ(previousWindow, r.LastWindow());
  }
  // Every window's row in .windows.csv, numbered from 1.
  for (size_t i = 0; i < r.windows.rows.size(); ++i) {
    EXPECT_EQ(r.windows.Number(i, "window"), static_cast<double>(i + 1));
    EXPECT_EQ(r.windows.Text(i, "step"), "base");
    EXPECT_EQ(r.windows.Text(i, "session_tick"), "-1");
    EXPECT_EQ(r.windows.Text(i, "marker"), "0");
    EXPECT_EQ(r.windows.Text(i, "table_full"), "0");
  }
  // .zones.csv: every histogram adds up to its calls; every parent is a node
  // one level up whose path is this path's head.
  std::map<std::string, std::pair<std::string, long long>> nodes;  // slot -> (path, depth)
  for (size_t i = 0; i < r.zones.rows.size(); ++i)
    nodes[r.zones.Text(i, "node")] = {r.zones.Text(i, "path"), static_cast<long long>(r.zones.Number(i, "depth"))};
  for (size_t i = 0; i < r.zones.rows.size(); ++i) {
    const std::vector<double> histogram = Histogram(r.zones, i);
    EXPECT_EQ(std::accumulate(histogram.begin(), histogram.end(), 0.0), r.zones.Number(i, "calls")) << "row " << i;
    const std::string thread = r.zones.Text(i, "thread");
    EXPECT_TRUE(thread == "main" || thread == "other") << thread;
    EXPECT_LE(r.zones.Number(i, "excl_us"), r.zones.Number(i, "total_us") + 0.001);
    const std::string parent = r.zones.Text(i, "parent");
    const std::string path = r.zones.Text(i, "path");
    if (parent == "-1") {
      EXPECT_EQ(r.zones.Number(i, "depth"), 0);
      EXPECT_EQ(path.find('/'), std::string::npos) << path;
    } else {
      ASSERT_TRUE(nodes.count(parent)) << "row " << i << " has an unknown parent " << parent;
      EXPECT_EQ(nodes[parent].second + 1, r.zones.Number(i, "depth")) << path;
      EXPECT_EQ(path.rfind(nodes[parent].first + "/", 0), 0u) << path << " under " << nodes[parent].first;
    }
  }
  // .tracked.csv: the tracked zones of the stand-in's loop, names in
  // ascending order within a window, percentiles in order.
  const std::set<std::string> trackedNames = {"EngineLoop", "GameLoop",   "NewtonUpdate",  "OnDraw",        "PostRender",
                                              "RenderAll",  "SwapBuffers", "UpdatePhysics", "VariableUpdate"};
  for (long long w = 1; w <= r.LastWindow(); ++w) {
    std::set<std::string> names;
    for (size_t i : r.tracked.RowsOfWindow(w)) names.insert(r.tracked.Text(i, "name"));
    EXPECT_EQ(names, trackedNames) << "window " << w;
    std::string previous;
    for (size_t i : r.tracked.RowsOfWindow(w)) {
      const std::string name = r.tracked.Text(i, "name");
      EXPECT_LT(previous, name);
      previous = name;
      EXPECT_GT(r.tracked.Number(i, "count"), 0);
      EXPECT_LE(r.tracked.Number(i, "p50_us"), r.tracked.Number(i, "p90_us"));
      EXPECT_LE(r.tracked.Number(i, "p90_us"), r.tracked.Number(i, "p95_us"));
      EXPECT_LE(r.tracked.Number(i, "p95_us"), r.tracked.Number(i, "p99_us"));
      EXPECT_LE(r.tracked.Number(i, "p99_us"), r.tracked.Number(i, "max_us"));
    }
  }
}

TEST_P(SteadyRun, LogsTheSummaryLinesOfEveryWindow) {
  const ProfiledRun& r = Run();
  const Timing t = GetParam();
  const std::string ms = "mean [0-9.]+ p50 [0-9.]+ p95 [0-9.]+ p99 [0-9.]+ max [0-9.]+ ms";
  const std::regex window("\\[INFO\\] \\[W([0-9]+) [0-9]+s base\\] ([0-9.]+) frames/s, ([0-9.]+) ticks/s \\| GameLoop " +
                          ms + " \\| VariableUpdate " + ms + " \\| EngineLoop " + ms +
                          " \\| probe [0-9.]+ ms/s \\([0-9]+ zone pairs/s\\)( \\| idle loop [0-9]+/s \\([0-9.]+ ms/s\\))?");
  const std::regex exclusive("\\[INFO\\]   main exclusive ms/tick:( [^|]+ [0-9]+\\.[0-9]{3} \\|)+");
  const std::string pct = "[0-9]+%";
  const std::regex frames("\\[INFO\\]   frames ([0-9]+) \\([0-9.]+/s, ([0-9]+) rendered\\), ticks per frame 0:" + pct +
                          " 1:" + pct + " 2:" + pct + " 3:" + pct + " 4\\+:" + pct +
                          " \\| mean ms: interval [0-9.]+ logic [0-9.]+ render [0-9.]+ swap [0-9.]+ \\(SDL [0-9.]+\\) "
                          "spin [0-9.]+ engine [0-9.]+ probe [0-9.]+ \\| timer " +
                          std::to_string(t.rate) + "/s, " + std::to_string(t.passLimit) + " per pass, LimitFPS 1");
  long long windowLines = 0, exclusiveLines = 0, frameLines = 0;
  for (size_t i = 0; i < r.log.size(); ++i) {
    std::smatch m;
    if (std::regex_match(r.log[i], m, window)) {
      if (std::stoll(m[1]) > r.LastWindow()) break;  // the window the game's end cut short
      ++windowLines;
      ASSERT_EQ(std::stoll(m[1]), windowLines) << r.log[i];
      // The line's rates are the window row's counts over its length.
      const size_t row = static_cast<size_t>(windowLines - 1);
      ASSERT_LT(row, r.windows.rows.size());
      const double seconds = r.windows.Number(row, "window_s");
      // (window_s is rounded to milliseconds in the file)
      EXPECT_NEAR(std::stod(m[2]), r.windows.Number(row, "frames") / seconds, 0.2) << r.log[i];
      EXPECT_NEAR(std::stod(m[3]), r.windows.Number(row, "ticks") / seconds, 0.2) << r.log[i];
      // LimitFPS: the passes between ticks are idle loops.
      EXPECT_TRUE(m[4].matched) << r.log[i];
      // The next lines of the window, in order.
      ASSERT_LT(i + 2, r.log.size());
      EXPECT_TRUE(std::regex_match(r.log[i + 1], exclusive)) << r.log[i + 1];
    }
    if (std::regex_match(r.log[i], exclusive)) ++exclusiveLines;
    if (std::regex_match(r.log[i], m, frames)) {
      ++frameLines;
      EXPECT_EQ(m[1], m[2]) << "every frame draws with LimitFPS: " << r.log[i];
    }
  }
  EXPECT_EQ(windowLines, r.LastWindow());
  EXPECT_GE(exclusiveLines, r.LastWindow());
  EXPECT_EQ(frameLines, r.LastWindow());
  EXPECT_TRUE(HasLine(r.log, "[INFO] Other mods: Rilmont.asi absent, Mossgate.asi absent"));
}

TEST_P(SteadyRun, CountsNoZoneAnomalyOnceTheHooksRun) {
  const ProfiledRun& r = Run();
  // The hooks go live in the middle of a frame: the ends of the zones begun
  // before that match nothing. After that every end matches its begin.
  ASSERT_FALSE(r.windows.rows.empty());
  const double atStart = r.windows.Number(0, "unmatched");
  EXPECT_LE(atStart, 16);
  for (size_t i = 0; i < r.windows.rows.size(); ++i) {
    SCOPED_TRACE("window " + std::to_string(i + 1));
    EXPECT_EQ(r.windows.Number(i, "unmatched"), atStart);
    for (const char* column : {"repaired", "overflow", "table_full"}) EXPECT_EQ(r.windows.Number(i, column), 0) << column;
  }
  const std::string expected = "[DEBUG]   zone diagnostics: unmatched " + std::to_string(static_cast<int>(atStart)) +
                               ", repaired 0, overflow 0, tableFull 0, nodes ";
  const std::string diagnostics = FindLine(r.log, "[DEBUG]   zone diagnostics: ");
  if (atStart > 0) {
    EXPECT_EQ(diagnostics.rfind(expected, 0), 0u) << diagnostics;
  } else {
    EXPECT_EQ(diagnostics, "") << "no anomaly, no diagnostics";
  }
}

TEST_P(SteadyRun, CountsTicksAtTheGamesRate) {
  const ProfiledRun& r = Run();
  const Timing t = GetParam();
  double ticks = 0, seconds = 0;
  for (size_t i = 1; i < r.windows.rows.size(); ++i) {
    ticks += r.windows.Number(i, "ticks");
    seconds += r.windows.Number(i, "window_s");
  }
  ASSERT_GT(seconds, 0.9);
  EXPECT_NEAR(ticks / seconds, t.rate, 0.07 * t.rate);
  // One GameLoop per tick the game ran, in the frames and in the tracked samples.
  for (long long w = 2; w <= r.LastWindow(); ++w) {
    const size_t row = static_cast<size_t>(w - 1);
    double frameTicks = 0;
    for (size_t f : r.frames.RowsOfWindow(w)) frameTicks += r.frames.Number(f, "ticks");
    EXPECT_NEAR(frameTicks, r.windows.Number(row, "ticks"), t.passLimit) << "window " << w;
    for (size_t k : r.tracked.RowsOfWindow(w)) {
      if (r.tracked.Text(k, "name") == "GameLoop") {
        EXPECT_NEAR(r.tracked.Number(k, "count"), r.windows.Number(row, "ticks"), 1) << "window " << w;
      }
    }
  }
}

TEST_P(SteadyRun, CountsThePassesWithoutWorkAsIdleLoops) {
  const ProfiledRun& r = Run();
  // With LimitFPS the loop spins between ticks: those passes are no frames;
  // each frame row carries the spins before it, each window row counts them.
  double windowPasses = 0, windowMicros = 0, framePasses = 0, frameMicros = 0, largest = 0;
  for (size_t i = 0; i < r.windows.rows.size(); ++i) {
    windowPasses += r.windows.Number(i, "idle_iterations");
    windowMicros += r.windows.Number(i, "idle_us");
  }
  for (size_t i = 0; i < r.frames.rows.size(); ++i) {
    const double count = r.frames.Number(i, "spin_count");
    framePasses += count;
    frameMicros += r.frames.Number(i, "spin_us");
    largest = std::max(largest, count);
  }
  ASSERT_GT(windowPasses, 0);
  // The last window may end between the spins and the frame that carries them.
  EXPECT_NEAR(framePasses, windowPasses, largest + 1);
  EXPECT_NEAR(frameMicros, windowMicros, 0.05 * windowMicros + 1);
  // The game's own count holds every spin pass, also those before the hooks
  // and after the last window.
  EXPECT_GE(r.Summary("spin_passes"), static_cast<long long>(windowPasses));
  EXPECT_GE(r.Summary("frames"), static_cast<long long>(r.frames.rows.size()));
}

TEST_P(SteadyRun, TimesGameLoopAsTheWorkTheGameDid) {
  const ProfiledRun& r = Run();
  const double tick = kLeavesPerTick * kWorkMicros;
  struct Zone {
    const char* path;
    const char* column;   // total_us or excl_us
    double work;          // what the game was told to do in it
    double bestMean = 1e300;
    bool modeInBucket = false;
    // Bucket b holds [2^(b-1), 2^b) us: 600 us bucket 10, 200 us bucket 8.
    int Bucket() const { return std::bit_width(static_cast<unsigned>(work)); }
  } zones[] = {
      {"EngineLoop/GameLoop", "total_us", tick},
      {"EngineLoop/GameLoop/UpdatePhysics/NewtonUpdate", "excl_us", kWorkMicros},
      {"EngineLoop/GameLoop/UpdateScripts", "excl_us", kWorkMicros},
      {"EngineLoop/OnDraw", "excl_us", kWorkMicros},
      {"EngineLoop/RenderAll/RenderWorld/Setup", "excl_us", kWorkMicros},
  };
  double bestMedian = 1e300, bestGameLoopExclusive = 1e300;
  for (long long w = 2; w <= r.LastWindow(); ++w) {
    SCOPED_TRACE("window " + std::to_string(w));
    const auto rows = r.MainZoneRows(w);
    for (Zone& z : zones) {
      ASSERT_TRUE(rows.count(z.path)) << z.path;
      const size_t row = rows.at(z.path);
      const double calls = r.zones.Number(row, "calls");
      ASSERT_GT(calls, 0);
      const double mean = r.zones.Number(row, z.column) / calls;
      // Never less than the work; more only when other programs take the
      // processor away mid-zone, so the upper bound is taken below from the
      // quietest window.
      EXPECT_GE(mean, 0.97 * z.work) << z.path;
      z.bestMean = std::min(z.bestMean, mean);
      // No call is faster than its work, so the buckets below the work's stay
      // empty; another program only stretches calls into higher buckets, so
      // in a quiet window the work's bucket holds the most.
      const std::vector<double> histogram = Histogram(r.zones, row);
      for (int b = 0; b < z.Bucket(); ++b) EXPECT_EQ(histogram[b], 0) << z.path << " h" << b;
      z.modeInBucket = z.modeInBucket || std::max_element(histogram.begin(), histogram.end()) - histogram.begin() == z.Bucket();
    }
    const size_t gameLoop = rows.at("EngineLoop/GameLoop");
    const double calls = r.zones.Number(gameLoop, "calls");
    bestGameLoopExclusive = std::min(bestGameLoopExclusive, r.zones.Number(gameLoop, "excl_us") / calls);
    // The tracked samples are the same GameLoops (a window's edge may move one
    // sample; each sample is cut to whole microseconds).
    bool tracked = false;
    for (size_t k : r.tracked.RowsOfWindow(w)) {
      if (r.tracked.Text(k, "name") != "GameLoop") continue;
      tracked = true;
      const double count = r.tracked.Number(k, "count");
      EXPECT_NEAR(r.tracked.Number(k, "mean_us") * count, r.zones.Number(gameLoop, "total_us"),
                  r.zones.Number(gameLoop, "max_us") + count + 1);
      EXPECT_GE(r.tracked.Number(k, "p50_us"), 0.97 * tick - 1);
      bestMedian = std::min(bestMedian, r.tracked.Number(k, "p50_us"));
    }
    EXPECT_TRUE(tracked);
  }
  // The quietest window stays near the work: within twice it, which a
  // GameLoop that also held the wait for the next tick (several milliseconds
  // at either rate) could not be.
  for (const Zone& z : zones) {
    EXPECT_LE(z.bestMean, 2.0 * z.work) << z.path;
    EXPECT_TRUE(z.modeInBucket) << z.path << ": no window's commonest bucket is h" << z.Bucket();
  }
  EXPECT_LE(bestMedian, 2.0 * tick);
  // GameLoop itself does nothing but open its children: with the hooks' own
  // cost taken out, its exclusive time is a sliver of the tick.
  EXPECT_LT(bestGameLoopExclusive, 0.05 * tick);
}

TEST_P(SteadyRun, DrawsTheMainThreadsZoneTree) {
  const ProfiledRun& r = Run();
  // The header names the last window written (the game may have ended before
  // that window's frames were) and its counts.
  const std::vector<std::string> lines = SplitLines(r.zonesTxt);
  ASSERT_GE(lines.size(), 5u);
  const std::regex title("Window ([0-9]+): [0-9]+\\.[0-9]{2} s, ([0-9]+) ticks \\(GameLoop\\), ([0-9]+) frames \\(EngineLoop\\)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, title)) << lines[0];
  const long long last = std::stoll(m[1]);
  EXPECT_GE(last, r.LastWindow());
  ASSERT_LE(static_cast<size_t>(last), r.allWindows.rows.size());
  const size_t lastRow = static_cast<size_t>(last - 1);
  EXPECT_EQ(r.allWindows.Number(lastRow, "window"), last);
  EXPECT_EQ(std::stod(m[2]), r.allWindows.Number(lastRow, "ticks"));
  EXPECT_EQ(std::stod(m[3]), r.allWindows.Number(lastRow, "frames"));
  EXPECT_EQ(lines[1], "ms/s = milliseconds per second of wall time; ms/tick divides by GameLoop calls.");
  EXPECT_EQ(lines[2], "Probe hook cost is already subtracted.");
  EXPECT_EQ(lines[3], "");
  char header[256];
  std::snprintf(header, sizeof header, "%-64s %9s %9s %9s %9s %9s %9s", "MAIN THREAD", "calls/s", "ms/s", "ms/call",
                "max ms", "excl ms/s", "ms/tick");
  EXPECT_EQ(lines[4], header);
  std::snprintf(header, sizeof header, "%-64s %9s %9s %9s %9s %9s", "OTHER THREADS (CPU time, summed)", "calls/s",
                "ms/s", "ms/call", "max ms", "excl ms/s");
  EXPECT_NE(std::find(lines.begin(), lines.end(), header), lines.end()) << header;
  // Rows: the label padded to 64 columns, then numbers of 9 columns each.
  const std::regex row("( *)([^ ].*[^ ]|[^ ]) *( +[-0-9.]+){6}");
  for (size_t i = 5; i < lines.size() && !lines[i].empty(); ++i) {
    EXPECT_TRUE(std::regex_match(lines[i], row)) << lines[i];
    EXPECT_EQ(lines[i].size(), 64u + 6 * 10) << lines[i];  // every label here is shorter than 64
  }

  const std::vector<TreeRow> tree = ReadTreeSection(r.zonesTxt, "MAIN THREAD", 6);
  const std::vector<std::string> paths = TreePaths(tree);
  const std::set<std::string> expected = {
      "EngineLoop",
      "EngineLoop/GameLoop",
      "EngineLoop/GameLoop/UpdateInput",
      "EngineLoop/GameLoop/UpdatePhysics",
      "EngineLoop/GameLoop/UpdatePhysics/NewtonUpdate",
      "EngineLoop/GameLoop/UpdateScripts",
      "EngineLoop/VariableUpdate",
      "EngineLoop/OnDraw",
      "EngineLoop/RenderAll",
      "EngineLoop/RenderAll/RenderWorld",
      "EngineLoop/RenderAll/RenderWorld/Setup",
      "EngineLoop/RenderAll/RenderWorld/RenderObjects",
      "EngineLoop/RenderAll/PostEffectsCallback",
      "EngineLoop/PostRender",
      "EngineLoop/SwapBuffers",
  };
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), expected);
  EXPECT_EQ(paths.size(), expected.size());
  // The same nodes as the window's main rows in .zones.csv.
  std::set<std::string> csvPaths;
  for (size_t i : r.allZones.RowsOfWindow(last))
    if (r.allZones.Text(i, "thread") == "main") csvPaths.insert(r.allZones.Text(i, "path"));
  EXPECT_EQ(csvPaths, expected);
  // Siblings in descending order of ms/s (numbers[1]); calls/s near the tick
  // rate for every zone (one of each per tick or per frame).
  for (size_t i = 0; i < tree.size(); ++i) {
    for (size_t j = i + 1; j < tree.size() && tree[j].level >= tree[i].level; ++j)
      if (tree[j].level == tree[i].level) {
        EXPECT_GE(tree[i].numbers[1], tree[j].numbers[1]) << paths[i] << " before " << paths[j];
        break;
      }
    EXPECT_NEAR(tree[i].numbers[0], GetParam().rate, 0.15 * GetParam().rate) << paths[i];
  }
  // Nothing runs zones on other threads here.
  EXPECT_TRUE(ReadTreeSection(r.zonesTxt, "OTHER THREADS", 5).empty());
}

TEST_P(SteadyRun, StampsEveryFrameWithTheEngineTiming) {
  const ProfiledRun& r = Run();
  const Timing t = GetParam();
  ASSERT_FALSE(r.frames.rows.empty());
  double intervals = 0, counted = 0;
  for (size_t i = 0; i < r.frames.rows.size(); ++i) {
    SCOPED_TRACE("frame row " + std::to_string(i));
    EXPECT_EQ(r.frames.Number(i, "rate"), t.rate);
    EXPECT_EQ(r.frames.Number(i, "pass_limit"), t.passLimit);
    EXPECT_EQ(r.frames.Number(i, "limit_fps"), 1);
    EXPECT_EQ(r.frames.Number(i, "rendered"), 1);
    EXPECT_EQ(r.frames.Text(i, "session_tick"), "-1");
    EXPECT_EQ(r.frames.Text(i, "marker"), "0");
    const double ticks = r.frames.Number(i, "ticks");
    EXPECT_GE(ticks, 1) << "LimitFPS draws only after a tick";
    EXPECT_LE(ticks, t.passLimit);
    // The zone columns hold their zones: a tick's work in gameloop_us, one
    // portion in ondraw_us, three in renderall_us (Setup, RenderObjects,
    // PostEffectsCallback).
    EXPECT_GE(r.frames.Number(i, "gameloop_us"), 0.97 * ticks * kLeavesPerTick * kWorkMicros);
    EXPECT_GE(r.frames.Number(i, "ondraw_us"), 0.97 * kWorkMicros);
    EXPECT_GE(r.frames.Number(i, "renderall_us"), 0.97 * 3 * kWorkMicros);
    EXPECT_EQ(r.frames.Number(i, "finalizerendering_us"), 0);
    EXPECT_GE(r.frames.Number(i, "total_us"), r.frames.Number(i, "gameloop_us") + r.frames.Number(i, "renderall_us"));
    if (r.frames.Number(i, "window") >= 2) {
      intervals += r.frames.Number(i, "interval_us");
      counted += 1;
    }
  }
  EXPECT_EQ(r.frames.Number(0, "interval_us"), 0) << "the first frame has no interval";
  // One frame per tick: the frames follow the timer.
  ASSERT_GT(counted, 0);
  EXPECT_NEAR(intervals / counted, 1e6 / t.rate, 0.07 * 1e6 / t.rate);
}

INSTANTIATE_TEST_SUITE_P(Rates, SteadyRun, ::testing::Values(Timing{60, 4}, Timing{144, 2}),
                         [](const ::testing::TestParamInfo<Timing>& info) {
                           return std::to_string(info.param.rate) + "Hz";
                         });

// ---------------------------------------------------------------- odd zones

// Names that need escaping, 70 nested zones and unbalanced ends in every frame,
// and a worker thread that runs zones of its own.
const ProfiledRun& OddZonesRun() {
  return RunOnce(L"--seconds 2.8 --odd-names 1 --deep-zones 70 --unbalanced-zones 1 --workers 1 --work-us 20");
}

TEST(ProfilerOddZones, EscapesCommasAndSlashesInZoneNames) {
  const ProfiledRun& r = OddZonesRun();
  ASSERT_FALSE(r.zones.rows.empty());
  for (const auto& row : r.zones.rows) ASSERT_EQ(row.size(), r.zones.columns.size());
  const auto rows = r.MainZoneRows(r.LastWindow());
  EXPECT_TRUE(rows.count("EngineLoop/Load  Save"));
  EXPECT_TRUE(rows.count("EngineLoop/Load  Save/Read\\Write"));
  const std::vector<std::string> paths = TreePaths(ReadTreeSection(r.zonesTxt, "MAIN THREAD", 6));
  EXPECT_NE(std::find(paths.begin(), paths.end(), "EngineLoop/Load  Save/Read\\Write"), paths.end());
  // A direct child of the frame zone without a column of its own counts as other.
  for (size_t i = 0; i < r.frames.rows.size(); ++i) EXPECT_GT(r.frames.Number(i, "other_us"), 0) << "row " << i;
}

TEST(ProfilerOddZones, CountsRepairedUnmatchedAndOverflowingZones) {
  const ProfiledRun& r = OddZonesRun();
  ASSERT_GE(r.LastWindow(), 2);
  // Each frame: OpenA's end closes OpenC and OpenB (2 repaired), Stray's end
  // matches nothing (1 unmatched), and of the 70 nested Deep zones inside the
  // frame zone 63 fit below the 64-entry stack (7 overflow). The columns are
  // running totals; a window's growth follows its frames (a window may end
  // inside a frame).
  const struct {
    const char* column;
    double perFrame;
  } counters[] = {{"unmatched", 1}, {"repaired", 2}, {"overflow", 7}};
  for (size_t w = 1; w < r.windows.rows.size(); ++w) {
    SCOPED_TRACE("window " + std::to_string(w + 1));
    const double frames = r.windows.Number(w, "frames");
    ASSERT_GT(frames, 10);
    for (const auto& c : counters) {
      const double growth = r.windows.Number(w, c.column) - r.windows.Number(w - 1, c.column);
      EXPECT_NEAR(growth, c.perFrame * frames, c.perFrame) << c.column;
    }
    EXPECT_EQ(r.windows.Number(w, "table_full"), 0);
    // The repaired zones are closed and timed like any other.
    const auto rows = r.MainZoneRows(static_cast<long long>(w + 1));
    for (const char* path : {"EngineLoop/OpenA", "EngineLoop/OpenA/OpenB", "EngineLoop/OpenA/OpenB/OpenC"}) {
      ASSERT_TRUE(rows.count(path)) << path;
      EXPECT_NEAR(r.zones.Number(rows.at(path), "calls"), frames, 1) << path;
    }
    for (const auto& [path, row] : rows) EXPECT_EQ(path.find("Stray"), std::string::npos) << path;
  }
  // The deepest node sits at depth 63 (64 open zones with the frame zone).
  double deepest = 0;
  for (size_t i = 0; i < r.zones.rows.size(); ++i) deepest = std::max(deepest, r.zones.Number(i, "depth"));
  EXPECT_EQ(deepest, 63);
  // The log's diagnostics repeat the running totals of the window.
  const std::regex diagnostics(
      "\\[DEBUG\\]   zone diagnostics: unmatched ([0-9]+), repaired ([0-9]+), overflow ([0-9]+), tableFull 0, "
      "nodes ([0-9]+), below depth limit 0");
  size_t row = 0;
  for (const std::string& line : r.log) {
    std::smatch m;
    if (!std::regex_match(line, m, diagnostics)) continue;
    ASSERT_LT(row, r.windows.rows.size());
    EXPECT_EQ(std::stod(m[1]), r.windows.Number(row, "unmatched"));
    EXPECT_EQ(std::stod(m[2]), r.windows.Number(row, "repaired"));
    EXPECT_EQ(std::stod(m[3]), r.windows.Number(row, "overflow"));
    EXPECT_EQ(std::stod(m[4]), r.windows.Number(row, "nodes"));
    ++row;
  }
  EXPECT_EQ(row, r.windows.rows.size());
}

TEST(ProfilerOddZones, ReportsZonesOfOtherThreadsApart) {
  const ProfiledRun& r = OddZonesRun();
  const long long last = r.LastWindow();
  std::set<std::string> other;
  for (size_t i : r.zones.RowsOfWindow(last))
    if (r.zones.Text(i, "thread") == "other") other.insert(r.zones.Text(i, "path"));
  EXPECT_EQ(other, (std::set<std::string>{"WorkerJob", "WorkerJob/AnimateMeshes"}));
  const std::vector<TreeRow> flat = ReadTreeSection(r.zonesTxt, "OTHER THREADS", 5);
  ASSERT_EQ(flat.size(), 2u);
  EXPECT_EQ(flat[0].label, "WorkerJob");
  EXPECT_EQ(flat[1].label, "WorkerJob/AnimateMeshes");
  EXPECT_NE(FindLine(r.log, "[INFO]   other threads CPU ms/s: WorkerJob "), "");
}

// ------------------------------------------------- markers, engine profiler, engine state

// A real window with F9 pressed twice, the engine's own profiler running, and
// hpl::cScene missing from the type information.
const ProfiledRun& KeysRun() {
  return RunOnce(
      L"--seconds 2.6 --window 1 --press-f9 2 --profiler 1 --drop-class hpl::cScene --rate 30 --pass-limit 3 "
      L"--limit-fps 0");
}

TEST(ProfilerInGame, F9RaisesTheMarkerInTheLogAndTheReports) {
  const ProfiledRun& r = KeysRun();
  EXPECT_TRUE(HasLine(r.log, "[INFO] Marker 1 (F9)"));
  EXPECT_TRUE(HasLine(r.log, "[INFO] Marker 2 (F9)"));
  EXPECT_EQ(FindLine(r.log, "[INFO] Marker 3"), "");
  ASSERT_FALSE(r.frames.rows.empty());
  // Frames carry the marker current at their commit: 0, then 1, then 2.
  std::vector<double> seen;
  for (size_t i = 0; i < r.frames.rows.size(); ++i) {
    const double marker = r.frames.Number(i, "marker");
    if (seen.empty() || seen.back() != marker) seen.push_back(marker);
  }
  EXPECT_EQ(seen, (std::vector<double>{0, 1, 2}));
  ASSERT_GE(r.LastWindow(), 2);
  EXPECT_EQ(r.windows.Number(r.windows.rows.size() - 1, "marker"), 2);
}

TEST(ProfilerInGame, EngineProfilerPresentIsLoggedAndStillGetsEveryZone) {
  const ProfiledRun& r = KeysRun();
  EXPECT_TRUE(HasLine(r.log, kProfilerPresent));
  EXPECT_FALSE(HasLine(r.log, kProfilerAbsent));
  // The hooks pass each zone on to the engine's own function.
  EXPECT_GT(r.Summary("profiler_zones"), 0);
  ASSERT_FALSE(r.windows.rows.empty());
  // The last window: opening the real window may take the whole first one.
  EXPECT_GT(r.windows.Number(r.windows.rows.size() - 1, "zone_pairs"), 0);
}

TEST(ProfilerInGame, MissingEngineClassLeavesTheProfilerAndTheEngineTiming) {
  const ProfiledRun& r = KeysRun();
  EXPECT_TRUE(HasLine(r.log, "[WARN] Engine state unavailable: engine classes not found in RTTI (unsupported build)"));
  EXPECT_TRUE(HasLine(r.log, "[INFO] Frame trace installed (marker key F9)"));
  EXPECT_NE(FindLine(r.log, "[INFO] [W1 "), "");
  ASSERT_FALSE(r.windows.rows.empty());
  EXPECT_GT(r.windows.Number(r.windows.rows.size() - 1, "ticks"), 0);
  // The timer is reached through the engine alone: rate 30, 3 per pass, and
  // LimitFPS off, so frames without a tick draw too.
  ASSERT_FALSE(r.frames.rows.empty());
  double framesWithoutTick = 0;
  for (size_t i = 0; i < r.frames.rows.size(); ++i) {
    EXPECT_EQ(r.frames.Number(i, "rate"), 30);
    EXPECT_EQ(r.frames.Number(i, "pass_limit"), 3);
    EXPECT_EQ(r.frames.Number(i, "limit_fps"), 0);
    if (r.frames.Number(i, "ticks") == 0) framesWithoutTick += 1;
  }
  EXPECT_GT(framesWithoutTick, 0);
  EXPECT_NE(FindLine(r.log, "[INFO]   frames "), "");
  const std::string frameLine = FindLine(r.log, "[INFO]   frames ");
  EXPECT_NE(frameLine.find("| timer 30/s, 3 per pass, LimitFPS 0"), std::string::npos) << frameLine;
}

// ---------------------------------------------------------------- refusals

struct Refusal {
  const wchar_t* tampering;
  const char* line;  // the zone profiler's failure line
};

TEST(ProfilerInGame, RefusesChangedOrHookedZoneFunctionsAndSkipsTheFrameTrace) {
  const Refusal cases[] = {
      // lea rbp, [rax-5Fh] becomes [rax-57h]: harmless to run, but not this build's code.
      {L"--patch-byte 0x309A4D=0xA9", "[ERROR] Zone profiler disabled: BeginZone signature mismatch at RVA 0x309A40"},
      // The profiler-object test reads the (zero) qword 8 bytes further on.
      {L"--patch-byte 0x309A58=0xA3", "[ERROR] Zone profiler disabled: BeginZone signature mismatch at RVA 0x309A40"},
      {L"--patch-byte 0x309967=0x94", "[ERROR] Zone profiler disabled: EndZone signature mismatch at RVA 0x309960"},
      // Another mod's jump over BeginZone is not this build's code either.
      {L"--foreign-hook BeginZone:e9", "[ERROR] Zone profiler disabled: BeginZone signature mismatch at RVA 0x309A40"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(Narrow(c.tampering));
    GameFolder game{L"profiler-refusal"};
    game.InstallGame();
    game.InstallPlugin();
    game.WriteFile(L"Tamrisk.ini", kIni);
    const GameRun run = game.Run(L"--seconds 1 " + std::wstring(c.tampering));
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    const auto log = game.LogMessages();
    EXPECT_TRUE(HasLine(log, c.line));
    EXPECT_TRUE(HasLine(log, kFrameTraceNeedsZones));
    EXPECT_FALSE(HasLine(log, "[INFO] Frame trace installed (marker key F9)"));
    EXPECT_FALSE(HasLine(log, kProfilerAbsent));
    for (const wchar_t* file : {L"Tamrisk.zones.csv", L"Tamrisk.windows.csv", L"Tamrisk.frames.csv"})
      EXPECT_FALSE(game.Exists(file)) << Narrow(file);
    // The other mod's detour still runs: the game's zones go through it untouched.
    if (std::wstring(c.tampering).find(L"foreign") != std::wstring::npos) {
      EXPECT_GT(SummaryField(run, "foreign_calls"), 0) << run.output;
    }
  }
}

}  // namespace
}  // namespace tamrisk::testing
