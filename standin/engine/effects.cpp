/*
 * Holds the glow, outline and effect-object lists that the debug render callback's draws read, and
 * the operations that change them. A glowing entity lives in two places: the glow list's three
 * parallel arrays, and a handle table that turns a list entry back into its renderable. Outlines
 * are rebuilt from flagged candidates by the setup call and then read by the outline draw. Each
 * list has its own mark, written under a WriteScope and read under a ReadScope; readers also test
 * pointers for freed or foreign storage before following them. CreateEffects must run before
 * anything else here.
 */
#include "standin/engine/effects.h"

#include <cstddef>
#include <cstring>

#include "standin/engine/arena.h"
#include "standin/engine/engine_objects.h"
#include "standin/engine/naive_overlap.h"
#include "standin/engine/run_state.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

// Entries divides byte distances by these sizes, so padding after the 8-byte key and 4-byte value
// would change every count.
static_assert(sizeof(GlowEntry) == 12 && sizeof(OutlineEntry) == 12);
// The lists are embedded in the renderer, so each field's place is the sum of two offsets:
// colorBegin lies 16 bytes into the lists, at 336+16=352.
static_assert(offsetof(EffectRenderer, lists) == 336);
static_assert(offsetof(EffectRenderer, lists) + offsetof(EffectLists, colorBegin) == 352);
static_assert(offsetof(EffectRenderer, lists) + offsetof(EffectLists, intensityBegin) == 384);
static_assert(offsetof(EffectRenderer, lists) + offsetof(EffectLists, outlineBegin) == 408);
static_assert(offsetof(EffectRenderer, glowGeneration) == 584);
static_assert(offsetof(HandleContainer, buckets) == 0x198 && offsetof(HandleOwner, world) == 600 &&
              offsetof(HandleWorld, handles) == 880);

constexpr std::uint64_t kHandleBuckets = 11;
constexpr int kOutlineCandidates = 8;
constexpr std::uint64_t kMaxRead = 1u << 16;  // more entries than this: a torn read
constexpr std::uint32_t kOutlineColor = 0xFFD040u;

// These three follow the pointers anew on each call and check none of them, so the game object,
// its map and its effect renderer must already be in place.
GameObject* Game() { return static_cast<GameObject*>(game_game_object); }
EffectRenderer& Effects() { return *Game()->effectRenderer; }
HandleContainer* Handles() { return Game()->map->world->handles; }

template <typename Function>
Function Slot(const void* object, int slot) {
  const auto* const* vtable = *static_cast<const void* const* const*>(object);
  return reinterpret_cast<Function>(const_cast<void*>(vtable[slot]));
}

// Entries between two pointers read from shared data; -1 when they cannot
// belong together (a torn read) or lie in freed storage (dead, counted).
// The game's own lists live in its arena; a copy made by someone else may not.
template <typename T>
std::int64_t Entries(const T* begin, const T* end, bool inArena = true) {
  // Two null pointers are a list that never had storage, which counts as empty and not as an
  // error.
  if (!begin && !end) return 0;
  if (IsPoison(begin) || IsPoison(end)) {
    Count(Checks().dead);
    return -1;
  }
  // A null begin passes this test and is left to the size checks below.
  if (inArena && !InArena(begin) && begin) return -1;
  const std::int64_t bytes = reinterpret_cast<const std::uint8_t*>(end) - reinterpret_cast<const std::uint8_t*>(begin);
  // For 12-byte entries, 36 bytes give 3, while 40 bytes are no whole number of entries and give
  // -1, as does an end before its begin.
  if (bytes < 0 || bytes % sizeof(T) != 0 || static_cast<std::uint64_t>(bytes) / sizeof(T) > kMaxRead) return -1;
  return bytes / static_cast<std::int64_t>(sizeof(T));
}

// Drops the low four bits of the address before taking the remainder: key 0x1230 becomes 0x123, or
// 291, which falls in bucket 5 of 11.
std::uint64_t BucketOf(const void* key) { return (reinterpret_cast<std::uint64_t>(key) >> 4) % kHandleBuckets; }

// Copies raw bytes and frees the old block, so the caller must reset its begin, end and capacity
// at once. The new capacity must be at least count.
template <typename T>
T* Grow(T* old, std::uint64_t count, std::uint64_t capacity) {
  T* fresh = static_cast<T*>(ArenaAlloc(capacity * sizeof(T)));
  if (count) std::memcpy(fresh, old, count * sizeof(T));
  ArenaFree(old);
  return fresh;
}

