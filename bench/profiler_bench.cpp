// Figures for the zone profiler's hot paths and for one reporter window over a
// full node table (goal: under 2 ms).
#include <benchmark/benchmark.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "profiler/frame_trace.h"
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

// Every one of the 8192 slots holds a node; `active` of them ran in the window.
void ReporterWindowFullTable(benchmark::State& state) {
  const auto active = static_cast<uint32_t>(state.range(0));
  auto frames = std::make_unique<FrameTrace>();
  auto profiler = std::make_unique<ZoneProfiler>(*frames);
  ZoneTable& table = profiler->Table();
  std::vector<int32_t> slots;
  for (uint64_t i = 1; table.NodeCount() < kZoneSlots; ++i) {
    const std::string name = "Zone" + std::to_string(i);
    const int32_t slot = table.FindOrAddNode(-1, HashZoneName(name.c_str()), name.c_str(), 0);
    if (slot >= 0) slots.push_back(slot);
  }
  auto reporter = std::make_unique<ZoneReporter>(*profiler);
  NullWriter out;
  uint64_t window = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (uint32_t i = 0; i < active; ++i) {
      RecordMainStats(table.Node(slots[i]).main, 3000 + i, 1000 + i, 3);
      RecordOtherStats(table.Node(slots[i]).other, 3000 + i, 1000 + i, 3);
    }
    state.ResumeTiming();
    ZoneWindowInput input;
    input.window = ++window;
    input.elapsedSeconds = 5.0 * static_cast<double>(window);
    input.windowSeconds = 5.0;
    benchmark::DoNotOptimize(reporter->RunWindow(input, out));
  }
  state.counters["bytes/window"] = static_cast<double>(out.bytes) / static_cast<double>(window);
}
BENCHMARK(ReporterWindowFullTable)->Arg(0)->Arg(200)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tamrisk

BENCHMARK_MAIN();
