#include "standin/engine/engine_loop.h"
#include "standin/engine/tick_intervals.h"
#include "standin/engine/meshes.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <iterator>

#include "standin/engine/character_body.h"
#include "standin/engine/frame_picture.h"
#include "standin/engine/frame_stats.h"
#include "standin/engine/game_schedule.h"
#include "standin/engine/graphics.h"
#include "standin/engine/gui_queue.h"
#include "standin/engine/input_focus.h"
#include "standin/engine/input_playback.h"
#include "standin/engine/input_recorder.h"
#include "standin/engine/job_queue.h"
#include "standin/engine/mutate.h"
#include "standin/engine/physics.h"
#include "standin/engine/render_checks.h"
#include "standin/engine/logic_timer.h"
#include "standin/engine/run_state.h"
#include "standin/engine/save_handler.h"
#include "standin/engine/scene_render.h"
#include "standin/engine/scripts.h"
#include "standin/engine/stack_walk.h"
#include "standin/engine/stack_work.h"
#include "standin/engine/synthetic_work.h"
#include "standin/engine/texture_uploads.h"
#include "standin/engine/updater.h"
#include "standin/engine/virtual_calls.h"
#include "standin/engine/watched_objects.h"
#include "standin/engine/zone_truth.h"
#include "standin/engine/zones.h"
#include "standin/scheduled_keys.h"
#include "standin/sdl2/foreground.h"
#include "standin/sdl2/sdl_api.h"

namespace standin {
namespace {

void Work() { DoSyntheticWork(CurrentRun().options.workMicros); }

// The main thread's end of the last drawn frame (timer clock, µs; 0: none yet).
std::int64_t g_lastFrameEnd = 0;

// The held keys of kScheduledKeys, one bit each in its order (InputFrame::keysHeld).
std::uint16_t g_keysHeld = 0;

void NoteKeyEvent(const SDL_KeyboardEvent& key, InputFrame& frame) {
  for (size_t bit = 0; bit < std::size(kScheduledKeys); ++bit) {
    if (key.keysym.scancode != kScheduledKeys[bit].scancode) continue;
    if (key.type == SDL_KEYDOWN) g_keysHeld |= static_cast<std::uint16_t>(1u << bit);
    else g_keysHeld &= static_cast<std::uint16_t>(~(1u << bit));
  }
  if (frame.keyEvents < std::size(frame.keys))
    frame.keys[frame.keyEvents] = {key.keysym.scancode, key.keysym.sym, key.keysym.mod,
                                   static_cast<std::uint8_t>(key.type == SDL_KEYDOWN), key.repeat};
  if (frame.keyEvents < 255) frame.keyEvents += 1;
}

// The mouse the stand-in's player moves: a steady turn, never the same two ticks running.
TickInput LiveInput(std::uint64_t tick) {
  TickInput live;
  live.keysHeld = g_keysHeld;
  live.mouseX = 1 + static_cast<std::int32_t>(tick % 5);
  live.mouseY = static_cast<std::int32_t>(tick % 3) - 1;
  return live;
}

// The tick's input: the input playback's frame when it took one, else the player's.
TickInput PollInput(Engine& engine) {
  TruthZone scope(zone::kUpdateInput);
  RunCounters& counters = CurrentRun().counters;
  LowLevelInput& input = *engine.input->lowLevel;
  // The game asks whether its window has focus before it reads input.
  const bool paused = !CheckInputFocus(engine);
  game_BeginInputUpdate(&input);
  InputFrame frame{};
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) continue;
    counters.keyEvents += 1;
    if (!paused) NoteKeyEvent(event.key, frame);
  }
  if (paused) g_keysHeld = 0;
  if (CurrentRun().options.otherWindow && standin_sdl::AnotherProcessInFront()) counters.otherWindowTicks += 1;
  TickInput tickInput = LiveInput(counters.ticks);
  frame.tick = static_cast<std::uint32_t>(counters.ticks);
  frame.gameClock = engine.gameClock;
  frame.focused = input.focused;
  frame.keysHeld = tickInput.keysHeld;
  frame.mouseX = tickInput.mouseX;
  frame.mouseY = tickInput.mouseY;
  RecordInputFrame(input, frame);
  std::int64_t playedIndex = -1;
  if (TakePlayedFrame(tickInput, playedIndex) && playedIndex == CurrentRun().options.driftAtFrame)
    engine.scene->viewport->camera->position[0] += 1.0f;
  Work();
  return tickInput;
}

