/*
 * Keeps renderables in a grid hash and culls them into a frame's visible list. Callers enter
 * through vtable slots; the manager holds no objects itself and passes adds, removes and rebuilds
 * on through the tree's own slots, while moves and culling work on the tree directly. Once the
 * tree is built, bucket changes run inside a WriteScope on its mark and reads inside a ReadScope
 * on the same mark, so a reader can ask afterwards whether its read held together. Each object
 * remembers its bucket index, -1 when it is in none.
 */
#include "standin/engine/containers.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "standin/engine/arena.h"
#include "standin/engine/frustum.h"
#include "standin/engine/naive_overlap.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

constexpr std::uint32_t kBuckets = 16;
constexpr float kBucketSize = 8.0f;
constexpr std::uint32_t kMaxItemsRead = 1u << 16;  // more in one bucket: a torn read

static_assert(offsetof(HashTree, objectSetVtable) == 8 && offsetof(ContainerManager, entityCallbackVtable) == 16);

// The vtable pointer is read at each call, so a replaced slot is the one that runs. For a
// sub-object, pass the address of its own vtable field.
template <typename Function>
Function Slot(const void* object, int slot) {
  const auto* const* vtable = *static_cast<const void* const* const*>(object);
  return reinterpret_cast<Function>(const_cast<void*>(vtable[slot]));
}

// Hashes the x/z cell and ignores height. With 16 buckets, x=20 and z=-3 give cells 2 and -1, so
// 2*31-1=61 and bucket 13. A negative cell leaves a negative remainder, hence the added
// bucketCount: x=2, z=-3 gives -1, then 15.
std::uint32_t BucketOf(const float position[3], std::uint32_t bucketCount) {
  const auto cell = static_cast<std::int64_t>(std::floor(position[0] / kBucketSize)) * 31 +
                    static_cast<std::int64_t>(std::floor(position[2] / kBucketSize));
  return static_cast<std::uint32_t>((cell % bucketCount + bucketCount) % bucketCount);
}

// The caller holds the write scope and passes an object that is in none of the current buckets;
// duplicates are not looked for.
void Insert(HashTree& tree, Renderable* object) {
  Bucket& bucket = tree.buckets[BucketOf(object->position, tree.bucketCount)];
  if (bucket.count == bucket.capacity) {
    // Capacity goes 0, 4, 8, 16. The old array is freed here, so an items pointer read earlier
    // must not be used after an insert.
    const std::uint32_t capacity = bucket.capacity ? bucket.capacity * 2 : 4;
    auto** items = static_cast<Renderable**>(ArenaAlloc(capacity * sizeof(Renderable*)));
    if (bucket.count) std::memcpy(items, bucket.items, bucket.count * sizeof(Renderable*));
    ArenaFree(bucket.items);
    bucket.items = items;
    bucket.capacity = capacity;
  }
  bucket.items[bucket.count++] = object;
  // Erase finds the object by this index, not by hashing its position again.
  object->bucket = static_cast<std::int32_t>(&bucket - tree.buckets);
  tree.objects += 1;
}

// Needs the caller's write scope. The last entry fills the gap, so order is not kept: erasing A
// from [A, B, C] leaves [C, B]. An object already out of the tree returns at once.
void Erase(HashTree& tree, Renderable* object) {
  if (object->bucket < 0) return;
  Bucket& bucket = tree.buckets[object->bucket];
  for (std::uint32_t i = 0; i < bucket.count; ++i) {
    if (bucket.items[i] != object) continue;
    bucket.items[i] = bucket.items[--bucket.count];
    bucket.items[bucket.count] = nullptr;
    tree.objects -= 1;
    break;
  }
  object->bucket = -1;
}

// Object-set methods receive the address of the field at offset 8, not the tree's start; this
// steps back to the tree.
HashTree* TreeFromObjectSet(void* objectSet) {
  return reinterpret_cast<HashTree*>(static_cast<std::uint8_t*>(objectSet) - offsetof(HashTree, objectSetVtable));
}

ContainerManager* ManagerFrom(void* part, std::size_t offset) {
  return reinterpret_cast<ContainerManager*>(static_cast<std::uint8_t*>(part) - offset);
}

