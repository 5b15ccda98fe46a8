#include "standin/summary.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "standin/engine/character_body.h"
#include "standin/engine/frame_stats.h"
#include "standin/engine/graphics.h"
#include "standin/engine/job_queue.h"
#include "standin/engine/occlusion_queries.h"
#include "standin/engine/meshes.h"
#include "standin/engine/render_checks.h"
#include "standin/engine/host_string.h"
#include "standin/engine/physics.h"
#include "standin/engine/present_gl_state.h"
#include "standin/engine/run_state.h"
#include "standin/engine/save_handler.h"
#include "standin/engine/scripts.h"
#include "standin/engine/stack_work.h"
#include "standin/engine/tick_intervals.h"
#include "standin/engine/virtual_calls.h"
#include "standin/engine/watched_objects.h"

namespace standin {
namespace {

// Variadic printf cannot take an atomic, so the value is loaded first; the return type is the one
// %llu expects, whichever type std::uint64_t stands for.
unsigned long long Load(const std::atomic<std::uint64_t>& counter) { return counter.load(); }

// kTime leaves the switch for the final return, which also covers a value outside the enumerators.
const char* QuitName(QuitReason reason) {
  switch (reason) {
    case QuitReason::kByte: return "byte";
    case QuitReason::kFrames: return "frames";
    case QuitReason::kTime: break;
  }
  return "time";
}

// On success GetTempPathW returns the length without the terminating zero; when the buffer is too
// small it returns the size needed, and 0 means failure. The last two give an empty string, so the
// field prints as "temp=" with nothing after it.
std::string TempPath() {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, path);
  return length > 0 && length <= MAX_PATH ? Utf8(std::wstring(path, length)) : std::string();
}

}  // namespace

void PrintSummary(const Engine& engine, int pluginsLoaded) {
  PrintSavePaths();
  PrintCharacterBodySummary();
  PrintPhysicsSummary();
  PrintScriptSummary();
  PrintJobSummary();
  PrintStackWorkSummary();
  PrintQueueSummary();
  PrintQuerySummary();
  PrintVirtualCallSummary();
  PrintWatchedSummary();
  PrintMeshSummary();
  const RunState& run = CurrentRun();
  const RunCounters& c = run.counters;
  const TickIntervalDeviation intervals = MeasureTickIntervals(1e6 / engine.timer->rate);
  const StageTimes& times = CurrentStageTimes();
  std::printf(
      "standin: seconds=%.3f passes=%llu spin_passes=%llu frames=%llu ticks=%llu max_ticks_per_pass=%llu "
      "rate=%d pass_limit=%d limit_fps=%d game_seconds=%.3f presents=%llu sdl_swaps=%llu profiler_zones=%llu "
      "worker_zones=%llu foreign_calls=%llu update_logs=%llu stack_walk_loop=%d stack_walk_timer=%d gl=%d plugins=%d "
      "tick_dev_p50_us=%.1f tick_dev_p99_us=%.1f first_offthread_frame=%llu wrong_context_gl=%llu bad_arguments=%llu "
      "bad_uploads=%llu uploads=%llu messages=%llu frame_p50_us=%.1f tick_us=%.1f renderall_us=%.1f present_us=%.1f",
      (run.endMicros - run.startMicros) / 1e6, (unsigned long long)c.passes, (unsigned long long)c.spinPasses,
      (unsigned long long)c.frames, (unsigned long long)c.ticks, (unsigned long long)c.maxTicksInPass,
      engine.timer->rate, engine.timer->passLimit, engine.limitFps, engine.gameClock,
      (unsigned long long)c.presents.load(), SdlSwapCount(*engine.graphics),
      (unsigned long long)c.profilerZones.load(), (unsigned long long)c.workerZones.load(),
      (unsigned long long)c.foreignCalls.load(), (unsigned long long)c.updateLogs, c.stackWalkLoop, c.stackWalkTimer, engine.graphics->gl ? 1 : 0, pluginsLoaded,
      intervals.p50Micros, intervals.p99Micros, Load(c.firstOffthreadFrame), Load(c.wrongContextGl),
      Load(c.badArguments), Load(c.badUploads), Load(c.uploadsChecked), Load(c.messages), MedianFrameIntervalMicros(),
      times.tick.MeanMicros(), times.renderAll.MeanMicros(), times.present.MeanMicros());
  const RenderChecks& r = Checks();
  std::printf(
      " faults_dead=%llu faults_torn=%llu faults_frustum=%llu faults_order=%llu faults_tick_state=%llu "
      "container_updates=%llu objects_drawn=%llu glow_drawn=%llu outlines=%llu gui_cmds=%llu effect_steps=%llu "
      "moves_applied=%llu deletions=%llu queries=%llu mutations=%llu naive_frames=%llu",
      Load(r.dead), Load(r.torn), Load(r.frustum), Load(r.order), Load(r.tickState), Load(r.containerUpdates),
      Load(r.objectsDrawn), Load(r.glowDrawn), Load(r.outlinesDrawn), Load(r.guiCommandsDrawn), Load(r.effectSteps),
      Load(r.movesApplied), Load(r.deletions), Load(r.queries), Load(r.mutations), Load(r.naiveFrames));
  const PresentGlCounts presentGl = PresentGlStateCounts();
  std::printf(" present_gl_checks=%llu present_gl_changes=%llu", (unsigned long long)presentGl.checks,
              (unsigned long long)presentGl.changes);
  // The temporary folder may hold spaces: it ends the line.
  std::printf(
      " quit=%s saves=%llu loads=%llu failed_loads=%llu refused_loads=%llu recorded_frames=%llu played_frames=%llu "
      "key_events=%llu unfocused_ticks=%llu other_window_ticks=%llu temp=%s\n",
      QuitName(run.quit), Load(c.saves), Load(c.loads), Load(c.failedLoads), Load(c.refusedLoads), Load(c.recordedFrames),
      (unsigned long long)c.playedFrames, (unsigned long long)c.keyEvents, (unsigned long long)c.unfocusedTicks, (unsigned long long)c.otherWindowTicks,
      TempPath().c_str());
  std::fflush(stdout);
}

}  // namespace standin