bool Held(const TickInput& input, std::string_view key) {
  for (size_t bit = 0; bit < std::size(kScheduledKeys); ++bit)
    if (kScheduledKeys[bit].name == key) return (input.keysHeld >> bit) & 1;
  return false;
}

// The camera turns with the mouse and walks along its heading, faster with W,
// backwards with S, sideways with A and D, up with SPACE: so a frame of input
// lost or taken twice leaves it somewhere else.
void MoveCamera(Engine& engine, const TickInput& input, float seconds) {
  Camera& camera = *engine.scene->viewport->camera;
  camera.yaw += 0.002f * static_cast<float>(input.mouseX);
  camera.pitch = std::clamp(camera.pitch + 0.002f * static_cast<float>(input.mouseY), -1.2f, 1.2f);
  const float forward = 0.6f + (Held(input, "W") ? 2.0f : 0.0f) - (Held(input, "S") ? 2.0f : 0.0f);
  const float side = (Held(input, "D") ? 2.0f : 0.0f) - (Held(input, "A") ? 2.0f : 0.0f);
  const float heading = std::sin(camera.yaw), across = std::cos(camera.yaw);
  camera.position[0] += (heading * forward + across * side) * seconds;
  camera.position[2] -= (across * forward - heading * side) * seconds;
  if (Held(input, "SPACE")) camera.position[1] += 1.0f * seconds;
  MarkCameraMoved(camera);
}

// Zones some game builds and mods produce, all directly inside EngineLoop.
void OddZones(const Options& options) {
  if (options.oddNames) {
    ZoneScope outer(zone::kCommaName);
    ZoneScope inner(zone::kSlashName);
  }
  for (int i = 0; i < options.deepZones; ++i) game_BeginZone(zone::kDeep, nullptr, 0);
  for (int i = 0; i < options.deepZones; ++i) game_EndZone(zone::kDeep, nullptr, 0);
  if (options.unbalancedZones) {
    // OpenA's end comes while OpenB and OpenC are still open; Stray never began.
    game_BeginZone(zone::kOpenA, nullptr, 0);
    game_BeginZone(zone::kOpenB, nullptr, 0);
    game_BeginZone(zone::kOpenC, nullptr, 0);
    game_EndZone(zone::kOpenA, nullptr, 0);
    game_EndZone(zone::kStray, nullptr, 0);
  }
}

bool RunIsOver(const RunState& run) {
  if (run.options.frames > 0) return run.counters.frames >= static_cast<std::uint64_t>(run.options.frames);
  return NowMicros() - run.startMicros >= static_cast<std::int64_t>(run.options.seconds * 1e6);
}

}  // namespace

void RunEngine(Engine& engine) {
  RunState& run = CurrentRun();
  run.startMicros = NowMicros();
  const bool truth = !run.options.truthFile.empty();
  if (truth) StartZoneTruth();
  ResetTimer(*engine.timer);
  const QuitReason runOver = run.options.frames > 0 ? QuitReason::kFrames : QuitReason::kTime;
  run.quit = engine.quit ? QuitReason::kByte : runOver;
  // A run of zero seconds makes no pass: the game only loads and exits.
  if (RunIsOver(run)) engine.quit = 1;
  while (!engine.quit) {
    const std::uint64_t framesBefore = run.counters.frames;
    game_cEngine_RunPass(&engine);
    if (engine.quit) {
      run.quit = QuitReason::kByte;
      break;
    }
    // Between frames, outside every zone.
    if (run.counters.frames != framesBefore) MakeVirtualCalls(CallPhase::kOutside);
    if (RunIsOver(run)) engine.quit = 1;
    // A pass with nothing to do gives the processor away before asking again.
    if (run.counters.frames == framesBefore) SwitchToThread();
  }
  run.endMicros = NowMicros();
  if (truth) FinishZoneTruth();
}

}  // namespace standin

using namespace standin;

extern "C" int game_PassBeginAt(Engine*) {
  game_BeginZone(zone::kEngineLoop, nullptr, 0);
  CurrentRun().counters.passes += 1;
  return 0;
}