// The culling: every renderable of the tree inside the frustum.
void Cull(const HashTree& tree, CullFrame& frame) {
  ReadScope read(tree.mark);
  // Shared fields are copied into locals once, so the value that is checked is also the value that
  // is used.
  const std::uint32_t objects = tree.objects;
  auto* visible = static_cast<VisibleList*>(
      ArenaAlloc(offsetof(VisibleList, items) + (objects + 1) * sizeof(Renderable*)));
  visible->capacity = objects + 1;
  // Set before the checks, so an early return still leaves the frame a list. Nothing here sets its
  // count, which relies on zeroed arena storage.
  frame.visible = visible;
  const Bucket* buckets = tree.buckets;
  const std::uint32_t bucketCount = tree.bucketCount;
  if (IsPoison(buckets) || !InArena(buckets) || bucketCount > kBuckets) {
    read.Intact();
    return;
  }
  for (std::uint32_t b = 0; b < bucketCount; ++b) {
    if (b == bucketCount / 2) NaiveRenderLag();  // a slow frame: the tick may run meanwhile
    Renderable* const* items = buckets[b].items;
    const std::uint32_t count = buckets[b].count;
    if (count == 0) continue;
    // An empty bucket may have no array at all, which is why count is tested first. A bad bucket
    // is skipped and the others are still culled.
    if (IsPoison(items) || !InArena(items) || count > kMaxItemsRead) {
      if (IsPoison(items)) Count(Checks().dead);
      else read.Intact();
      continue;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
      Renderable* object = items[i];
      if (!object) continue;
      // The pointer tests must come before the read of alive, which dereferences the object.
      if (IsPoison(object) || !InArena(object) || object->alive != kAlive) {
        Count(Checks().dead);
        continue;
      }
      if (!FrustumContains(*frame.frustum, object->position)) continue;
      // Capacity comes from the object count at the start; objects added during the walk could
      // exceed it, and those are left out.
      if (visible->count < visible->capacity) visible->items[visible->count++] = object;
    }
  }
  read.Intact();
}

}  // namespace

ContainerManager* CreateContainerManager() {
  HashTree* tree = ArenaNew<HashTree>();
  tree->vtable = game_vtable_cRenderableContainer_HashTree;
  tree->objectSetVtable = game_vtable_cRenderableContainer_HashTree_8;
  tree->bucketCount = kBuckets;
  tree->buckets = static_cast<Bucket*>(ArenaAlloc(kBuckets * sizeof(Bucket)));
  ContainerManager* manager = ArenaNew<ContainerManager>();
  manager->vtable = game_vtable_cRenderableContainer_Manager;
  manager->objectSetVtable = game_vtable_cRenderableContainer_Manager_8;
  manager->entityCallbackVtable = game_vtable_cRenderableContainer_Manager_16;
  manager->tree = tree;
  return manager;
}

void ManagerUpdate(ContainerManager& manager, CullFrame& frame) {
  Slot<void (*)(ContainerManager*, CullFrame*)>(&manager, 20)(&manager, &frame);
}

// The object-set route passes the address of the inner vtable field, because the method behind it
// subtracts that offset again.
void ManagerAdd(ContainerManager& manager, Renderable* object, bool objectSet) {
  using Method = void (*)(void*, Renderable*);
  if (objectSet) Slot<Method>(&manager.objectSetVtable, 1)(&manager.objectSetVtable, object);
  else Slot<Method>(&manager, 3)(&manager, object);
}

void ManagerRemove(ContainerManager& manager, Renderable* object, bool objectSet) {
  using Method = void (*)(void*, Renderable*);
  if (objectSet) Slot<Method>(&manager.objectSetVtable, 2)(&manager.objectSetVtable, object);
  else Slot<Method>(&manager, 4)(&manager, object);
}

void ManagerRebuild(ContainerManager& manager) { Slot<void (*)(ContainerManager*)>(&manager, 19)(&manager); }

void ManagerMovedObject(ContainerManager& manager, MoveRecord* move) {
  using Method = void (*)(void*, MoveRecord*);
  Slot<Method>(&manager.entityCallbackVtable, 1)(&manager.entityCallbackVtable, move);
}

std::uint32_t TreeQuery(HashTree& tree, const float point[3]) {
  return Slot<std::uint32_t (*)(HashTree*, const float*)>(&tree, 17)(&tree, point);
}

}  // namespace standin

using namespace standin;

// ---- the hash tree's methods
extern "C" void game_HashTree_Add(HashTree* tree, Renderable* object) {
  // The scope is opened here and not in Insert, so that rebuilds and moves can put several steps
  // under a single one.
  WriteScope write(tree->mark);
  Insert(*tree, object);
}

extern "C" void game_HashTree_Remove(HashTree* tree, Renderable* object) {
  WriteScope write(tree->mark);
  Erase(*tree, object);
}

extern "C" void game_HashTree_AddObject(void* objectSet, Renderable* object) {
  game_HashTree_Add(TreeFromObjectSet(objectSet), object);
}

extern "C" void game_HashTree_RemoveObject(void* objectSet, Renderable* object) {
  game_HashTree_Remove(TreeFromObjectSet(objectSet), object);
}

