#pragma once
// Pins the main thread and the render thread at the first frame ([RenderThread] Affinity).
#include "render/thread_placer.h"

namespace tamrisk {

// Runs job(data) on the render thread and waits for it.
using RenderCall = void (*)(void (*job)(void*), void* data);

// Called on the main thread at the first frame, after the priority hand-over. Places
// both threads and logs (PlaceThreadsOn). Returns true when both threads ended pinned
// to one and the same single CPU (the caller then turns both spins off).
bool PlaceThreads(const PlacementRequest& request, RenderCall onRenderThread);

}  // namespace tamrisk
