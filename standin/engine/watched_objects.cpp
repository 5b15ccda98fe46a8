/*
 * Writes known values into a set of objects at set points of a frame and checks, during and after
 * RenderAll, which state they hold. ChangeWatchedInTick sets the tick's fields,
 * ChangeWatchedInDraw moves the last record to g_previous and notes the new state in g_current,
 * RenderWatched runs the draw steps on two threads, and CheckWatchedAfterRender compares the
 * objects with g_current. A frame has to keep that order, since each step relies on what the one
 * before it left. The counters are atomic because both threads add to them.
 */
#include "standin/engine/watched_objects.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "standin/engine/engine_objects.h"
#include "standin/engine/particle_emitters.h"
#include "standin/engine/render_world.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

constexpr int kEmitters = 3;
constexpr std::size_t kFreeable = 1;  // the object --free-watched decommits: alone on its page
constexpr std::uint32_t kPartSwapTicks = 30;

using U64 = std::atomic<std::uint64_t>;

struct WatchCounters {
  U64 mainCalls{0}, workerCalls{0}, boxCalls{0};
  U64 tickChanges{0}, drawChanges{0}, renderChanges{0};  // per field, on objects rendered once already
  U64 seenCurrent{0}, seenOlder{0}, seenOther{0};        // the tick field as a draw step found it
  U64 pointerWritten{0};                                 // draw steps that found another pointer than the tick's
  U64 afterWrong{0};                                     // objects not back at the tick's values after RenderAll
  U64 cameraSeenCurrent{0}, cameraSeenOlder{0}, cameraSeenOther{0}, cameraAfterWrong{0};
};

// What the objects and the camera held when RenderAll was called.
struct FrameState {
  std::uint32_t tick = 0;
  std::uint32_t frame = 0;
  float camera[3] = {};
  std::uint64_t cameraTick = 0;
};

int g_count = 0;
std::vector<FogArea*> g_areas;       // null once freed
std::uint64_t g_live = 0;
std::uint64_t g_freeFrame = 0;
std::uint64_t g_freedFrame = 0;
FogAreaBox* g_box = nullptr;
std::uint32_t g_lastTick = 0;
FrameState g_current, g_previous;
std::atomic<std::uint32_t> g_renderFrame{0};
std::atomic<std::uint32_t> g_lastRendered{0};
std::atomic<std::uint64_t> g_framesRendered{0};
WatchCounters g_counters;

HANDLE g_go = nullptr;
HANDLE g_done = nullptr;
std::atomic<bool> g_stop{false};
std::thread g_worker;

void Add(U64& counter, std::uint64_t n = 1) { counter.fetch_add(n, std::memory_order_relaxed); }

// Read at every call: a plugin may have replaced the slot since the last one.
void CallDrawStep(FogArea* area) {
  using Slot = void (*)(FogArea*);
  const void* const* vtable = *reinterpret_cast<const void* const* volatile*>(&area->vtable);
  reinterpret_cast<Slot>(*reinterpret_cast<const void* const volatile*>(&vtable[1]))(area);
}

void InitArea(FogArea* area, FogAreaPart* parts, std::uint32_t index) {
  area->vtable = game_vtable_cFogArea;
  area->fixedValue = 0x5EED0000u + index;
  area->parts = parts;
  area->part = parts;
  area->current = parts;
}

void SetTickFields(FogArea& area, std::uint32_t tick, bool swapsParts) {
  area.tickValue = tick;
  area.wideValue[0] = tick;
  // The second half is the complement, so swapped halves or a half left from another tick fail the
  // check in HoldsFrame.
  area.wideValue[1] = ~static_cast<std::uint64_t>(tick);
  area.parts[0].value = tick;
  area.parts[1].value = tick;
  // Dividing first gives a swap every 30 ticks: tick 29 has 29 / 30 % 2 = 0, tick 30 has 1 and
  // tick 60 is back at 0. Both parts hold the same value, so part reaches the tick's value either
  // way.
  area.part = area.parts + (swapsParts ? tick / kPartSwapTicks % 2 : 0);
  // Alternates every tick: tick 7 points to parts[1], tick 8 to parts[0].
  area.current = area.parts + tick % 2;
}

bool HoldsFrame(const FogArea& area, const FrameState& state) {
  return area.tickValue == state.tick && area.drawValue == state.frame && area.renderValue == state.frame &&
         area.wideValue[0] == state.tick && area.wideValue[1] == ~static_cast<std::uint64_t>(state.tick) &&
         area.part->value == state.tick && area.current == area.parts + state.tick % 2;
}

bool CameraHolds(const Camera& camera, const FrameState& state) {
  // Compares the position's bytes, with no tolerance: the floats must be the very ones noted in
  // OnDraw.
  return std::memcmp(camera.position, state.camera, sizeof state.camera) == 0 &&
         camera.viewState->tick == state.cameraTick;
}

