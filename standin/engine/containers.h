#pragma once
// The renderable containers: hpl::cRenderableContainer_Manager owns a
// cRenderableContainer_HashTree whose buckets hold the world's renderables.
// The game changes them through their vtables (add, remove, rebuild), through
// UpdateContainer (RVA 0x3CD690) and the manager's moved-object method (RVA
// 0x3D0860, vtable at 16, slot 1); a frame's Setup culls them through the
// manager's update (RVA 0x3D1170, slot 20) into a visible list of its own.
#include <cstdint>

#include "standin/engine/lifetime_objects.h"
#include "standin/engine/render_checks.h"

namespace standin {

struct Frustum;

struct Bucket {
  Renderable** items;               // arena storage, replaced (and freed) when it grows
  std::uint32_t count;
  std::uint32_t capacity;
};

struct HashTree {                   // hpl::cRenderableContainer_HashTree
  const void* const* vtable;        // 0: iRenderableContainer
  const void* const* objectSetVtable;  // 8: iRenderableObjectSet
  WriteMark mark;                   // 16: every change of the buckets
  Bucket* buckets;                  // 24: arena storage, replaced by a rebuild
  std::uint32_t bucketCount;        // 32
  std::uint32_t objects;            // 36
};

struct ContainerManager {           // hpl::cRenderableContainer_Manager
  const void* const* vtable;        // 0: iRenderableContainer (slot 20: update)
  const void* const* objectSetVtable;  // 8: iRenderableObjectSet
  const void* const* entityCallbackVtable;  // 16: iEntityCallback (slot 1: moved object)
  HashTree* tree;                   // 24
};

// A frame's visible renderables, owned by the frame (a new list each update).
struct VisibleList {
  std::uint32_t count;
  std::uint32_t capacity;
  Renderable* items[1];             // capacity entries
};

// What Setup hands the manager's update.
struct CullFrame {
  const Frustum* frustum;
  std::uint32_t frustumVersion;     // the frustum's version when Setup asked for it
  VisibleList* visible;             // out
};

// A move the game made: applied in sequence order per object.
struct MoveRecord {
  Renderable* object;
  std::uint64_t sequence;
  float position[3];
};

ContainerManager* CreateContainerManager();

// Calls through the vtables, as the game's code does.
void ManagerUpdate(ContainerManager& manager, CullFrame& frame);          // slot 20
void ManagerAdd(ContainerManager& manager, Renderable* object, bool objectSet);     // @0 slot 3 or @8 slot 1
void ManagerRemove(ContainerManager& manager, Renderable* object, bool objectSet);  // @0 slot 4 or @8 slot 2
void ManagerRebuild(ContainerManager& manager);                           // @0 slot 19
void ManagerMovedObject(ContainerManager& manager, MoveRecord* move);      // @16 slot 1
std::uint32_t TreeQuery(HashTree& tree, const float point[3]);            // @0 slot 17

}  // namespace standin
