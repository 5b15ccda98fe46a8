// Figures for the zone profiler's hot paths and for one reporter window over a
// full node table (goal: under 2 ms). At the end, the window figures again as
// ratios to reading the table alone, and the row writers' as ratios to
// vsnprintf, each against a baseline measured in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "profiler/clock.h"
#include "profiler/frame_trace.h"
#include "profiler/text_append.h"
#include "profiler/zone_profiler.h"
#include "profiler/zone_report.h"

namespace tamrisk {
namespace {

class NullWriter : public ReportWriter {
 public:
  void Append(ReportFileId, std::string_view text) override { bytes += text.size(); }
  void Rewrite(ReportFileId, std::string_view text) override { bytes += text.size(); }
  void Log(int, std::string_view line) override { bytes += line.size(); }
  size_t bytes = 0;
};

void FindOrAddNodeHit(benchmark::State& state) {
  auto table = std::make_unique<ZoneTable>();
  const char* name = "UpdatePhysics";
  const uint64_t hash = HashZoneName(name);
  const int32_t parent = table->FindOrAddNode(-1, HashZoneName("GameLoop"), "GameLoop", 0);
  table->FindOrAddNode(parent, hash, name, 1);
  for (auto _ : state) benchmark::DoNotOptimize(table->FindOrAddNode(parent, hash, name, 1));
}
BENCHMARK(FindOrAddNodeHit);

// One time stamp: four of them (two per hook) are the floor of a pair.
void TscRead(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadTsc());
}
BENCHMARK(TscRead);

// Begin+end pairs of one zone on the main thread with the real clock, below the
// zones opened first.
void TimePairsBelow(benchmark::State& state, std::initializer_list<const char*> opened, const char* name) {
  auto frames = std::make_unique<FrameTrace>();
  auto profiler = std::make_unique<ZoneProfiler>(*frames);
  auto stack = std::make_unique<ZoneThreadState>();
  constexpr uint32_t kMain = 1;
  for (const char* zone : opened) profiler->OnBegin(*stack, kMain, zone, ReadTsc());
  for (auto _ : state) {
    profiler->OnBegin(*stack, kMain, name, ReadTsc());
    profiler->OnEnd(*stack, kMain, name, ReadTsc());
  }
  benchmark::DoNotOptimize(stack->depth);
}

// A zone inside a GameLoop inside the frame. UpdatePhysics is tracked: every end
// also feeds the tracked ring (left full here, so each sample is counted as dropped).
void BeginEndPairMainThread(benchmark::State& state) { TimePairsBelow(state, {"EngineLoop", "GameLoop"}, "UpdatePhysics"); }
BENCHMARK(BeginEndPairMainThread);

// The common case: an untracked zone three levels down (frame > tick > stage).
void BeginEndPairMainThreadUntracked(benchmark::State& state) {
  TimePairsBelow(state, {"EngineLoop", "GameLoop", "UpdateScripts"}, "RunScript");
}
BENCHMARK(BeginEndPairMainThreadUntracked);

// The same without a single time stamp (a counter stands in for the clock):
// what the profiler's own logic costs beside the four TSC reads.
uint64_t g_fakeTicks = 0;
uint64_t FakeTicks() { return g_fakeTicks += 3; }

void BeginEndPairMainThreadLogicOnly(benchmark::State& state) {
  auto frames = std::make_unique<FrameTrace>();
  auto profiler = std::make_unique<ZoneProfiler>(*frames, &FakeTicks);
  auto stack = std::make_unique<ZoneThreadState>();
  constexpr uint32_t kMain = 1;
  profiler->OnBegin(*stack, kMain, "EngineLoop", FakeTicks());
  profiler->OnBegin(*stack, kMain, "GameLoop", FakeTicks());
  profiler->OnBegin(*stack, kMain, "UpdateScripts", FakeTicks());
  static const char* const kName = "RunScript";
  for (auto _ : state) {
    profiler->OnBegin(*stack, kMain, kName, g_fakeTicks += 10);
    profiler->OnEnd(*stack, kMain, kName, g_fakeTicks += 10);
  }
  benchmark::DoNotOptimize(stack->depth);
}
BENCHMARK(BeginEndPairMainThreadLogicOnly);

void BeginEndPairOtherThread(benchmark::State& state) {
  auto frames = std::make_unique<FrameTrace>();
  auto profiler = std::make_unique<ZoneProfiler>(*frames);
  auto stack = std::make_unique<ZoneThreadState>();
  static const char* const kName = "JobWork";
  for (auto _ : state) {
    profiler->OnBegin(*stack, 7, kName, ReadTsc());
    profiler->OnEnd(*stack, 7, kName, ReadTsc());
  }
  benchmark::DoNotOptimize(stack->depth);
}
BENCHMARK(BeginEndPairOtherThread);

void FrameCommit(benchmark::State& state) {
  auto trace = std::make_unique<FrameTrace>();
  trace->SetActive(true);
  std::vector<FrameRecord> drain(kFrameRingSize);
  uint64_t begin = 1000;
  for (auto _ : state) {
    trace->AddZoneTime(kColumnGameLoop, 10);
    trace->OnFrameZoneEnd(begin, begin + 500, 100, 1, 500, true);
    begin += 1000;
    if (trace->Ring().Head() - trace->Ring().Tail() == kFrameRingSize) trace->Ring().Pop(drain.data(), drain.size());
  }
  state.counters["dropped"] = static_cast<double>(trace->DroppedFrames());
}
BENCHMARK(FrameCommit);

// Every one of the 8192 slots holds a root node.
std::vector<int32_t> FillTable(ZoneTable& table) {
  std::vector<int32_t> slots;
  for (uint64_t i = 1; table.NodeCount() < kZoneSlots; ++i) {
    const std::string name = "Zone" + std::to_string(i);
    const int32_t slot = table.FindOrAddNode(-1, HashZoneName(name.c_str()), name.c_str(), 0);
    if (slot >= 0) slots.push_back(slot);
  }
  return slots;
}

// A window's zone ends: one main-thread and one other-thread end for each of
// the first `active` nodes.
void PlayWindow(ZoneTable& table, const std::vector<int32_t>& slots, uint32_t active) {
  for (uint32_t i = 0; i < active; ++i) {
    RecordMainStats(table.Node(slots[i]).main, 3000 + i, 1000 + i, 3);
    RecordOtherStats(table.Node(slots[i]).other, 3000 + i, 1000 + i, 3);
  }
}

// The baseline of the window figures: no more than the statistics of every
// node of a full table read, as any window must.
void ReadFullTable(benchmark::State& state) {
  auto frames = std::make_unique<FrameTrace>();
  auto profiler = std::make_unique<ZoneProfiler>(*frames);
  ZoneTable& table = profiler->Table();
  const std::vector<int32_t> slots = FillTable(table);
  for (auto _ : state) {
    state.PauseTiming();
    PlayWindow(table, slots, kZoneSlots);
    state.ResumeTiming();
    uint64_t calls = 0;
    for (uint32_t slot = 0; slot < kZoneSlots; ++slot) {
      ZoneNode* node = table.ReadyNode(slot);
      if (node == nullptr) continue;
      calls += ReadZoneStats(node->main, true).calls + ReadZoneStats(node->other, true).calls;
    }
    benchmark::DoNotOptimize(calls);
  }
}
BENCHMARK(ReadFullTable)->Unit(benchmark::kMillisecond);

// One timed report window of five seconds per iteration, after an untimed
// `play` of what the window saw.
template <typename Play>
void CloseWindows(benchmark::State& state, ZoneProfiler& profiler, Play play) {
  auto reporter = std::make_unique<ZoneReporter>(profiler);
  NullWriter out;
  uint64_t window = 0;
  for (auto _ : state) {
    state.PauseTiming();
    play();
    state.ResumeTiming();
    ZoneWindowInput input;
    input.window = ++window;
    input.elapsedSeconds = 5.0 * static_cast<double>(window);
    input.windowSeconds = 5.0;
    benchmark::DoNotOptimize(reporter->RunWindow(input, out));
  }
  state.counters["bytes/window"] = static_cast<double>(out.bytes) / static_cast<double>(window);
}

// Every one of the 8192 slots holds a node; `active` of them ran in the window.
void ReporterWindowFullTable(benchmark::State& state) {
  const auto active = static_cast<uint32_t>(state.range(0));
  auto frames = std::make_unique<FrameTrace>();
  auto profiler = std::make_unique<ZoneProfiler>(*frames);
  ZoneTable& table = profiler->Table();
  const std::vector<int32_t> slots = FillTable(table);
  CloseWindows(state, *profiler, [&] { PlayWindow(table, slots, active); });
}
BENCHMARK(ReporterWindowFullTable)->Arg(0)->Arg(200)->Arg(8192)->Unit(benchmark::kMillisecond);

// The same full table as a tree (roots with children below them) and windows
// with the figures of a real one: counts from 1 to 65536, per-call times up to
// milliseconds, histograms with several buckets in use.
void ReporterWindowVariedTree(benchmark::State& state) {
  auto frames = std::make_unique<FrameTrace>();
  auto profiler = std::make_unique<ZoneProfiler>(*frames);
  ZoneTable& table = profiler->Table();
  std::vector<int32_t> roots;
  for (int i = 0; i < 64; ++i) {
    const std::string name = "Stage" + std::to_string(i);
    roots.push_back(table.FindOrAddNode(-1, HashZoneName(name.c_str()), name.c_str(), 0));
  }
  for (uint64_t i = 1; table.NodeCount() < kZoneSlots && i < 4 * kZoneSlots; ++i) {
    const std::string name = "Zone" + std::to_string(i);
    table.FindOrAddNode(roots[i % roots.size()], HashZoneName(name.c_str()), name.c_str(), 1);
  }
  // What each node adds in a window, on each kind of thread.
  struct Added {
    uint64_t calls, inclusive, exclusive, maximum;
    uint64_t histogram[kHistogramBuckets];
  };
  std::mt19937_64 random(5);
  std::vector<Added> added(2 * kZoneSlots);
  for (Added& a : added) {
    a.calls = 1 + random() % (uint64_t{1} << (random() % 17));
    a.inclusive = a.calls * (1 + random() % (uint64_t{1} << (random() % 24)));
    a.exclusive = a.inclusive / (1 + random() % 4);
    a.maximum = a.inclusive / a.calls * (1 + random() % 3);
    for (uint64_t& count : a.histogram) count = random() % 3 == 0 ? random() % (a.calls + 1) : 0;
  }
  const auto add = [](ZoneStats& stats, const Added& a) {
    stats.calls.fetch_add(a.calls, std::memory_order_relaxed);
    stats.inclusive.fetch_add(a.inclusive, std::memory_order_relaxed);
    stats.exclusive.fetch_add(a.exclusive, std::memory_order_relaxed);
    stats.maximum.store(a.maximum, std::memory_order_relaxed);
    for (int b = 0; b < kHistogramBuckets; ++b) stats.histogram[b].fetch_add(a.histogram[b], std::memory_order_relaxed);
  };
  CloseWindows(state, *profiler, [&] {
    for (uint32_t slot = 0; slot < kZoneSlots; ++slot) {
      if (table.ReadyNode(slot) == nullptr) continue;
      add(table.Node(static_cast<int32_t>(slot)).main, added[2 * slot]);
      add(table.Node(static_cast<int32_t>(slot)).other, added[2 * slot + 1]);
    }
  });
}
BENCHMARK(ReporterWindowVariedTree)->Unit(benchmark::kMillisecond);

// The numbers of one report row.
struct SampleRow {
  uint32_t slot;
  int32_t parent;
  uint64_t calls, inclusive, exclusive, maximum;
  uint64_t histogram[kHistogramBuckets];
};

// A full window's rows (main and other threads of 8192 nodes), with the
// spread of a real one: 1 to 10^5 calls, up to 5 s of ticks, sparse histograms.
std::vector<SampleRow> SampleRows() {
  std::mt19937_64 random(7);
  std::vector<SampleRow> rows(2 * kZoneSlots);
  for (size_t i = 0; i < rows.size(); ++i) {
    SampleRow& row = rows[i];
    row.slot = static_cast<uint32_t>(i / 2);
    row.parent = static_cast<int32_t>(random() % kZoneSlots) - 1;
    row.calls = 1 + random() % (uint64_t{1} << (random() % 17));
    row.inclusive = random() % (uint64_t{1} << (10 + random() % 24));
    row.exclusive = row.inclusive / (1 + random() % 4);
    row.maximum = row.inclusive / row.calls;
    for (uint64_t& bucket : row.histogram) bucket = random() % 4 == 0 ? random() % (row.calls + 1) : 0;
  }
  return rows;
}

constexpr std::string_view kSamplePath = "EngineLoop/GameLoop/UpdateScripts/RunScript";

// Ways to write a report's numbers: vsnprintf (one call per row), std::to_chars
// (one call per number), and the report's own writers.
enum class Writer { kPrintf, kToChars, kReport };

char* PutToChars(char* at, uint64_t value) { return std::to_chars(at, at + text::kIntegerRoom, value).ptr; }
char* PutToChars(char* at, double value, int precision, int width = 0) {
  char digits[text::kFixedRoom];
  const char* end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision).ptr;
  for (auto length = end - digits; length < width; ++length) *at++ = ' ';
  return text::Put(at, std::string_view(digits, static_cast<size_t>(end - digits)));
}