// The objects from first to last, by index; the worker takes the second half.
void DrawRange(std::size_t first, std::size_t last, U64& calls) {
  std::uint64_t n = 0;
  for (std::size_t i = first; i < last; ++i) {
    if (!g_areas[i]) continue;
    CallDrawStep(g_areas[i]);
    n += 1;
  }
  Add(calls, n);
}

void WorkerLoop() {
  // The stop flag is read after the wake-up, so StopWatchedObjects can end the thread with the
  // same event that starts a range.
  while (WaitForSingleObject(g_go, INFINITE) == WAIT_OBJECT_0 && !g_stop.load()) {
    DrawRange(g_areas.size() / 2, g_areas.size(), g_counters.workerCalls);
    SetEvent(g_done);
  }
}

void FreeOne(std::uint64_t frame) {
  // With a single object, index 1 doesn't exist and nothing is freed.
  if (g_areas.size() <= kFreeable || !g_areas[kFreeable]) return;
  FogArea* area = g_areas[kFreeable];
  // Cleared before the page goes: the loops over g_areas skip null entries and would otherwise
  // touch decommitted memory.
  g_areas[kFreeable] = nullptr;
  g_live -= 1;
  g_freedFrame = frame;
  // Decommitting keeps the address range reserved, so a late access faults instead of reaching
  // some newer allocation.
  VirtualFree(area, 4096, MEM_DECOMMIT);
}

unsigned long long Load(const U64& counter) { return counter.load(); }

}  // namespace

void CreateWatchedObjects(const Options& options) {
  g_count = options.watched;
  g_freeFrame = options.freeWatched;
  if (g_count <= 0) return;
  auto* areas = new FogArea[g_count]{};
  auto* parts = new FogAreaPart[2 * static_cast<std::size_t>(g_count)]{};
  for (int i = 0; i < g_count; ++i) {
    FogArea* area = &areas[i];
    FogAreaPart* own = &parts[2 * i];
    if (static_cast<std::size_t>(i) == kFreeable) {
      // Alone on its page with its parts, so that decommitting it takes nothing else.
      auto* page = static_cast<std::uint8_t*>(VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
      area = reinterpret_cast<FogArea*>(page);
      // The object takes 64 bytes, so its two parts follow at once and end at byte 192, well
      // inside the page.
      own = reinterpret_cast<FogAreaPart*>(page + 64);
    }
    InitArea(area, own, static_cast<std::uint32_t>(i));
    g_areas.push_back(area);
  }
  g_live = g_areas.size();
  g_box = new FogAreaBox{};
  InitArea(&g_box->area, new FogAreaPart[2]{}, 0xB0);
  g_box->area.vtable = game_vtable_cFogAreaBox;
  CreateParticleEmitters(kEmitters);
  g_go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  g_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Started last: the thread reads g_go and g_areas, and the vector isn't resized after this.
  g_worker = std::thread(WorkerLoop);
}

void StopWatchedObjects() {
  if (!g_worker.joinable()) return;
  // The flag has to be set before the event, or the worker could wake, miss it and draw a range.
  g_stop.store(true);
  SetEvent(g_go);
  g_worker.join();
}

void ChangeWatchedInTick(std::uint64_t tickNumber) {
  if (g_count <= 0) return;
  const auto tick = static_cast<std::uint32_t>(tickNumber);
  for (std::size_t i = 0; i < g_areas.size(); ++i)
    if (g_areas[i]) SetTickFields(*g_areas[i], tick, i == 0);
  SetTickFields(g_box->area, tick, false);
  g_box->extent = tick;
  FirstCamera().viewState->tick = tick;
  MoveParticles(tick);
  // Counted once a frame has been rendered; g_live leaves out the freed object, which isn't
  // written either.
  if (g_framesRendered.load() > 0) Add(g_counters.tickChanges, g_live);
  g_lastTick = tick;
}

void ChangeWatchedInDraw(std::uint64_t frameNumber) {
  if (g_count <= 0) return;
  // Comes before the writes below, so the freed object is skipped from this frame on.
  if (frameNumber == g_freeFrame) FreeOne(frameNumber);
  const auto frame = static_cast<std::uint32_t>(frameNumber);
  for (FogArea* area : g_areas)
    if (area) area->drawValue = frame;
  g_box->area.drawValue = frame;
  if (g_framesRendered.load() > 0) Add(g_counters.drawChanges, g_live);
  // Has to come before the writes to g_current. With ticks 6 and 8 last in two successive frames,
  // g_previous holds 6 and g_current 8; tick 7 in between is in neither.
  g_previous = g_current;
  g_current.tick = g_lastTick;
  g_current.frame = frame;
  const Camera& camera = FirstCamera();
  std::memcpy(g_current.camera, camera.position, sizeof g_current.camera);
  g_current.cameraTick = camera.viewState->tick;
  NoteParticlesForFrame(g_current.tick, g_previous.tick);
}

void RenderWatched(int frame) {
  if (g_count <= 0) return;
  g_renderFrame.store(static_cast<std::uint32_t>(frame));
  const Camera& camera = FirstCamera();
  if (CameraHolds(camera, g_current)) {
    Add(g_counters.cameraSeenCurrent);
  } else if (CameraHolds(camera, g_previous)) {
    Add(g_counters.cameraSeenOlder);
  } else {
    Add(g_counters.cameraSeenOther);
  }
  // The box is made again in place: its base part's constructor runs the
  // draw step through the base's vtable before the box's own is set.
  g_box->area.vtable = game_vtable_cFogArea;
  CallDrawStep(&g_box->area);
  g_box->area.vtable = game_vtable_cFogAreaBox;
  CallDrawStep(&g_box->area);
  Add(g_counters.boxCalls, 2);
  DrawParticleEmitters();
  // From here both threads draw. With 5 objects this one takes indices 0 and 1 and the worker 2 to
  // 4.
  SetEvent(g_go);
  DrawRange(0, g_areas.size() / 2, g_counters.mainCalls);
  WaitForSingleObject(g_done, INFINITE);
  // Stored after both halves are done; CheckWatchedAfterRender uses it to skip a frame for which
  // this function didn't run.
  g_lastRendered.store(static_cast<std::uint32_t>(frame));
  g_framesRendered.fetch_add(1);
}

void CheckWatchedAfterRender() {
  if (g_count <= 0 || g_lastRendered.load() != g_current.frame) return;
  std::uint64_t wrong = 0;
  for (const FogArea* area : g_areas)
    if (area && !HoldsFrame(*area, g_current)) wrong += 1;
  Add(g_counters.afterWrong, wrong);
  if (!CameraHolds(FirstCamera(), g_current)) Add(g_counters.cameraAfterWrong);
  CheckParticlesAfterRender();
}

void PrintWatchedSummary() {
  if (g_count <= 0) return;
  const WatchCounters& c = g_counters;
  const EmitterChecks& e = ParticleEmitterChecks();
  std::printf(
      "standin: watched=%d watched_live=%llu watched_freed_frame=%llu watched_main_calls=%llu "
      "watched_worker_calls=%llu watched_box_calls=%llu watched_tick_changes=%llu watched_draw_changes=%llu "
      "watched_render_changes=%llu watched_seen_current=%llu watched_seen_older=%llu watched_seen_other=%llu "
      "watched_pointer_written=%llu watched_after_wrong=%llu camera_seen_current=%llu camera_seen_older=%llu "
      "camera_seen_other=%llu camera_after_wrong=%llu emitters=%llu emitter_seen_current=%llu "
      "emitter_seen_older=%llu emitter_seen_other=%llu emitter_after_wrong=%llu\n",
      g_count, (unsigned long long)g_live, (unsigned long long)g_freedFrame, Load(c.mainCalls), Load(c.workerCalls),
      Load(c.boxCalls), Load(c.tickChanges), Load(c.drawChanges), Load(c.renderChanges), Load(c.seenCurrent),
      Load(c.seenOlder), Load(c.seenOther), Load(c.pointerWritten), Load(c.afterWrong), Load(c.cameraSeenCurrent),
      Load(c.cameraSeenOlder), Load(c.cameraSeenOther), Load(c.cameraAfterWrong), (unsigned long long)e.emitters,
      (unsigned long long)e.seenCurrent, (unsigned long long)e.seenOlder, (unsigned long long)e.seenOther,
      (unsigned long long)e.afterWrong);
}

}  // namespace standin

