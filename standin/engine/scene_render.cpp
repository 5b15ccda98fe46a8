#include "standin/engine/scene_render.h"

#include <windows.h>
#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "standin/engine/frame_picture.h"
#include "standin/engine/frame_stats.h"
#include "standin/engine/gl_calls.h"
#include "standin/engine/gl_draw.h"
#include "standin/engine/glew_calls.h"
#include "standin/engine/gui_queue.h"
#include "standin/engine/job_queue.h"
#include "standin/engine/meshes.h"
#include "standin/engine/naive_overlap.h"
#include "standin/engine/occlusion_queries.h"
#include "standin/engine/render_world.h"
#include "standin/engine/run_state.h"
#include "standin/engine/synthetic_work.h"
#include "standin/engine/texture_uploads.h"
#include "standin/engine/virtual_calls.h"
#include "standin/engine/watched_objects.h"
#include "standin/engine/zone_truth.h"
#include "standin/engine/zones.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

// What the loop passed for one frame, kept until its body has run: a plugin
// may run the body later and on another thread, with several frames in flight.
struct FrameCall {
  Scene* scene;
  float frameSeconds;
  std::uint32_t flags;
  float alpha;
  int frame;
  std::uint64_t uploadTick;  // whose uploads the frame draws
};
constexpr int kCallRing = 8;
FrameCall g_calls[kCallRing];
std::atomic<int> g_lastCalled{0};
std::atomic<int> g_lastDrawn{0};
std::atomic<int> g_lastReturned{0};  // the main thread's RenderAll call it came back from last

constexpr std::uint32_t kAllPasses = 0x3F;  // the render flags: every pass on
TextureName g_sceneTexture = 0;

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The loop's call for frame when the arguments are the ones it passed for a
// frame it called and that was not drawn yet; otherwise false.
bool MatchCall(Scene* scene, float frameSeconds, std::uint32_t flags, float alpha, int frame, FrameCall& out) {
  const int lastCalled = g_lastCalled.load(std::memory_order_acquire);
  if (frame < 1 || frame > lastCalled || frame <= lastCalled - kCallRing) return false;
  if (frame <= g_lastDrawn.load(std::memory_order_relaxed)) return false;
  out = g_calls[frame % kCallRing];
  return out.frame == frame && out.scene == scene && SameBits(out.frameSeconds, frameSeconds) && out.flags == flags &&
         SameBits(out.alpha, alpha);
}

void DrawScene(const Graphics& graphics, std::uint64_t uploadTick) {
  if (!graphics.gl) return;
  constexpr GlContext g = GlContext::kGame;
  Gl(g, glClear, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  const int quads = CurrentRun().options.renderGl;
  if (quads > 0 || uploadTick > 0) PrepareTexturedDrawing();
  // Above the row of uploads, 64 to a row.
  for (int i = 0; i < quads; ++i) DrawTexturedSquare(g_sceneTexture, 16 + (i % 64) * 12, 24 + (i / 64 % 32) * 12, 10);
  DrawAndCheckUploads(uploadTick);
  DrawWindowQuads(CurrentRun().options.gpuLoad);
  Gl(g, glFlush);
}

// The post effects' share of --gpu-load: a small part of the window, once.
void DrawPostEffects(const Graphics& graphics) {
  const int load = CurrentRun().options.gpuLoad;
  if (!graphics.gl || load == 0) return;
  constexpr GlContext g = GlContext::kGame;
  Gl(g, glEnable, GL_SCISSOR_TEST);
  Gl(g, glScissor, 0, 0, 128, 72);
  DrawWindowQuads(1);
  Gl(g, glDisable, GL_SCISSOR_TEST);
}

// Zones inside RenderAll on request: many siblings, or a deep chain.
void RenderExtraZones(const Options& options) {
  for (int i = 0; i < options.renderZonePairs; ++i) ZoneScope pair(zone::kRenderPair);
  for (int i = 0; i < options.deepRenderZones; ++i) game_BeginZone(zone::kRenderDeep, nullptr, 0);
  for (int i = 0; i < options.deepRenderZones; ++i) game_EndZone(zone::kRenderDeep, nullptr, 0);
}

// How far the game clock is into the tick after the last one, 0 to 1.
float TickAlpha(const LogicTimer& timer) {
  const double into = static_cast<double>(NowMicros() - timer.nextDue) + timer.stepMicros;
  return static_cast<float>(std::clamp(into / timer.stepMicros, 0.0, 1.0));
}

}  // namespace