// One logic tick: a GameLoop zone.
extern "C" void game_RunTickAt(Engine* engine) {
  RecordTickStart(NowMicros());
  NoteTickStart();
  TimedScope tickTime(CurrentStageTimes().tick);
  RunCounters& counters = CurrentRun().counters;
  if (counters.stackWalkLoop < 0) {
    counters.stackWalkLoop = StackWalkPassesThrough({reinterpret_cast<const void*>(game_cEngine_RunPass),
                                                     reinterpret_cast<const void*>(RunEngine)})
                                 ? 1
                                 : 0;
  }
  {
    ZoneScope tick(zone::kGameLoop);
    // The world stands still while a load runs.
    const bool loading = RunLoadStep();
    RunScheduledEvents(*engine, (NowMicros() - CurrentRun().startMicros) / 1e6);
    if (CurrentRun().options.pinRate > 0) PinTickRate(*engine, CurrentRun().options.pinRate);
    TakeTimerStep(*engine);
    const TickInput input = PollInput(*engine);
    {
      ZoneScope physics(zone::kUpdatePhysics);
      StepPhysics(*engine, counters.ticks, loading);
      if (!loading) StepCharacterBodies(*engine, counters.ticks);
      if (!loading) AnimateMeshes(counters.ticks);
    }
    RunTickJobs();
    RunEngineQueueJobs(engine->jobQueue, false);
    UpdateScripts();
    DoSyntheticWork(CurrentRun().options.tickMicros);
    RunStackWork(CurrentRun().options);
    CallTickGraphicsSlots(*engine->graphics, counters.frames);
    if (engine->graphics->gl) UploadForTick(counters.ticks + 1);
    if (!loading) {
      const double scale = engine->timer->timeScale > 0 ? engine->timer->timeScale : 1.0;
      const double seconds = engine->timer->stepMicros * scale / 1e6;
      engine->gameClock += seconds;
      MoveCamera(*engine, input, static_cast<float>(seconds));
    }
    const Options& options = CurrentRun().options;
    ScheduleOutlines(counters.frames + 1, options.outlinesEvery);
    MutateWorld(counters.ticks + 1, options.mutate);
    MakeVirtualCalls(CallPhase::kTick);
    ChangeWatchedInTick(counters.ticks + 1);
  }
  NoteTickEnd();
  counters.ticks += 1;
  if (game_update_log) counters.updateLogs += 1;
}

// The rest of the pass once the timer gives no more ticks: OnDraw, RenderAll
// and PostRender through their sites, then the present, unless LimitFPS holds
// this pass back for want of a tick (a spin pass).
extern "C" void game_PassEndAt(Engine* engine, int ticksThisPass) {
  RunCounters& counters = CurrentRun().counters;
  EndUpdateLoop(*engine->timer);
  NoteTickPhaseDone();
  counters.maxTicksInPass = std::max<std::uint64_t>(counters.maxTicksInPass, ticksThisPass);
  if (ticksThisPass == 0 && engine->limitFps) {
    counters.spinPasses += 1;
    game_EndZone(zone::kEngineLoop, nullptr, 0);
    return;
  }
  if (engine->variableUpdate) {
    TruthZone variable(zone::kVariableUpdate);
    MakeVirtualCalls(CallPhase::kVariable);
    Work();
  }
  const std::int64_t now = NowMicros();
  const float frameSeconds = g_lastFrameEnd ? static_cast<float>((now - g_lastFrameEnd) / 1e6) : engine->stepSeconds;
  NoteFrameStep(*engine, frameSeconds);
  DispatchThroughSite(*engine, kOnDrawMessage, frameSeconds);
  OddZones(CurrentRun().options);
  // In the frame zone, between its children.
  MakeVirtualCalls(CallPhase::kEngine);
  RenderScene(*engine, counters.frames + 1, frameSeconds);
  CheckWatchedAfterRender();
  DispatchThroughSite(*engine, kPostRenderMessage, frameSeconds);
  {
    TruthZone swap(zone::kSwapBuffers);
    MakeVirtualCalls(CallPhase::kPresent);
    PresentThroughVtable(*engine->graphics);
  }
  CallGuiPostSwap();
  counters.frames += 1;
  g_lastFrameEnd = NowMicros();
  RecordFrameEnd(g_lastFrameEnd);
  game_EndZone(zone::kEngineLoop, nullptr, 0);
}