// The glow list's three arrays in new storage of the given capacity.
void MoveGlowArrays(EffectLists& lists, std::uint64_t capacity) {
  // Taken before the first Grow, since afterwards glowBegin points into new storage and the old
  // end no longer belongs to it. The caller holds the glow mark's write scope.
  const auto count = static_cast<std::uint64_t>(lists.glowEnd - lists.glowBegin);
  lists.glowBegin = Grow(lists.glowBegin, count, capacity);
  lists.glowEnd = lists.glowBegin + count;
  lists.colorBegin = Grow(lists.colorBegin, count, capacity);
  lists.colorEnd = lists.colorBegin + count;
  lists.intensityBegin = Grow(lists.intensityBegin, count, capacity);
  lists.intensityEnd = lists.intensityBegin + count;
  lists.glowCapacity = capacity;
}

// Stored beside the entity's address in each entry, so two entries differ even if an address is
// used again.
std::uint32_t g_nextGlowValue = 1;  // main thread
std::uint32_t g_nextEffectId = 1;

}  // namespace

// The order matters: AddGlowEntity and AddEffectObject reach their lists through the global game
// object, so it must already be this game, with the handle table and renderer attached.
DebugRenderCallback* CreateEffects(GameObject& game, int glowEntities) {
  auto* handles = ArenaNew<HandleContainer>();
  handles->bucketCount = kHandleBuckets;
  // The chain heads are not filled in here; the table relies on zeroed storage for its empty
  // chains.
  handles->buckets = static_cast<HandleNode**>(ArenaAlloc(kHandleBuckets * sizeof(HandleNode*)));
  game.map = ArenaNew<HandleOwner>();
  game.map->world = ArenaNew<HandleWorld>();
  game.map->world->handles = handles;

  EffectRenderer* effects = ArenaNew<EffectRenderer>();
  effects->outlineCandidates = static_cast<Renderable**>(ArenaAlloc(kOutlineCandidates * sizeof(Renderable*)));
  for (int i = 0; i < kOutlineCandidates; ++i)
    effects->outlineCandidates[i] = CreateRenderable(RenderableKind::kBillboard, 4.0f * i, 1, 6);
  effects->outlineCandidateCount = kOutlineCandidates;
  game.effectRenderer = effects;

  for (int i = 0; i < glowEntities; ++i) AddGlowEntity();
  // Only active effect objects step.
  AddEffectObject(true);
  AddEffectObject(true);
  AddEffectObject(false);
  auto* callback = ArenaNew<DebugRenderCallback>();
  callback->vtable = game_vtable_cLuxDebugRenderCallback;
  return callback;
}

// This and the next two calls go through the callback's vtable, so a replaced slot takes effect.
void CallSetupObject(DebugRenderCallback& callback, Renderer& renderer) {
  Slot<void (*)(DebugRenderCallback*, Renderer*)>(&callback, 5)(&callback, &renderer);
}

void CallPostSolid(DebugRenderCallback& callback, Renderer& renderer) {
  Slot<void (*)(DebugRenderCallback*, Renderer*)>(&callback, 1)(&callback, &renderer);
}

void CallPostTranslucent(DebugRenderCallback& callback, Renderer& renderer) {
  Slot<void (*)(DebugRenderCallback*, Renderer*)>(&callback, 2)(&callback, &renderer);
}

int GlowEntityCount() {
  const EffectLists& lists = Effects().lists;
  return static_cast<int>(lists.glowEnd - lists.glowBegin);
}

// The entity joins the list first and the handle table second. In between, a draw finds the entry
// but the lookup gives null, and the entry is skipped.
void AddGlowEntity() {
  EffectRenderer& effects = Effects();
  EffectLists& lists = effects.lists;
  const int n = GlowEntityCount();
  Renderable* entity = CreateRenderable(RenderableKind::kBillboard, 2.0f * n, 3, -4);
  const GlowEntry entry{entity, g_nextGlowValue++};
  {
    WriteScope write(lists.glowMark);
    // One capacity serves all three arrays, so one test is enough. It grows 0, 4, 8, 16.
    if (static_cast<std::uint64_t>(n) == lists.glowCapacity) MoveGlowArrays(lists, n ? n * 2 : 4);
    *lists.glowEnd++ = entry;
    *lists.colorEnd++ = GlowColor{{1.0f, 0.8f, 0.2f, 1.0f}};
    *lists.intensityEnd++ = 1.0f + n;
    // Raised inside the write scope by every add, removal and reallocation of the list.
    effects.glowGeneration += 1;
  }
  HandleContainer& handles = *Handles();
  WriteScope write(handles.mark);
  auto* node = ArenaNew<HandleNode>();
  node->key = entry.key;
  node->value = entry.value;
  node->object = entity;
  HandleNode*& head = handles.buckets[BucketOf(entry.key)];
  node->next = head;
  head = node;
}