// Every sample row through `writeRow(row, text, printed)`, once per iteration;
// the bytes made count as processed.
template <typename WriteRow>
void FormatRows(benchmark::State& state, WriteRow writeRow) {
  const std::vector<SampleRow> rows = SampleRows();
  TextBuffer text;
  std::string printed;
  for (auto _ : state) {
    text.Clear();
    printed.clear();
    for (const SampleRow& row : rows) writeRow(row, text, printed);
    benchmark::DoNotOptimize(text.View().data());
    benchmark::DoNotOptimize(printed.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (text.Size() + printed.size())));
}

// ".zones.csv" rows of a full window: "%llu,%.3f,%.3f,%u,%d,%u,%s,%llu,%.3f,
// %.3f,%.3f", sixteen ",%llu" and the path.
void FormatZonesCsv(benchmark::State& state, Writer writer) {
  const double microsPerTick = 1e6 / TscHz();
  FormatRows(state, [&](const SampleRow& row, TextBuffer& text, std::string& printed) {
    if (writer == Writer::kPrintf) {
      const uint64_t* h = row.histogram;
      AppendFormat(printed,
                   "%llu,%.3f,%.3f,%u,%d,%u,%s,%llu,%.3f,%.3f,%.3f,%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu,"
                   "%llu,%llu,%llu,%llu,%llu,%llu,%llu,%s\n",
                   7ull, 35.0, 5.0, row.slot, row.parent, 2u, "main", static_cast<unsigned long long>(row.calls),
                   TicksToMicros(row.inclusive), TicksToMicros(row.exclusive), TicksToMicros(row.maximum),
                   static_cast<unsigned long long>(h[0]), static_cast<unsigned long long>(h[1]),
                   static_cast<unsigned long long>(h[2]), static_cast<unsigned long long>(h[3]),
                   static_cast<unsigned long long>(h[4]), static_cast<unsigned long long>(h[5]),
                   static_cast<unsigned long long>(h[6]), static_cast<unsigned long long>(h[7]),
                   static_cast<unsigned long long>(h[8]), static_cast<unsigned long long>(h[9]),
                   static_cast<unsigned long long>(h[10]), static_cast<unsigned long long>(h[11]),
                   static_cast<unsigned long long>(h[12]), static_cast<unsigned long long>(h[13]),
                   static_cast<unsigned long long>(h[14]), static_cast<unsigned long long>(h[15]),
                   kSamplePath.data());
      return;
    }
    char* at = text.Reserve(1024);
    at = text::Put(at, "7,35.000,5.000,");
    if (writer == Writer::kToChars) {
      at = std::to_chars(at, at + text::kIntegerRoom, row.slot).ptr;
      *at++ = ',';
      at = std::to_chars(at, at + text::kIntegerRoom, row.parent).ptr;
      at = text::Put(at, ",2,main,");
      at = PutToChars(at, row.calls);
      for (uint64_t ticks : {row.inclusive, row.exclusive, row.maximum}) {
        *at++ = ',';
        at = PutToChars(at, TicksToMicros(ticks), 3);
      }
      for (uint64_t bucket : row.histogram) {
        *at++ = ',';
        at = PutToChars(at, bucket);
      }
    } else {
      at = text::PutUnsigned(at, row.slot);
      *at++ = ',';
      at = text::PutSigned(at, row.parent);
      at = text::Put(at, ",2,main,");
      at = text::PutUnsigned(at, row.calls);
      for (uint64_t ticks : {row.inclusive, row.exclusive, row.maximum}) {
        *at++ = ',';
        at = text::PutFixedNear<3>(at, static_cast<double>(ticks) * microsPerTick, 0,
                                   [ticks] { return TicksToMicros(ticks); });
      }
      at = text::PutCommaUnsigned16(at, row.histogram);
    }
    *at++ = ',';
    at = text::Put(at, kSamplePath);
    *at++ = '\n';
    text.Commit(at);
  });
}
BENCHMARK_CAPTURE(FormatZonesCsv, printf, Writer::kPrintf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FormatZonesCsv, to_chars, Writer::kToChars)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FormatZonesCsv, report, Writer::kReport)->Unit(benchmark::kMillisecond);

