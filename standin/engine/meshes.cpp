#include "standin/engine/meshes.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>

#include "standin/engine/arena.h"
#include "standin/engine/lifetime_objects.h"
#include "standin/engine/run_state.h"
#include "standin/image/game_symbols.h"

namespace standin {

struct SubMesh {                    // hpl::cSubMeshEntity
  const void* const* vtable;        // 0
  std::uint32_t alive;              // 8
  std::uint8_t unused12[16];
  std::uint32_t lastDrawn;          // 28: the render frame that last drew it
  std::uint8_t unused32[0x78 - 32];
  float matrix[16];                 // 0x78: what GetModelMatrix returns
};
static_assert(offsetof(SubMesh, lastDrawn) == 28 && offsetof(SubMesh, matrix) == 0x78);

inline constexpr int kBones = 4;
inline constexpr int kSubMeshes = 2;  // the first a cSubMeshEntity, the second of another class

struct AnimatedMesh {               // hpl::cMeshEntity as its animation reads it
  const void* const* vtable;        // 0
  std::uint32_t alive;              // 8
  std::uint8_t unused12[432 - 12];
  std::uint8_t paletteDirty;        // 432
  std::uint8_t unused433[3];
  std::uint32_t transforms;         // 436: bones in the palette built last
  std::uint8_t unused440[508 - 440];
  std::uint8_t updateOff;           // 508
  std::uint8_t unused509[2];
  std::uint8_t hasAnimations;       // 511
  std::uint8_t unused512;
  std::uint8_t skeletonUpdated;     // 513: set by the skeleton job
  std::uint8_t unused514[6];
  SubMesh** subBegin;               // 520
  SubMesh** subEnd;                 // 528
  std::uint8_t unused536[568 - 536];
  void* animationsBegin;            // 568
  void* animationsEnd;              // 576
  std::uint8_t unused584[768 - 584];
  float* paletteBegin;              // 768
  float* paletteEnd;                // 776
  float* bones;                     // 784
  std::uint64_t generation;         // 792: the tick that animated it last (0: bind pose)
  std::uint8_t unused800[945 - 800];
  std::uint8_t animated;            // 945
  std::uint8_t unused946[960 - 946];
  std::uint32_t boneCount;          // 960: what the transform-count getter returns
  std::uint32_t animationState;     // 964
  std::uint8_t unused968[978 - 968];
  std::uint8_t shown;               // 978
  std::uint8_t unused979[1024 - 979];
  AnimatedMesh* skeleton;           // 1024: the skeleton job's object (the entity itself)
  std::uint64_t postAnimations;     // 1032
  std::uint8_t everDrawn;           // 1040
  std::uint8_t unused1041[7];
  SubMesh* subs[kSubMeshes];        // 1048
};
static_assert(offsetof(AnimatedMesh, paletteDirty) == 432 && offsetof(AnimatedMesh, transforms) == 436 &&
              offsetof(AnimatedMesh, updateOff) == 508 && offsetof(AnimatedMesh, skeletonUpdated) == 513 &&
              offsetof(AnimatedMesh, subBegin) == 520 && offsetof(AnimatedMesh, animationsBegin) == 568 &&
              offsetof(AnimatedMesh, paletteBegin) == 768 && offsetof(AnimatedMesh, animated) == 945 &&
              offsetof(AnimatedMesh, boneCount) == 960 && offsetof(AnimatedMesh, animationState) == 964 &&
              offsetof(AnimatedMesh, shown) == 978 && offsetof(AnimatedMesh, skeleton) == 1024);

namespace {

constexpr int kMaxMeshes = 64;
constexpr int kDeleteEvery = 15;  // ticks
constexpr std::uint32_t kTickWaitEvery = 4;        // render frames
constexpr std::int64_t kReturnWaitMicros = 2000;   // for the main thread to come back from a released frame
constexpr std::int64_t kTickWaitMicros = 20000;    // a bound only: a tick, or a pass done with its ticks, ends it first

struct Counts {
  std::atomic<std::uint64_t> ticks{0}, frames{0}, torn{0}, moved{0}, denied{0}, deadBuilt{0}, unpinnedNotLive{0},
      builds{0}, mainRepeatCalls{0}, deleted{0}, spinUpdates{0}, spinWrong{0}, matricesRead{0};
};
Counts g_counts;

int g_count = 0;
std::atomic<AnimatedMesh*> g_slots[kMaxMeshes];
std::atomic<std::uint64_t> g_tickGeneration{0};

// The frame's entities (those animated since the previous frame), with the
// generation each had then. Render side only.
struct FrameEntry {
  AnimatedMesh* entity;
  std::uint64_t generation;
};
FrameEntry g_frame[kMaxMeshes];
int g_frameCount = 0;
std::uint64_t g_lastFrameGeneration = 0;
// The main thread's passes done with their ticks, and their count as the frame
// began (its own pass's counted: the main thread is in the frame's call).
std::atomic<std::uint64_t> g_tickPhasesDone{0};
std::uint64_t g_tickPhasesAtFrame = 0;

std::atomic<bool> g_spinStop{false};
HANDLE g_spinThread = nullptr;

void Spin(int micros) {
  const std::int64_t end = NowMicros() + micros;
  while (NowMicros() < end) YieldProcessor();
}

void Identity(float* m, float translation) {
  std::memset(m, 0, 64);
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  m[12] = translation;
}

AnimatedMesh* NewMesh(int subMeshes) {
  auto* entity = ArenaNew<AnimatedMesh>();
  entity->vtable = game_vtable_cMeshEntity;
  entity->alive = kAlive;
  entity->animated = 1;
  entity->shown = 1;
  entity->boneCount = kBones;
  entity->skeleton = entity;
  entity->bones = static_cast<float*>(ArenaAlloc(kBones * 64));
  entity->paletteBegin = static_cast<float*>(ArenaAlloc(kBones * 64));
  entity->paletteEnd = entity->paletteBegin + kBones * 16;
  for (int b = 0; b < kBones; ++b) {
    Identity(entity->bones + b * 16, 0);
    Identity(entity->paletteBegin + b * 16, 0);
  }
  auto** subs = subMeshes <= kSubMeshes ? entity->subs : static_cast<SubMesh**>(ArenaAlloc(sizeof(SubMesh*) * subMeshes));
  for (int i = 0; i < subMeshes; ++i) {
    SubMesh* sub = ArenaNew<SubMesh>();
    sub->vtable = i % 2 == 0 ? game_vtable_cSubMeshEntity : game_vtable_cSubMeshBillboard;
    sub->alive = kAlive;
    Identity(sub->matrix, 0);
    subs[i] = sub;
  }
  entity->subBegin = subs;
  entity->subEnd = subs + subMeshes;
  return entity;
}

// Bones in two halves with a pause: a palette built meanwhile mixes two ticks.
void Animate(AnimatedMesh& entity, std::uint64_t generation) {
  const float g = static_cast<float>(generation);
  for (int b = 0; b < kBones / 2; ++b) Identity(entity.bones + b * 16, g);
  Spin(50);
  for (int b = kBones / 2; b < kBones; ++b) Identity(entity.bones + b * 16, g);
  for (SubMesh** s = entity.subBegin; s < entity.subEnd; ++s) Identity((*s)->matrix, g);
  entity.paletteDirty = 1;
  entity.generation = generation;
}

using ModelMatrix = const float* (*)(SubMesh*);
const float* ModelMatrixOf(SubMesh* sub) {
  return reinterpret_cast<ModelMatrix>(const_cast<void*>(sub->vtable[9]))(sub);
}

}  // namespace

void CreateMeshes(const Options& options) {
  g_count = options.meshes < kMaxMeshes ? options.meshes : kMaxMeshes;
  for (int i = 0; i < g_count; ++i) g_slots[i].store(NewMesh(kSubMeshes), std::memory_order_release);
}

void AnimateMeshes(std::uint64_t tick) {
  if (g_count == 0) return;
  const std::uint64_t generation = tick + 1;
  for (int i = 0; i < g_count; ++i) {
    AnimatedMesh* entity = g_slots[i].load(std::memory_order_relaxed);
    Animate(*entity, generation);
    if (i == 0) Animate(*entity, generation);  // animated twice in the tick
    game_MeshEntityUpdate(entity);
    if (entity->everDrawn != 0 && entity->skeletonUpdated == 0) g_counts.denied += 1;
    game_WorldPostAnimation(entity);
    if (i == 0) game_WorldPostAnimation(entity);
  }
  g_tickGeneration.store(generation, std::memory_order_release);
  g_counts.ticks += 1;
  if (tick % kDeleteEvery == kDeleteEvery - 1) {
    const int slot = static_cast<int>(tick / kDeleteEvery % g_count);
    AnimatedMesh* old = g_slots[slot].load(std::memory_order_relaxed);
    g_slots[slot].store(NewMesh(kSubMeshes), std::memory_order_release);
    DeleteThroughSlot0(old);  // after its post-animation step: the plugin has it listed
    g_counts.deleted += 1;
  }
}

void MeshFrameBegin() {
  if (g_count == 0) return;
  game_render_frame_counter = game_render_frame_counter + 1;
  g_frameCount = 0;
  for (int i = 0; i < g_count; ++i) {
    AnimatedMesh* entity = g_slots[i].load(std::memory_order_acquire);
    if (entity->generation > g_lastFrameGeneration) g_frame[g_frameCount++] = {entity, entity->generation};
  }
  g_lastFrameGeneration = g_tickGeneration.load(std::memory_order_acquire);
  g_tickPhasesAtFrame = g_tickPhasesDone.load(std::memory_order_acquire);
}

void NoteTickPhaseDone() { g_tickPhasesDone.fetch_add(1, std::memory_order_release); }

namespace {

// Every fourth frame culling that overlaps the next tick waits for that tick
// to animate, so the reads after it see live matrices that moved on however
// this machine schedules the threads. The wait ends as well when the main
// thread's next pass is done with its ticks without one, and at once when the
// main thread has not come back from this frame's call (the frame is held
// whole: nothing can tick until it ends).
void AwaitNextTick(const std::function<bool()>& mainReturned) {
  if (OnMainThread() || game_render_frame_counter % kTickWaitEvery != 0) return;
  const std::int64_t start = NowMicros();
  while (!mainReturned()) {
    if (NowMicros() - start > kReturnWaitMicros) return;
    Sleep(0);
  }
  while (g_tickGeneration.load(std::memory_order_acquire) <= g_lastFrameGeneration &&
         g_tickPhasesDone.load(std::memory_order_acquire) == g_tickPhasesAtFrame && NowMicros() - start < kTickWaitMicros)
    Sleep(0);
}

}  // namespace

void MeshFrameRender(const std::function<bool()>& mainReturned) {
  if (g_count == 0) return;
  Spin(100);
  AwaitNextTick(mainReturned);
  for (int i = 0; i < g_frameCount; ++i) {
    AnimatedMesh* entity = g_frame[i].entity;
    game_MeshBuildPalette(entity);
    const float first = entity->paletteBegin[12];
    for (int b = 1; b < kBones; ++b)
      if (entity->paletteBegin[b * 16 + 12] != first) {
        g_counts.torn += 1;
        break;
      }
    for (SubMesh** s = entity->subBegin; s < entity->subEnd; ++s) {
      const float* matrix = ModelMatrixOf(*s);
      g_counts.matricesRead += 1;
      if ((*s)->vtable != game_vtable_cSubMeshEntity) {
        if (matrix != (*s)->matrix) g_counts.unpinnedNotLive += 1;
      } else if (matrix[12] != static_cast<float>(g_frame[i].generation)) {
        g_counts.moved += 1;
      }
    }
  }
}

void MeshFrameDrawn() {
  if (g_count == 0) return;
  Spin(500);
  const std::uint32_t counter = game_render_frame_counter;
  for (int i = 0; i < g_count; ++i) {
    AnimatedMesh* entity = g_slots[i].load(std::memory_order_acquire);
    for (SubMesh** s = entity->subBegin; s < entity->subEnd; ++s) (*s)->lastDrawn = counter;
    entity->everDrawn = 1;
  }
  g_counts.frames += 1;
}

namespace {

DWORD WINAPI SpinThread(void* parameter) {
  AnimatedMesh* entity = static_cast<AnimatedMesh*>(parameter);
  while (!g_spinStop.load(std::memory_order_relaxed)) {
    game_MeshEntityUpdate(entity);
    if (entity->skeletonUpdated != 0) g_counts.spinWrong += 1;
    g_counts.spinUpdates += 1;
  }
  return 0;
}

}  // namespace

void StartMeshSpin(const Options& options) {
  if (options.meshSpin <= 0) return;
  AnimatedMesh* entity = NewMesh(options.meshSpin);
  // Never drawn: far from any frame the run reaches.
  const std::uint32_t never = game_render_frame_counter + 0x40000000u;
  for (SubMesh** s = entity->subBegin; s < entity->subEnd; ++s) (*s)->lastDrawn = never;
  g_spinThread = CreateThread(nullptr, 0, SpinThread, entity, 0, nullptr);
}

void StopMeshSpin() {
  if (g_spinThread == nullptr) return;
  g_spinStop.store(true);
  WaitForSingleObject(g_spinThread, INFINITE);
  CloseHandle(g_spinThread);
  g_spinThread = nullptr;
}

void PrintMeshCases() {
  AnimatedMesh* entity = NewMesh(1);
  AnimatedMesh* bare = NewMesh(0);
  const std::uint32_t saved = game_render_frame_counter;
  const auto reaches = [&](AnimatedMesh* e, std::uint32_t counter, std::uint32_t lastDrawn) {
    game_render_frame_counter = counter;
    if (e->subBegin != e->subEnd) (*e->subBegin)->lastDrawn = lastDrawn;
    e->skeletonUpdated = 0;
    game_MeshEntityUpdate(e);
    return e->skeletonUpdated != 0 ? 1 : 0;
  };
  std::printf(
      "standin: mesh_cases current=%d previous=%d two_back=%d ahead=%d no_submesh=%d wrap_current=%d "
      "wrap_previous=%d wrap_two_back=%d\n",
      reaches(entity, 1000, 1000), reaches(entity, 1000, 999), reaches(entity, 1000, 998), reaches(entity, 1000, 1001),
      reaches(bare, 1000, 1000), reaches(entity, 0, 0), reaches(entity, 0, 0xFFFFFFFFu),
      reaches(entity, 1, 0xFFFFFFFFu));
  game_render_frame_counter = saved;
}

void PrintMeshSummary() {
  if (g_count == 0 && g_counts.spinUpdates.load() == 0) return;
  const auto n = [](const std::atomic<std::uint64_t>& v) { return static_cast<unsigned long long>(v.load()); };
  std::printf(
      "standin: mesh_ticks=%llu mesh_frames=%llu torn_palettes=%llu moved_matrices_read=%llu denied_entities=%llu "
      "dead_built=%llu unpinned_not_live=%llu palette_builds=%llu main_repeat_builds=%llu mesh_deleted=%llu "
      "matrices_read=%llu spin_updates=%llu spin_wrong=%llu frame_counter=%u\n",
      n(g_counts.ticks), n(g_counts.frames), n(g_counts.torn), n(g_counts.moved), n(g_counts.denied),
      n(g_counts.deadBuilt), n(g_counts.unpinnedNotLive), n(g_counts.builds), n(g_counts.mainRepeatCalls),
      n(g_counts.deleted), n(g_counts.matricesRead), n(g_counts.spinUpdates), n(g_counts.spinWrong),
      static_cast<unsigned>(game_render_frame_counter));
}

MeshBenchTimes TimeModelMatrixCalls(long long calls) {
  AnimatedMesh* entity = NewMesh(1);
  SubMesh* sub = *entity->subBegin;
  volatile float sink = 0;
  MeshBenchTimes times;
  for (int round = 0; round < 2; ++round) {
    LARGE_INTEGER f, a, b, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    for (long long i = 0; i < calls; ++i) sink = sink + ModelMatrixOf(sub)[0];
    QueryPerformanceCounter(&b);
    for (long long i = 0; i < calls; ++i) sink = sink + game_GetWorldMatrix(reinterpret_cast<std::uint8_t*>(sub) + 0x78)[0];
    QueryPerformanceCounter(&c);
    const double model = (b.QuadPart - a.QuadPart) * 1e9 / f.QuadPart / calls;
    const double direct = (c.QuadPart - b.QuadPart) * 1e9 / f.QuadPart / calls;
    if (round == 0 || model < times.modelNanos) times.modelNanos = model;
    if (round == 0 || direct < times.directNanos) times.directNanos = direct;
  }
  return times;
}

void PrintMeshBench(long long calls, const MeshBenchTimes& before, const MeshBenchTimes& after) {
  std::printf(
      "mesh_bench: calls=%lld unhooked_ns=%.2f hooked_ns=%.2f world_before_ns=%.2f world_after_ns=%.2f ratio=%.3f\n",
      calls, before.modelNanos, after.modelNanos, before.directNanos, after.directNanos,
      before.modelNanos > 0 ? after.modelNanos / before.modelNanos : 0.0);
  std::fflush(stdout);
}

}  // namespace standin

using namespace standin;

// The skeleton job the update reaches (RVA 0x334F12's call).
extern "C" void game_MeshSkeletonJob(AnimatedMesh* skeleton) { skeleton->skeletonUpdated = 1; }

// The palette builder's body once the palette is needed: the bones in two
// halves with a pause between, like the tick writes them.
extern "C" void game_MeshBuildPaletteAt(AnimatedMesh* entity) {
  if (entity->alive != kAlive) {
    g_counts.deadBuilt += 1;
    return;
  }
  std::memcpy(entity->paletteBegin, entity->bones, kBones / 2 * 64);
  Spin(120);
  std::memcpy(entity->paletteBegin + kBones / 2 * 16, entity->bones + kBones / 2 * 16, kBones / 2 * 64);
  entity->paletteDirty = 0;
  entity->transforms = entity->boneCount;
  g_counts.builds += 1;
}

// The builder asked for the transform count: it found no palette pending. On
// the main thread that is a second build of one entity in a release.
extern "C" void game_MeshNoteCountRead() {
  if (OnMainThread()) g_counts.mainRepeatCalls += 1;
}

extern "C" void game_MeshPostAnimationAt(AnimatedMesh* entity) { entity->postAnimations += 1; }