// Takes the entity out of the list, then out of the handle table, and deletes it last, when
// neither leads to it any more. With 3 entries, a pick of 7 removes index 1.
void RemoveGlowEntity(std::uint32_t pick) {
  EffectRenderer& effects = Effects();
  EffectLists& lists = effects.lists;
  const int n = GlowEntityCount();
  if (n == 0) return;
  const int index = static_cast<int>(pick % n);
  // A copy, because the slot is overwritten by the last entry below while the key and value are
  // still needed for the table.
  const GlowEntry entry = lists.glowBegin[index];
  {
    WriteScope write(lists.glowMark);
    // The same swap in all three arrays keeps entry, colour and intensity at one index.
    lists.glowBegin[index] = lists.glowBegin[n - 1];
    lists.colorBegin[index] = lists.colorBegin[n - 1];
    lists.intensityBegin[index] = lists.intensityBegin[n - 1];
    --lists.glowEnd;
    --lists.colorEnd;
    --lists.intensityEnd;
    effects.glowGeneration += 1;
  }
  Renderable* entity = nullptr;
  {
    HandleContainer& handles = *Handles();
    WriteScope write(handles.mark);
    // Walks the links and not the nodes, so unlinking the head of a chain needs no special case.
    for (HandleNode** link = &handles.buckets[BucketOf(entry.key)]; *link; link = &(*link)->next) {
      HandleNode* node = *link;
      if (node->key != entry.key || node->value != entry.value) continue;
      *link = node->next;
      // Read before the node is freed.
      entity = node->object;
      ArenaFree(node);
      break;
    }
  }
  // Outside both write scopes. If no node matched, nothing is deleted.
  if (entity) DeleteRenderable(entity, true);
}

// Moves the arrays even though the capacity stays the same, so pointers taken earlier now lead to
// freed storage while the contents are unchanged.
void ReallocateGlowList() {
  EffectLists& lists = Effects().lists;
  WriteScope write(lists.glowMark);
  MoveGlowArrays(lists, lists.glowCapacity ? lists.glowCapacity : 4);
  Effects().glowGeneration += 1;
}

void SetOutlineFlags(bool on) {
  const EffectRenderer& effects = Effects();
  for (std::uint32_t i = 0; i < effects.outlineCandidateCount; ++i) effects.outlineCandidates[i]->outlineFlags = on ? 1 : 0;
}

void ToggleOutlineFlag(std::uint32_t pick) {
  const EffectRenderer& effects = Effects();
  // Flips the lowest bit only. With 8 candidates, a pick of 10 changes number 2.
  effects.outlineCandidates[pick % effects.outlineCandidateCount]->outlineFlags ^= 1;
}

void AddEffectObject(bool active) {
  GameObject& game = *Game();
  auto* object = ArenaNew<EffectObject>();
  object->vtable = game_vtable_iLuxEffect;
  object->alive = kAlive;
  object->id = g_nextEffectId++;
  object->active = active ? 1 : 0;
  // The object is filled in before the list is touched, so a reader that finds it finds it
  // complete.
  WriteScope write(game.effectsMark);
  const auto count = static_cast<std::uint64_t>(game.effectsEnd - game.effectsBegin);
  // A new vector each time: the old one is freed, as a reallocating push would.
  game.effectsBegin = Grow(game.effectsBegin, count, count + 1);
  game.effectsEnd = game.effectsBegin + count;
  // Exactly one free place, used up by the push below.
  game.effectsCapacity = game.effectsBegin + count + 1;
  *game.effectsEnd++ = object;
}

void RemoveEffectObject(std::uint32_t pick) {
  GameObject& game = *Game();
  const auto count = static_cast<std::uint64_t>(game.effectsEnd - game.effectsBegin);
  if (count == 0) return;
  const std::uint64_t index = pick % count;
  EffectObject* object = game.effectsBegin[index];
  {
    WriteScope write(game.effectsMark);
    // The last object takes the freed place, so order is not kept; the storage stays where it is.
    game.effectsBegin[index] = game.effectsBegin[count - 1];
    game.effectsEnd -= 1;
  }
  // Freed only after it has left the list.
  ArenaFree(object);
}

}  // namespace standin