// ".zones.txt" rows of a full window: "%-64s %9.1f %9.3f %9.4f %9.3f %9.3f %9.4f".
void FormatZonesText(benchmark::State& state, Writer writer) {
  constexpr double kSeconds = 5.0;
  const double ticks = 300;
  FormatRows(state, [&](const SampleRow& row, TextBuffer& text, std::string& printed) {
    const double ms = TicksToMillis(row.inclusive);
    const double figures[6] = {static_cast<double>(row.calls) / kSeconds, ms / kSeconds,
                               ms / static_cast<double>(row.calls), TicksToMillis(row.maximum),
                               TicksToMillis(row.exclusive) / kSeconds, ms / ticks};
    if (writer == Writer::kPrintf) {
      AppendFormat(printed, "%-64s %9.1f %9.3f %9.4f %9.3f %9.3f %9.4f\n", kSamplePath.data(), figures[0],
                   figures[1], figures[2], figures[3], figures[4], figures[5]);
      return;
    }
    char* at = text.Reserve(1024);
    std::memset(at, ' ', 64);
    text::Put(at, kSamplePath);
    at += 64;
    constexpr int kPrecisions[6] = {1, 3, 4, 3, 3, 4};
    for (int i = 0; i < 6; ++i) {
      *at++ = ' ';
      if (writer == Writer::kToChars) {
        at = PutToChars(at, figures[i], kPrecisions[i], 9);
        continue;
      }
      switch (kPrecisions[i]) {
        case 1: at = text::PutFixed<1>(at, figures[i], 9); break;
        case 3: at = text::PutFixed<3>(at, figures[i], 9); break;
        default: at = text::PutFixed<4>(at, figures[i], 9); break;
      }
    }
    *at++ = '\n';
    text.Commit(at);
  });
}
BENCHMARK_CAPTURE(FormatZonesText, printf, Writer::kPrintf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FormatZonesText, to_chars, Writer::kToChars)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FormatZonesText, report, Writer::kReport)->Unit(benchmark::kMillisecond);

