#pragma once
// --naive-overlap 1: the game itself runs each RenderAll on a thread of its
// own and goes on at once, with nothing that guards what the frame reads (no
// GL there). It shows what the render side's checks catch: its frame waits at
// a few points until the main thread has run a whole tick, as a frame slower
// than a tick would.
#include <cstdint>

#include "standin/engine/engine_objects.h"

namespace standin {

void StartNaiveOverlap();
bool NaiveOverlapOn();
// Main thread: hands the call to the thread (a call it has not started yet is
// replaced by the newer one) and returns.
void PostNaiveRenderAll(Scene* scene, float frameSeconds, std::uint32_t flags, float alpha, int frame);
// After the loop: lets the frame in flight finish and ends the thread.
void StopNaiveOverlap();

// Render side: on --naive-overlap's thread, waits until the main thread has
// run a whole tick (at most 250 ms, not at all once the loop is over).
void NaiveRenderLag();

}  // namespace standin