using namespace standin;

// ---- the six draw-state calls of PostSolid
extern "C" void game_DrawState_SetDepthTest(DrawState* state, std::int32_t mode) {
  // This and the other setters store the value without comparing it to the old one, so calls
  // counts repeated settings too.
  state->depthTest = mode;
  state->calls += 1;
}
extern "C" void game_DrawState_SetBlendMode(DrawState* state, std::int32_t mode) {
  state->blendMode = mode;
  state->calls += 1;
}
extern "C" void game_DrawState_SetStencil(DrawState* state, std::int32_t function, std::int32_t reference,
                                          std::int32_t mask) {
  state->stencil[0] = function;
  state->stencil[1] = reference;
  state->stencil[2] = mask;
  state->calls += 1;
}
extern "C" void game_DrawState_SetCullMode(DrawState* state, std::int32_t mode) {
  state->cullMode = mode;
  state->calls += 1;
}
extern "C" void game_DrawState_SetDepthWrite(DrawState* state, bool on) {
  state->depthWrite = on ? 1 : 0;
  state->calls += 1;
}
extern "C" void game_DrawState_SetAlphaMode(DrawState* state, std::int32_t mode) {
  state->alphaMode = mode;
  state->calls += 1;
}

// ---- PostSolid's effect objects: tick-owned, so their step belongs on the
// main thread, outside the ticks.
extern "C" void game_PostSolidEffectsAt(Renderer* renderer) {
  GameObject& game = *Game();
  ReadScope read(game.effectsMark);
  EffectObject* const* begin = game.effectsBegin;
  // Bounds the walk by the begin and end read here; objects added later are not visited in this
  // pass.
  const std::int64_t count = Entries(begin, static_cast<EffectObject* const*>(game.effectsEnd));
  if (count < 0) {
    read.Intact();
    return;
  }
  for (std::int64_t i = 0; i < count; ++i) {
    EffectObject* object = begin[i];
    if (!object) continue;
    // alive may be read only after the pointer itself has passed both tests.
    if (IsPoison(object) || !InArena(object) || object->alive != kAlive) {
      Count(Checks().dead);
      continue;
    }
    if (object->vtable != game_vtable_iLuxEffect) {  // never call through what is not its vtable
      read.Intact();
      continue;
    }
    if (!object->active) continue;
    Slot<void (*)(EffectObject*, Renderer*)>(object, 33)(object, renderer);
  }
  read.Intact();
}

extern "C" void game_LuxEffect_RenderStep(EffectObject* object, Renderer*) {
  Count(Checks().effectSteps);
  const bool offMain = !OnMainThread();
  // Sampled before and after the lag. If the count goes from 41 to 42, a tick began in between,
  // even when none is running at either end. Overlap is counted only off the main thread.
  const std::uint64_t started = TicksStarted();
  const bool running = TickRunning();
  NaiveRenderLag();
  if (offMain && (running || TickRunning() || TicksStarted() != started)) Count(Checks().tickState);
  object->steps += 1;
}

// ---- the handle lookup (RVA 0x36E1A0)
extern "C" Renderable* game_EffectHandleLookupAt(HandleContainer* handles, const GlowEntry* entry) {
  ReadScope read(handles->mark);
  HandleNode* const* buckets = handles->buckets;
  const std::uint64_t bucketCount = handles->bucketCount;
  // The count must match exactly, because BucketOf always divides by kHandleBuckets and its result
  // indexes this array.
  if (IsPoison(buckets) || !InArena(buckets) || bucketCount != kHandleBuckets) {
    read.Intact();
    return nullptr;
  }
  Renderable* found = nullptr;
  const HandleNode* node = buckets[BucketOf(entry->key)];
  // The step limit ends the walk if a chain changed during reading leads round in a circle.
  for (int steps = 0; node && steps < 1024; ++steps) {
    if (IsPoison(node)) {
      Count(Checks().dead);
      return nullptr;
    }
    if (!InArena(node)) break;
    // Both parts must match; a reused address with another value is a different entity.
    if (node->key == entry->key && node->value == entry->value) {
      found = node->object;
      break;
    }
    node = node->next;
  }
  // A match is given out only if the read held together; otherwise the caller sees the same null
  // as for an unknown entry.
  return read.Intact() ? found : nullptr;
}