void CreateSceneTextures() { g_sceneTexture = CreateSolidTexture(0xFFC08030u); }

void RenderScene(Engine& engine, std::uint64_t frame, float frameSeconds) {
  const int n = static_cast<int>(frame);
  const FrameCall call{engine.scene, frameSeconds, kAllPasses | static_cast<std::uint32_t>(n) << 8,
                       TickAlpha(*engine.timer), n, LastUploadTick()};
  g_calls[n % kCallRing] = call;
  g_lastCalled.store(n, std::memory_order_release);
  if (NaiveOverlapOn()) return PostNaiveRenderAll(call.scene, call.frameSeconds, call.flags, call.alpha, call.frame);
  game_cScene_RenderAll(call.scene, call.frameSeconds, call.flags, call.alpha, call.frame);
  g_lastReturned.store(n, std::memory_order_release);
}

}  // namespace standin

using namespace standin;

extern "C" void game_RenderAllAt(Scene* scene, float frameSeconds, std::uint32_t flags, float alpha, int frame) {
  TimedScope timed(CurrentStageTimes().renderAll);
  RunCounters& counters = CurrentRun().counters;
  FrameCall call{};
  if (MatchCall(scene, frameSeconds, flags, alpha, frame, call)) {
    g_lastDrawn.store(frame, std::memory_order_relaxed);
  } else {
    counters.badArguments.fetch_add(1, std::memory_order_relaxed);
    call.uploadTick = 0;
  }
  if (frame >= 1 && !OnMainThread()) {
    std::uint64_t none = 0;
    counters.firstOffthreadFrame.compare_exchange_strong(none, static_cast<std::uint64_t>(frame));
  }
  ZoneScope renderAll(zone::kRenderAll);
  // Taken as the zone begins: a plugin may fix the step there, and the next tick moves the camera.
  const FramePicture picture = TakeFramePicture(*game_engine);
  MeshFrameBegin();
  {
    ZoneScope world(zone::kRenderWorld);
    RenderViewports(*scene, [&] {
      // After the container update: culling may overlap the next tick.
      MeshFrameRender([&] { return g_lastReturned.load(std::memory_order_acquire) >= frame; });
      // --naive-overlap's thread has no GL context.
      if (!NaiveOverlapOn()) DrawScene(*game_engine->graphics, call.uploadTick);
      DoSyntheticWork(CurrentRun().options.workMicros);
    });
  }
  // Culling's jobs and occlusion queries.
  RunEngineQueueJobs(game_engine->jobQueue, true);
  PollOcclusionQueries(!NaiveOverlapOn() && game_engine->graphics->gl);
  MeshFrameDrawn();
  RenderWatched(frame);
  RenderExtraZones(CurrentRun().options);
  CallGlewPointers(GlewCaller::kRender);
  MakeVirtualCalls(CallPhase::kRender);
  {
    TruthZone post(zone::kPostEffectsCallback);
    MakeVirtualCalls(CallPhase::kCallback);
    if (!NaiveOverlapOn()) DrawPostEffects(*game_engine->graphics);
    DrawGuiQueue();
    DoSyntheticWork(CurrentRun().options.workMicros);
  }
  if (!NaiveOverlapOn() && game_engine->graphics->gl) DrawFramePicture(picture);
}