// Keeps every case's CPU time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
        cpu_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }

  // "name: ratio to baseline", for the pairs that both ran.
  void PrintRatio(const std::string& name, const std::string& baseline) const {
    const auto a = cpu_.find(name);
    const auto b = cpu_.find(baseline);
    if (a == cpu_.end() || b == cpu_.end() || b->second <= 0) return;
    std::printf("%-40s %8.3f x %s\n", name.c_str(), a->second / b->second, baseline.c_str());
  }

 private:
  std::map<std::string, double> cpu_;
};

}  // namespace
}  // namespace tamrisk

// The figures, then some as ratios (of CPU time) to a baseline measured in the
// same run: the machine's speed cancels out, and some of its load.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tamrisk::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios of CPU time:\n");
  for (const char* window : {"ReporterWindowFullTable/0", "ReporterWindowFullTable/200", "ReporterWindowFullTable/8192",
                             "ReporterWindowVariedTree"})
    reporter.PrintRatio(window, "ReadFullTable");
  for (const char* rows : {"FormatZonesCsv", "FormatZonesText"}) {
    const std::string name = rows;
    for (const char* writer : {"/to_chars", "/report"}) reporter.PrintRatio(name + writer, name + "/printf");
  }
  benchmark::Shutdown();
  return 0;
}
