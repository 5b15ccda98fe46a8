#pragma once
// --mutate N: each tick makes N changes of what a frame in flight reads, as
// game logic does: the camera moves and its frustum is asked for; renderables
// move (through the manager's moved-object method, each move with the
// object's next sequence number), are added, removed and deleted (removal
// first; deletion through slot 0, some through the iRenderable base, with
// their materials, textures and meshes); the containers are updated
// (UpdateContainer, rebuild) and queried; the GUI queue is pushed until it
// grows; glow entities come and go and the glow list moves to new storage;
// outline flags change (with --outlines-every); effect objects come and go.
// Only the first world changes.
#include <cstdint>

#include "standin/engine/engine_objects.h"

namespace standin {

// Main thread, inside a tick.
void MutateWorld(std::uint64_t tick, int changes);

// Main thread, each tick (--outlines-every N): the highlight flags for the
// coming frame, on every Nth frame.
void ScheduleOutlines(std::uint64_t comingFrame, int every);

}  // namespace standin