// ---- PostTranslucent's two draws and SetupObject's outline setup
extern "C" void game_EffectRenderer_DrawGlowList(EffectLists* lists, Renderer*, float step) {
  EffectRenderer& effects = Effects();
  // Only the live list carries a mark; a copy is nobody else's to change.
  const bool live = lists == &effects.lists;
  // A scope needs some mark, so a copy borrows the live list's, but Intact is asked only for the
  // live list.
  ReadScope read(live ? lists->glowMark : effects.lists.glowMark);
  const GlowEntry* entries = lists->glowBegin;
  const std::int64_t count = Entries(entries, static_cast<const GlowEntry*>(lists->glowEnd), live);
  const std::int64_t colors =
      Entries(static_cast<const GlowColor*>(lists->colorBegin), static_cast<const GlowColor*>(lists->colorEnd), live);
  const std::int64_t intensities =
      Entries(static_cast<const float*>(lists->intensityBegin), static_cast<const float*>(lists->intensityEnd), live);
  // The other arrays may be longer but not shorter. As count is at least 0 by the later tests, a
  // -1 from either one fails here too.
  if (count < 0 || colors < count || intensities < count) {
    if (live) read.Intact();
    return;
  }
  const GlowColor* color = lists->colorBegin;
  const float* intensity = lists->intensityBegin;
  float sum = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    if (i == count / 2) NaiveRenderLag();
    std::uint32_t bits;
    // Compares the bit pattern, since a float comparison could miss it. A poisoned word means the
    // array was freed during the draw, so the rest is given up.
    std::memcpy(&bits, &intensity[i], sizeof bits);
    if (bits == kPoisonWord) {
      Count(Checks().dead);
      break;
    }
    Renderable* entity = game_EffectHandleLookup(Handles(), &entries[i]);
    // The list may still name an entity that has left the table; such an entry is skipped and the
    // draw goes on.
    if (!entity || !ReadRenderable(entity)) continue;
    sum += color[i].rgba[3] * intensity[i] * step;
    Count(Checks().glowDrawn);
  }
  static_cast<void>(sum);
  if (live) read.Intact();
}

extern "C" void game_EffectRenderer_DrawOutlines(EffectLists* lists, Renderer*, float) {
  EffectRenderer& effects = Effects();
  const bool live = lists == &effects.lists;
  ReadScope read(effects.lists.outlineMark);
  const OutlineEntry* outlines = lists->outlineBegin;
  // Unlike the glow draw, this asks for arena storage even when the lists are a copy.
  const std::int64_t count = Entries(outlines, static_cast<const OutlineEntry*>(lists->outlineEnd));
  if (count < 0) {
    if (live) read.Intact();
    return;
  }
  for (std::int64_t i = 0; i < count; ++i) {
    if (i == count / 2) NaiveRenderLag();
    if (outlines[i].color == kPoisonWord) {
      Count(Checks().dead);
      break;
    }
    Count(Checks().outlinesDrawn);
  }
  if (live) read.Intact();
}

extern "C" void game_EffectRenderer_SetupOutlines(EffectRenderer* effects, Renderer*) {
  EffectLists& lists = effects->lists;
  WriteScope write(lists.outlineMark);
  // Empties the list but keeps its storage, so later setups usually allocate nothing.
  lists.outlineEnd = lists.outlineBegin;
  const auto frame = static_cast<std::uint32_t>(CurrentRun().counters.frames + 1);
  for (std::uint32_t i = 0; i < effects->outlineCandidateCount; ++i) {
    const Renderable* candidate = effects->outlineCandidates[i];
    if (!candidate->outlineFlags) continue;
    const auto count = static_cast<std::uint64_t>(lists.outlineEnd - lists.outlineBegin);
    // With all 8 candidates flagged, the first setup grows at 0 and at 4, ending with capacity 8.
    // The end pointer must be rebuilt because Grow moved the entries.
    if (count == lists.outlineCapacity) {
      lists.outlineCapacity = count ? count * 2 : 4;
      lists.outlineBegin = Grow(lists.outlineBegin, count, lists.outlineCapacity);
      lists.outlineEnd = lists.outlineBegin + count;
    }
    *lists.outlineEnd++ = OutlineEntry{candidate->id, kOutlineColor, frame};
  }
}