using namespace standin;

// Slot 1 of hpl::cFogArea: the draw step. It notes the state it draws from,
// then writes the frame it draws into the object.
extern "C" void game_FogArea_Draw(FogArea* area) {
  const std::uint32_t frame = g_renderFrame.load(std::memory_order_relaxed);
  if (area != &g_box->area) {
    // After frames with ticks 6 and 8, a value of 8 is current, 6 older and 7 other. When no tick
    // ran between two frames both records hold the same tick, and a match counts as current.
    if (area->tickValue == g_current.tick) {
      Add(g_counters.seenCurrent);
    } else if (g_previous.tick != g_current.tick && area->tickValue == g_previous.tick) {
      Add(g_counters.seenOlder);
    } else {
      Add(g_counters.seenOther);
    }
    if (area->current != area->parts + g_current.tick % 2) Add(g_counters.pointerWritten);
    const bool compared = g_framesRendered.load(std::memory_order_relaxed) > 0;
    // Compared before the write below, which would make them equal; the first rendered frame is
    // left out, as nothing was drawn before it.
    if (area->renderValue != frame && compared) Add(g_counters.renderChanges);
  }
  area->renderValue = frame;
}

// Slot 1 of hpl::cFogAreaBox.
extern "C" void game_FogAreaBox_Draw(FogAreaBox* box) {
  box->area.renderValue = g_renderFrame.load(std::memory_order_relaxed);
  // Each tick sets extent back to the tick number, so it grows by one per draw since the last
  // tick.
  box->extent += 1;
}