// Slot 17: the objects in the point's bucket (reads only the buckets).
extern "C" std::uint32_t game_HashTree_Query(HashTree* tree, const float* point) {
  Count(Checks().queries);
  ReadScope read(tree->mark);
  const std::uint32_t count = tree->buckets[BucketOf(point, tree->bucketCount)].count;
  read.Intact();
  return count;
}

// Slot 19: every bucket in new storage (the old storage freed).
extern "C" void game_HashTree_Rebuild(HashTree* tree) {
  WriteScope write(tree->mark);
  // The old array stays readable until the loop ends. Insert hashes each position afresh,
  // overwrites the object's bucket index and counts it again, which is why objects restarts at 0.
  Bucket* old = tree->buckets;
  tree->buckets = static_cast<Bucket*>(ArenaAlloc(tree->bucketCount * sizeof(Bucket)));
  tree->objects = 0;
  for (std::uint32_t b = 0; b < tree->bucketCount; ++b) {
    for (std::uint32_t i = 0; i < old[b].count; ++i) Insert(*tree, old[b].items[i]);
    ArenaFree(old[b].items);
  }
  ArenaFree(old);
}

extern "C" void game_UpdateContainerAt(void* container) {
  // Works for either container: the tree's rebuild does the work itself, the manager's forwards to
  // its tree.
  Slot<void (*)(void*)>(container, 19)(container);
}

// ---- the manager's methods
extern "C" void game_ContainerManager_Add(ContainerManager* manager, Renderable* object) {
  // Goes through the tree's vtable and not straight to the function, so a replaced tree slot also
  // sees the manager's calls.
  Slot<void (*)(HashTree*, Renderable*)>(manager->tree, 3)(manager->tree, object);
}

extern "C" void game_ContainerManager_Remove(ContainerManager* manager, Renderable* object) {
  Slot<void (*)(HashTree*, Renderable*)>(manager->tree, 4)(manager->tree, object);
}

extern "C" void game_ContainerManager_AddObject(void* objectSet, Renderable* object) {
  HashTree* tree = ManagerFrom(objectSet, offsetof(ContainerManager, objectSetVtable))->tree;
  Slot<void (*)(void*, Renderable*)>(&tree->objectSetVtable, 1)(&tree->objectSetVtable, object);
}

extern "C" void game_ContainerManager_RemoveObject(void* objectSet, Renderable* object) {
  HashTree* tree = ManagerFrom(objectSet, offsetof(ContainerManager, objectSetVtable))->tree;
  Slot<void (*)(void*, Renderable*)>(&tree->objectSetVtable, 2)(&tree->objectSetVtable, object);
}

extern "C" void game_ContainerManager_Rebuild(ContainerManager* manager) {
  Slot<void (*)(HashTree*)>(manager->tree, 19)(manager->tree);
}

// RVA 0x3D0860: applies a move unless a later one of the object's was applied already.
extern "C" void game_ContainerManagerMovedObjectAt(void* entityCallback, MoveRecord* move) {
  ContainerManager* manager = ManagerFrom(entityCallback, offsetof(ContainerManager, entityCallbackVtable));
  Renderable* object = move->object;
  if (object->alive != kAlive) {
    Count(Checks().dead);
    return;
  }
  // With move 7 applied, 6 and 7 are dropped and counted, while 8 or 10 is accepted; gaps are
  // allowed.
  if (move->sequence <= object->appliedMove) {
    Count(Checks().order);
    return;
  }
  object->appliedMove = move->sequence;
  Count(Checks().movesApplied);
  HashTree& tree = *manager->tree;
  WriteScope write(tree.mark);
  // Must be read before Erase, which resets the index to -1. An object outside the tree gets its
  // new position but is not inserted.
  const bool contained = object->bucket >= 0;
  if (contained) Erase(tree, object);
  // The position changes between Erase and Insert because Insert picks the bucket from it. One
  // write scope covers all three steps.
  std::memcpy(object->position, move->position, sizeof object->position);
  if (contained) Insert(tree, object);
}

// RVA 0x3D1170: the culling. The frustum must be the one Setup asked for.
extern "C" void game_ContainerManagerUpdateAt(ContainerManager* manager, CullFrame* frame) {
  Count(Checks().containerUpdates);
  Cull(*manager->tree, *frame);
  // Compared after the culling, so a version change during the walk is noticed too. A mismatch is
  // only counted; the visible list stays as it is.
  if (frame->frustum->version.load(std::memory_order_acquire) != frame->frustumVersion) Count(Checks().frustum);
}

// --redirect-manager-update: another mod's update in slot 20, which still culls.
extern "C" void game_RedirectedManagerUpdate(ContainerManager* manager, CullFrame* frame) {
  // Calls the update directly; going through slot 20 would lead back here.
  game_ContainerManagerUpdateAt(manager, frame);
}
